// md2 models: one "tris.md2" per folder, its GL command list of strips and
// fans turned into one indexed mesh, its frames decompressed with the format's
// table of normals, and the standard frame ranges for the animations a script
// leaves undefined.  Files are outside input: whatever does not fit the file
// refuses it whole with one line.
#include <stdio.h>
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"

// Reads a model in three steps: load fetches the bytes, parsemd2 checks the header, then
// readcommands and readframes fill an md2data that load copies into one vertmesh. readcommands
// must run first, because it decides which vertices exist and readframes then unpacks exactly
// those for each frame. Positions and normals both have y negated on the way in. loadfiles adds
// the part before it runs the script, and loadingmd2 is set only while that script runs.
md2 *loadingmd2 = nullptr;

// ---------------------------------------------------------------------------
// The normal table: the vertices of an icosahedron subdivided twice, each new
// point pushed out to the unit sphere, in order of first appearance, with the
// two the format pins at either end.

namespace
{
    struct normaltable
    {
        vec3 normals[md2normalcount];

        static vec3 unit(const vec3 &v) { return v / v.length(); }

        // Returns the index of a point already stored within 1e-4, else appends it, so indices
        // follow first appearance. It does not check for room; the caller must keep count below
        // md2normalcount.
        int add(const vec3 &v, int &count)
        {
            for(int i = 0; i < count; i++) if(normals[i].distanceto(v) < 1e-4f) return i;
            normals[count] = v;
            return count++;
        }

        normaltable()
        {
            // The golden ratio. A corner such as (-1, 0, 1.618) has length 1.902 and scales to
            // (-0.5257, 0, 0.8507), which is the pinned first entry.
            const float phi = 1.618034f;
            vec3 corners[12];
            int n = 0;
            for(int a = -1; a <= 1; a += 2) for(int b = -1; b <= 1; b += 2)
            {
                corners[n++] = unit(vec3(0, a * phi, b));
                corners[n++] = unit(vec3(a, 0, b * phi));
                corners[n++] = unit(vec3(a * phi, b, 0));
            }
            // the twenty faces: every triple of corners at edge length from each other
            float edge = 1e9f;
            // The smallest distance between two corners is the edge length; other pairs lie
            // clearly further apart, so the 1e-4 tolerance in adjacent cannot confuse them.
            for(int i = 0; i < 12; i++) for(int j = i + 1; j < 12; j++)
                if(corners[i].distanceto(corners[j]) < edge) edge = corners[i].distanceto(corners[j]);
            dynarray<vec3> tris;
            auto adjacent = [&](int i, int j) { return fabsf(corners[i].distanceto(corners[j]) - edge) < 1e-4f; };
            for(int i = 0; i < 12; i++) for(int j = i + 1; j < 12; j++) for(int k = j + 1; k < 12; k++)
                if(adjacent(i, j) && adjacent(j, k) && adjacent(i, k))
                {
                    tris.append(corners[i]);
                    tris.append(corners[j]);
                    tris.append(corners[k]);
                }
            // Each level splits a triangle into four, so 20 faces become 80 and then 320. Shared
            // corners are repeated in the list until add merges them.
            for(int level = 0; level < 2; level++)
            {
                dynarray<vec3> finer;
                for(int t = 0; t < tris.length; t += 3)
                {
                    vec3 a = tris[t], b = tris[t + 1], c = tris[t + 2];
                    vec3 ab = unit(a + b), bc = unit(b + c), ca = unit(c + a);
                    // Three triangles at the corners, then the middle one. This order decides the
                    // order of first appearance, and so the index of each normal.
                    const vec3 quads[12] = { a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca };
                    for(const vec3 &v : quads) finer.append(v);
                }
                tris = finer;
            }
            int count = 0;
            // Entered first so that it takes index 0; when the same corner turns up among the
            // triangles, add finds it and stores nothing.
            add(vec3(-0.525731f, 0, 0.850651f), count);
            for(const vec3 &v : tris) if(count < md2normalcount) add(v, count);
            // the format's last entry goes last
            vec3 last(-0.688191f, -0.587785f, -0.425325f);
            // Swaps the pinned vector with whatever holds the last slot, so no normal is lost.
            // Starting at 1 leaves the first entry alone.
            for(int i = 1; i < count; i++) if(normals[i].distanceto(last) < 1e-4f)
            {
                normals[i] = normals[md2normalcount - 1];
                normals[md2normalcount - 1] = last;
                break;
            }
            normals[0] = vec3(-0.525731f, 0, 0.850651f);
        }
    };
}

// The table is built on the first call and kept, so the returned reference stays valid. An index
// outside the table gives entry 0.
const vec3 &md2normal(int index)
{
    static normaltable table;
    return table.normals[index >= 0 && index < md2normalcount ? index : 0];
}

// ---------------------------------------------------------------------------
// Reading

namespace
{
    // Here s and t hold the raw bits of the floats, so vertices merge only on identical bits: 0.0
    // and -0.0 stay apart, while a NaN still matches itself.
    struct md2triple
    {
        unsigned int s, t, index;
    };
    inline unsigned int hashkey(const md2triple &k) { return k.s ^ k.t ^ k.index; }
    inline bool keysequal(const md2triple &a, const md2triple &b) { return a.s == b.s && a.t == b.t && a.index == b.index; }
}

// A negative count means a fan, a positive one a strip, and fewer than three vertices give
// nothing. Four vertices as a strip make (0,1,2) and (1,3,2), the odd triangle having its last two
// swapped to keep the winding; as a fan they make (0,1,2) and (0,2,3).
void md2commandtriangles(const uint16_t *verts, int count, dynarray<vertmodel::meshtri> &tris)
{
    bool fan = count < 0;
    int n = fan ? -count : count;
    for(int i = 0; i + 2 < n; i++)
    {
        vertmodel::meshtri t;
        if(fan) t = { { verts[0], verts[i + 1], verts[i + 2] } };
        else if(i & 1) t = { { verts[i], verts[i + 2], verts[i + 1] } };
        else t = { { verts[i], verts[i + 1], verts[i + 2] } };
        tris.append(t);
    }
}

// Copied bytewise because p may not be aligned for an int.
static int readint(const uint8_t *p)
{
    int v;
    memcpy(&v, p, 4);
    fromlittleendian(&v, 4, 1);
    return v;
}

static float readfloat(const uint8_t *p)
{
    float v;
    memcpy(&v, p, 4);
    fromlittleendian(&v, 4, 1);
    return v;
}

namespace
{
    // Of the 40 bytes before a frame's vertices, readframes uses the first 24, for scale and
    // translation. The limit of 65536 vertices keeps every mesh index within 16 bits.
    enum { headersize = 68, frameheadersize = 40, maxtriples = 65536 };
    struct md2header
    {
        int framesize, numverts, numglcmds, numframes, ofsframes, ofsglcmds;
    };
}

// the command list into vertices and triangles; false when it does not fit
static bool readcommands(const uint8_t *words, int wordcount, int vertsperframe, md2data &out)
{
    hashmap<md2triple, int> seen(1024);
    dynarray<uint16_t> strip;
    for(int at = 0; at < wordcount;)
    {
        int count = readint(words + 4 * at++);
        // A zero count ends the list early; running out of words without one is accepted too.
        if(!count) break;
        // The most negative int has no positive counterpart, so negating it below would overflow.
        if(count == -2147483647 - 1) return false;
        int n = count < 0 ? -count : count;
        // Each vertex takes three words. Dividing the words left avoids an overflow in 3 * n: with
        // 10 words and at now 1, n may be at most 3.
        if(n > (wordcount - at) / 3) return false;
        strip.shrink(0);
        for(int i = 0; i < n; i++, at += 3)
        {
            md2triple k;
            memcpy(&k.s, words + 4 * at, 4);
            memcpy(&k.t, words + 4 * at + 4, 4);
            fromlittleendian(&k.s, 4, 1);
            fromlittleendian(&k.t, 4, 1);
            int index = readint(words + 4 * at + 8);
            // readframes uses this index to reach into the frame data without checking again.
            if(index < 0 || index >= vertsperframe) return false;
            k.index = (unsigned int)index;
            int *known = seen.lookup(k);
            if(!known)
            {
                // Checked before adding, so the new vertex number is at most 65535 and survives
                // the cast to uint16_t below.
                if(out.texcoords.length >= maxtriples) return false;
                known = seen.lookup(k, true);
                *known = out.texcoords.length;
                vertmodel::meshtexcoord tc;
                memcpy(&tc.u, &k.s, 4);
                memcpy(&tc.v, &k.t, 4);
                out.texcoords.append(tc);
                out.md2index.append(uint16_t(index));
            }
            strip.append(uint16_t(*known));
        }
        // The signed count is passed, not n, since its sign still tells fan from strip.
        md2commandtriangles(strip.data, count, out.tris);
    }
    return true;
}

// Writes the frames one after another, so vertex v of frame f lands at f * verts + v. It relies on
// parsemd2 having checked that the frames lie inside the data.
static void readframes(const uint8_t *data, const md2header &h, md2data &out)
{
    int verts = out.texcoords.length;
    out.frameverts.ensurecapacity(h.numframes * verts);
    for(int f = 0; f < h.numframes; f++)
    {
        const uint8_t *frame = data + h.ofsframes + int64_t(f) * h.framesize;
        vec3 scale(readfloat(frame), readfloat(frame + 4), readfloat(frame + 8));
        vec3 translate(readfloat(frame + 12), readfloat(frame + 16), readfloat(frame + 20));
        const uint8_t *packed = frame + frameheadersize;
        for(int v = 0; v < verts; v++)
        {
            // Four bytes per packed vertex: three coordinates and a normal number. Several mesh
            // vertices may unpack the same one when only their texture coordinates differ.
            const uint8_t *c = packed + 4 * out.md2index[v];
            vertmodel::framevert fv;
            // With c[1] = 10, scale.y = 0.5 and translate.y = -3, y becomes -(5 - 3) = -2. The
            // normal must be mirrored likewise.
            fv.pos = vec3(c[0] * scale.x + translate.x, -(c[1] * scale.y + translate.y), c[2] * scale.z + translate.z);
            vec3 n = md2normal(c[3] < md2normalcount ? c[3] : 0);
            fv.normal = vec3(n.x, -n.y, n.z);
            out.frameverts.append(fv);
        }
    }
}

// A wrong magic or version gives md2notours, which load passes over silently; later failures give
// md2corrupt. On md2corrupt, out may be partly filled and should be dropped.
int parsemd2(const uint8_t *data, int len, md2data &out)
{
    if(len < 8 || memcmp(data, "IDP2", 4) || readint(data + 4) != 8) return md2notours;
    if(len < headersize) return md2corrupt;
    md2header h;
    h.framesize = readint(data + 16);
    h.numverts = readint(data + 24);
    h.numglcmds = readint(data + 36);
    h.numframes = readint(data + 40);
    h.ofsframes = readint(data + 56);
    h.ofsglcmds = readint(data + 60);
    if(h.framesize < 0 || h.numverts < 0 || h.numglcmds < 0 || h.numframes <= 0 || h.ofsframes < 0 || h.ofsglcmds < 0)
        return md2corrupt;
    // A frame must hold its header and four bytes per vertex, so 100 vertices need at least 440.
    // The sums are done in 64 bits because the values come straight from the file and could wrap
    // an int.
    if(int64_t(h.framesize) < frameheadersize + 4 * int64_t(h.numverts)) return md2corrupt;
    if(int64_t(h.ofsglcmds) + 4 * int64_t(h.numglcmds) > len) return md2corrupt;
    if(int64_t(h.ofsframes) + int64_t(h.numframes) * h.framesize > len) return md2corrupt;
    out.frames = h.numframes;
    out.vertsperframe = h.numverts;
    if(!readcommands(data + h.ofsglcmds, h.numglcmds, h.numverts, out)) return md2corrupt;
    readframes(data, h, out);
    return md2ok;
}

bool md2::md2meshgroup::load(const char *filename)
{
    int len = 0;
    uint8_t *bytes = readmodelfile(filename, len);
    if(!bytes) return false;
    md2data d;
    int result = parsemd2(bytes, len, d);
    // parsemd2 copies what it keeps, so the bytes can go before the result is looked at.
    delete[] bytes;
    if(result == md2notours) return false;
    if(result == md2corrupt)
    {
        consoleprint(lineerror, "md2: corrupted file %s", filename);
        return false;
    }
    groupname = dupstring(filename);
    frames = d.frames;
    vertmesh *m = new vertmesh;
    m->ownergroup = this;
    m->vertcount = d.texcoords.length;
    m->tricount = d.tris.length;
    // An empty mesh still gets arrays of one element, so these pointers are never null.
    m->texcoords = new meshtexcoord[m->vertcount > 0 ? m->vertcount : 1];
    for(int i = 0; i < m->vertcount; i++) m->texcoords[i] = d.texcoords[i];
    m->triangles = new meshtri[m->tricount > 0 ? m->tricount : 1];
    for(int i = 0; i < m->tricount; i++) m->triangles[i] = d.tris[i];
    m->frameverts = new framevert[d.frameverts.length > 0 ? d.frameverts.length : 1];
    for(int i = 0; i < d.frameverts.length; i++) m->frameverts[i] = d.frameverts[i];
    meshlist.append(m);
    return true;
}

// ---------------------------------------------------------------------------
// Default animations

void md2defaultframes(int anim, unsigned int seed, int &first, int &count)
{
    // Pairs of first frame and count. The first two rows are not reached, as 0 and 1 are handled
    // by the branches below.
    static const int ranges[20][2] = {
        { 0, 1 }, { 0, 1 }, { 0, 40 }, { 40, 6 }, { 40, 6 }, { 40, 6 }, { 40, 6 }, { 46, 8 }, { 46, 8 }, { 54, 4 },
        { 67, 1 }, { 0, 40 }, { 40, 6 }, { 162, 1 }, { 72, 12 }, { 95, 17 }, { 112, 11 }, { 84, 11 }, { 7, 18 }, { 6, 1 },
    };
    // Each dead pose is the last frame of the dying run of the same variant: 190 + 8 - 1 = 197,
    // 184 + 6 - 1 = 189, 178 + 6 - 1 = 183. The same seed must therefore be used for both.
    static const int deadfirst[3] = { 197, 189, 183 }, dyingfirst[3] = { 190, 184, 178 }, dyingcount[3] = { 8, 6, 6 };
    int variant = int(seed % 3);
    // Only the low byte selects the animation; values from 20 up fall through to the single frame
    // 0.
    anim &= 0xFF;
    if(anim == 0)
    {
        first = deadfirst[variant];
        count = 1;
    }
    else if(anim == 1)
    {
        first = dyingfirst[variant];
        count = dyingcount[variant];
    }
    else if(anim < 20)
    {
        first = ranges[anim][0];
        count = ranges[anim][1];
    }
    else
    {
        first = 0;
        count = 1;
    }
}

void md2::md2part::defaultanim(animsel &s, int word, unsigned int seed, dynent *d) const
{
    md2defaultframes(word, seed, s.firstframe, s.range);
}

// ---------------------------------------------------------------------------
// The model

modelmeshgroup *md2::readmeshgroup(const char *filename, const char *arg)
{
    md2meshgroup *g = new md2meshgroup;
    if(g->load(filename)) return g;
    delete g;
    return nullptr;
}

// Grows the box to the union of itself and the attached model's box. Frame 0 is cached in the
// attached model, a zero half size meaning not yet computed; other frames are computed on each
// call.
void md2::extendbounds(int frame, vec3 &centre, vec3 &halfsize, modelattachment &a)
{
    ::model *m = a.model;
    vec3 oc, oh;
    if(frame)
    {
        m->computebounds(frame, oc, oh);
    }
    else
    {
        if(m->boundhalfsize.iszero()) m->computebounds(0, m->boundcentre, m->boundhalfsize);
        oc = m->boundcentre;
        oh = m->boundhalfsize;
    }
    vec3 bbmin = centre - halfsize, bbmax = centre + halfsize;
    bbmin.min(oc - oh);
    bbmax.max(oc + oh);
    // On one axis, a box from -1 to 1 joined with one from 2 to 4 spans -1 to 4, giving half size
    // 2.5 and centre 1.5.
    halfsize = (bbmax - bbmin) * 0.5f;
    centre = bbmin + halfsize;
}

bool md2::loadfiles()
{
    if(ready) return true;
    if(!adddefaultpart(new md2part, "tris.md2")) return false;
    fixedstring dir;
    copyfixed(dir, directorypart(modelname));
    loadingmd2 = this;
    persistmode = false;
    fixedstring cfg;
    formatfixed(cfg, "packages/models/%s/md2.cfg", modelname);
    // The script in the model's own folder wins; the one in dir is tried only if that fails. Its
    // result is ignored, so a model with neither still loads.
    if(!runscriptfile(cfg))
    {
        formatfixed(cfg, "packages/models/%s/md2.cfg", dir);
        runscriptfile(cfg);
    }
    persistmode = true;
    loadingmd2 = nullptr;

    scaleparts(true);
    // Set last, so a call that failed earlier is tried again next time.
    ready = true;
    return true;
}
