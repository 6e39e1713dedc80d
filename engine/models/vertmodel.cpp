// Vertex-animated meshes: a full set of positions and normals per frame,
// interpolated between two frames (and, while a change blends, between two
// frames of the previous animation) into one of sixteen cached poses, so that
// entities in the same pose share one upload.  Groups of one frame share equal
// vertices and draw from a static buffer.
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"

// Draws meshes whose shape comes from stored frames. Each draw rejects frames outside the group,
// finds or claims a pose entry, fills it through blendframes if it holds another pose, binds it,
// draws the meshes with their skins and then places linked parts at the blended tags. The layout
// (vertexstride, vertextotal and each mesh's firstvertex and index range) is shared by all pose
// entries, so buildbuffers must set it before anything is blended, and a change of layout throws
// every entry away. Loading-time helpers copy, rescale, measure and triangulate the same frame
// arrays.
typedef vertmodel::vertmesh vertmesh;
typedef vertmodel::vertmeshgroup vertmeshgroup;

enum { maxgroupvertices = 65536 };

// Null stays null, while an empty source still gives a real one-element array, so a copy is
// non-null exactly when its source is.
template<class T> static T *copyarray(const T *src, int n)
{
    if(!src) return nullptr;
    T *dst = new T[n > 0 ? n : 1];
    for(int i = 0; i < n; i++) dst[i] = src[i];
    return dst;
}

// Zero for a mesh without a group, which makes the frame checks and per-frame loops of the callers
// do nothing.
static int groupframes(const modelmesh &m)
{
    return m.ownergroup ? static_cast<vertmeshgroup *>(m.ownergroup)->frames : 0;
}

// ---------------------------------------------------------------------------
// Meshes

vertmesh::~vertmesh()
{
    delete[] frameverts;
    delete[] texcoords;
    delete[] tangents;
    delete[] triangles;
}

// The frame count is read from this mesh's own group, because frameverts and tangents hold frames
// * vertcount entries and don't store their length.
modelmesh *vertmesh::duplicate() const
{
    vertmesh *m = static_cast<vertmesh *>(modelmesh::duplicate());
    int frames = groupframes(*this);
    m->vertcount = vertcount;
    m->tricount = tricount;
    m->frameverts = copyarray(frameverts, frames * vertcount);
    m->texcoords = copyarray(texcoords, vertcount);
    m->triangles = copyarray(triangles, tricount);
    m->tangents = tangents ? copyarray(tangents, frames * vertcount) : nullptr;
    return m;
}

// Shifts first, then scales, in every frame: x = 3 with adjust 1 and factor 2 becomes 8. Normals
// keep their values; rescaletags must get the same arguments or tags drift off the surface.
void vertmesh::rescale(const vec3 &adjust, float factor)
{
    int n = groupframes(*this) * vertcount;
    for(int i = 0; i < n; i++) frameverts[i].pos = (frameverts[i].pos + adjust) * factor;
}

// Only widens the box it is given, so the caller sets the starting values and can gather several
// meshes in one box. A frame out of range leaves it as it was.
void vertmesh::framebounds(int frame, vec3 &bbmin, vec3 &bbmax, const affinematrix &m) const
{
    if(frame < 0 || frame >= groupframes(*this)) return;
    const framevert *f = &frameverts[frame * vertcount];
    for(int i = 0; i < vertcount; i++)
    {
        vec3 p = m.transform(f[i].pos);
        bbmin.min(p);
        bbmax.max(p);
    }
}

void vertmesh::buildtriangles(int frame, gltexture *tex, dynarray<bihtriangle> *lists, const affinematrix &m) const
{
    if(frame < 0 || frame >= groupframes(*this)) return;
    const framevert *f = &frameverts[frame * vertcount];
    // The caller must pass two lists: the first for meshes that collide, the second for those
    // marked nocollide.
    dynarray<bihtriangle> &list = lists[nocollide ? 1 : 0];
    for(int i = 0; i < tricount; i++)
    {
        const meshtri &t = triangles[i];
        bihtriangle &b = list.appendnew();
        b.a = m.transform(f[t.vert[0]].pos);
        b.b = m.transform(f[t.vert[1]].pos);
        b.c = m.transform(f[t.vert[2]].pos);
        for(int k = 0; k < 3; k++)
        {
            // Corners lie as u, v pairs: corner 1 fills slots 2 and 3.
            b.tc[2 * k] = texcoords[t.vert[k]].u;
            b.tc[2 * k + 1] = texcoords[t.vert[k]].v;
        }
        b.tex = tex && tex->texbpp == 32 ? tex : nullptr;
    }
}

// With a1.x = 2, a2.x = 6 and frac = 0.25 this writes 3; frac 0 gives a1 and 1 gives a2.
static void lerpinto(float *dst, const vec3 &a1, const vec3 &a2, float frac)
{
    dst[0] = a1.x + (a2.x - a1.x) * frac;
    dst[1] = a1.y + (a2.y - a1.y) * frac;
    dst[2] = a1.z + (a2.z - a1.z) * frac;
}

// Interpolates inside each animation first, then from the previous result q towards the current c.
// With q = 7, c = 3 and blend = 0.25 the result is 6, still near the old pose.
static void blendinto(float *dst, const vec3 &a1, const vec3 &a2, float frac, const vec3 &p1, const vec3 &p2, float pfrac, float blend)
{
    float c[3], q[3];
    lerpinto(c, a1, a2, frac);
    lerpinto(q, p1, p2, pfrac);
    for(int k = 0; k < 3; k++) dst[k] = q[k] + (c[k] - q[k]) * blend;
}

// Writes one mesh's pose into an interleaved array, dest being its first vertex. Frame numbers are
// not checked here; draw does that through framesinside before calling.
void vertmesh::blendframes(const animframes &a, bool normals, bool tangents_, uint8_t *dest, int stride) const
{
    const framevert *c1 = &frameverts[a.frame1 * vertcount], *c2 = &frameverts[a.frame2 * vertcount];
    bool blend = a.blend < 1;
    // Without a blend the previous frame numbers may be out of range, so they are not used as
    // indices and the current frames stand in.
    const framevert *p1 = blend ? &frameverts[a.prevframe1 * vertcount] : c1, *p2 = blend ? &frameverts[a.prevframe2 * vertcount] : c2;
    const meshtangent *t1 = tangents ? &tangents[a.frame1 * vertcount] : nullptr, *t2 = tangents ? &tangents[a.frame2 * vertcount] : nullptr;
    const meshtangent *q1 = tangents && blend ? &tangents[a.prevframe1 * vertcount] : t1;
    const meshtangent *q2 = tangents && blend ? &tangents[a.prevframe2 * vertcount] : t2;
    for(int i = 0; i < vertcount; i++, dest += stride)
    {
        float *v = (float *)dest;
        if(blend) blendinto(v, c1[i].pos, c2[i].pos, a.frac, p1[i].pos, p2[i].pos, a.prevfrac, a.blend);
        else lerpinto(v, c1[i].pos, c2[i].pos, a.frac);
        // Floats 3 and 4 are the texture coordinates, which newposearray has already written and
        // no pose changes, so normals start at float 5. Interpolated normals are not brought back
        // to unit length here.
        if(normals)
        {
            if(blend) blendinto(v + 5, c1[i].normal, c2[i].normal, a.frac, p1[i].normal, p2[i].normal, a.prevfrac, a.blend);
            else lerpinto(v + 5, c1[i].normal, c2[i].normal, a.frac);
        }
        if(tangents_ && t1)
        {
            if(blend) blendinto(v + 8, t1[i].tangent, t2[i].tangent, a.frac, q1[i].tangent, q2[i].tangent, a.prevfrac, a.blend);
            else lerpinto(v + 8, t1[i].tangent, t2[i].tangent, a.frac);
            // The sign is either -1 or 1 and a value between them would mean nothing, so it comes
            // whole from the first frame.
            v[11] = t1[i].bitangentsign;
        }
    }
}

// ---------------------------------------------------------------------------
// Tangents for normal maps: per triangle the directions in which u and v grow,
// summed at its corners, then made perpendicular to each normal.  The sums are
// cleared once, so each frame's tangents also carry the earlier frames' sums.

void vertmesh::buildtangents()
{
    int frames = groupframes(*this);
    // A second call finds the tangents present and returns. The mesh must already belong to its
    // group, or the frame count is zero and nothing is built.
    if(tangents || frames <= 0 || vertcount <= 0) return;
    tangents = new meshtangent[size_t(frames) * vertcount];
    dynarray<vec3> tsum, bsum;
    tsum.ensurecapacity(vertcount);
    bsum.ensurecapacity(vertcount);
    for(int i = 0; i < vertcount; i++)
    {
        tsum.append(vec3(0, 0, 0));
        bsum.append(vec3(0, 0, 0));
    }
    for(int f = 0; f < frames; f++)
    {
        const framevert *fv = &frameverts[size_t(f) * vertcount];
        for(int i = 0; i < tricount; i++)
        {
            const meshtri &t = triangles[i];
            const vec3 &p0 = fv[t.vert[0]].pos, &p1 = fv[t.vert[1]].pos, &p2 = fv[t.vert[2]].pos;
            const meshtexcoord &c0 = texcoords[t.vert[0]], &c1 = texcoords[t.vert[1]], &c2 = texcoords[t.vert[2]];
            vec3 e1 = p1 - p0, e2 = p2 - p0;
            float da1 = c1.u - c0.u, db1 = c1.v - c0.v, da2 = c2.u - c0.u, db2 = c2.v - c0.v;
            float r = da1 * db2 - db1 * da2;
            // A triangle without area in texture space keeps r at 0, so u and v become zero
            // vectors and add nothing to its corners instead of dividing by zero. For coordinates
            // (0,0), (1,0), (0,1), r is 1, u is e1 and v is e2.
            if(r != 0) r = 1 / r;
            vec3 u = (e1 * db2 - e2 * db1) * r, v = (e2 * da1 - e1 * da2) * r;
            for(int k = 0; k < 3; k++)
            {
                tsum[t.vert[k]] += u;
                bsum[t.vert[k]] += v;
            }
        }
        meshtangent *out = &tangents[size_t(f) * vertcount];
        for(int i = 0; i < vertcount; i++)
        {
            const vec3 &n = fv[i].normal, &s = tsum[i];
            // Removes the part of the sum along the normal, which needs a unit normal: n = (0,0,1)
            // and s = (3,0,4) leave (3,0,0), then (1,0,0).
            vec3 tangent = s - n * n.dot(s);
            tangent.makeunit();
            out[i].tangent = tangent;
            // Records on which side the summed v direction lies, so that the bitangent can be
            // rebuilt from normal and tangent where the texture is mirrored.
            out[i].bitangentsign = n.cross(s).dot(bsum[i]) < 0 ? -1 : 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Groups: tags and copies

vertmeshgroup::~vertmeshgroup()
{
    // Every tag of every frame owns its name, so all frames * tagsperframe names are freed, not
    // just the first frame's.
    int n = frames * tagsperframe;
    for(int i = 0; i < n; i++) delete[] frametags[i].name;
    delete[] frametags;
    for(posecacheentry &e : posecache) releaseentry(e);
    if(groupindexbuffer && pglDeleteBuffersARB) pglDeleteBuffersARB(1, &groupindexbuffer);
    delete[] clientindices;
    delete[] stagingverts;
}

// Searches the first frame's row only, so its names stand for all frames and a tag must keep its
// position in each. Gives -1 for a null or unknown name.
int vertmeshgroup::tagindex(const char *name) const
{
    if(!name) return -1;
    for(int i = 0; i < tagsperframe; i++) if(frametags[i].name && !strcmp(frametags[i].name, name)) return i;
    return -1;
}

// Tags lie row by row: with 3 tags per frame, tag 1 of frame 2 is entry 7. A frame or tag out of
// range leaves out unchanged.
void vertmeshgroup::tagtransform(int frame, int tag, const affinematrix &in, affinematrix &out) const
{
    if(frame < 0 || frame >= frames || tag < 0 || tag >= tagsperframe) return;
    out.product(in, frametags[frame * tagsperframe + tag].transform);
}

modelmeshgroup *vertmeshgroup::duplicate() const
{
    vertmeshgroup *g = static_cast<vertmeshgroup *>(modelmeshgroup::duplicate());
    g->frames = frames;
    g->tagsperframe = tagsperframe;
    int n = frames * tagsperframe;
    if(n > 0)
    {
        g->frametags = new frametag[n];
        for(int i = 0; i < n; i++)
        {
            // Each group deletes its tag names, so a shared pointer would be freed twice.
            g->frametags[i].name = frametags[i].name ? dupstring(frametags[i].name) : nullptr;
            g->frametags[i].transform = frametags[i].transform;
        }
    }
    return g;
}

void vertmeshgroup::rescaletags(const vec3 &adjust, float factor)
{
    int n = frames * tagsperframe;
    for(int i = 0; i < n; i++)
    {
        affinematrix &m = frametags[i].transform;
        // The w column holds the tag's position; shift and scale follow vertmesh::rescale, and the
        // rotation columns stay as they are.
        m.a.w = (m.a.w + adjust.x) * factor;
        m.b.w = (m.b.w + adjust.y) * factor;
        m.c.w = (m.c.w + adjust.z) * factor;
    }
}

// ---------------------------------------------------------------------------
// GL objects

void vertmeshgroup::releaseentry(posecacheentry &e)
{
    if(e.posevertexbuffer && pglDeleteBuffersARB) pglDeleteBuffersARB(1, &e.posevertexbuffer);
    e.posevertexbuffer = 0;
    delete[] e.clientverts;
    e.clientverts = nullptr;
    // The held frames go with the storage they described. If they stayed, draw could match them
    // later and skip filling a newly made buffer.
    e.held = animframes();
}

void vertmeshgroup::releasegl()
{
    for(posecacheentry &e : posecache) releaseentry(e);
    if(groupindexbuffer && pglDeleteBuffersARB) pglDeleteBuffersARB(1, &groupindexbuffer);
    // buildbuffers reads a non-zero index buffer, or non-null clientindices, as a finished layout,
    // so both must be cleared for the next draw to lay the group out again.
    groupindexbuffer = 0;
    delete[] clientindices;
    clientindices = nullptr;
    modelrenderstatecache &rs = modelrenderstate;
    // GL may hand out a deleted buffer name again, and the heap a freed address. Cached bindings
    // left in place could then match a new buffer and skip a bind that is needed.
    rs.boundvertsrc = rs.boundtcsrc = rs.boundunit1tcsrc = rs.boundtangentsrc = nullptr;
    rs.boundindexbuf = 0;
}

// one vertex of a layout, written where it goes
static void putvertex(uint8_t *dst, const vertmesh &m, int frame, int v, bool normals, bool tangents)
{
    const vertmodel::framevert &f = m.frameverts[frame * m.vertcount + v];
    float *p = (float *)dst;
    p[0] = f.pos.x;
    p[1] = f.pos.y;
    p[2] = f.pos.z;
    p[3] = m.texcoords[v].u;
    p[4] = m.texcoords[v].v;
    if(!normals) return;
    p[5] = f.normal.x;
    p[6] = f.normal.y;
    p[7] = f.normal.z;
    if(!tangents) return;
    const vertmodel::meshtangent *t = m.tangents ? &m.tangents[frame * m.vertcount + v] : nullptr;
    p[8] = t ? t->tangent.x : 0;
    p[9] = t ? t->tangent.y : 0;
    p[10] = t ? t->tangent.z : 0;
    p[11] = t ? t->bitangentsign : 0;
}

// Lays out frame 0 with equal vertices merged across the whole group. Each corner is compared with
// all vertices so far, so the cost grows with corners times distinct vertices.
void vertmeshgroup::buildstatic(bool normals, bool tangents, dynarray<uint8_t> &verts, dynarray<uint16_t> &indices)
{
    int count = 0;
    uint8_t vert[48];
    for(modelmesh *mm : meshlist)
    {
        vertmesh &m = *static_cast<vertmesh *>(mm);
        m.firstvertex = count;
        m.firstindex = indices.length;
        int low = 0xFFFF;
        // A mesh without tangents compares only the first 32 bytes of a 48-byte vertex, so it can
        // share a vertex whose tangent came from an earlier mesh.
        int compared = m.tangents && tangents ? 48 : (normals ? 32 : 20);
        for(int i = 0; i < m.tricount; i++) for(int k = 0; k < 3; k++)
        {
            putvertex(vert, m, 0, m.triangles[i].vert[k], normals, tangents);
            int found = -1;
            for(int j = 0; j < count; j++) if(!memcmp(&verts[j * vertexstride], vert, compared))
            {
                found = j;
                break;
            }
            if(found < 0)
            {
                // Indices are 16 bits wide, so 65535 is the last vertex they can reach.
                if(count >= maxgroupvertices)
                {
                    toolarge = true;
                    return;
                }
                verts.appendn(vert, vertexstride);
                found = count++;
            }
            indices.append(uint16_t(found));
            if(found < low) low = found;
        }
        // A mesh may reuse vertices of earlier meshes, so its range can start below firstvertex:
        // starting at 100, reusing vertex 40 and adding up to 129 gives 40 to 129. For a mesh
        // without triangles low is still 0xFFFF and falls back to firstvertex.
        if(m.firstvertex < low) low = m.firstvertex;
        m.firstusedvertex = uint16_t(low);
        m.lastusedvertex = uint16_t(count - 1 > low ? count - 1 : low);
        m.indexcount = indices.length - m.firstindex;
    }
    vertextotal = count;
}

// Vertices are not merged here, since two that are equal in one frame may part in another. Vertex
// v of a mesh therefore sits at firstvertex + v in every pose, which blendframes relies on: after
// a mesh of 100 vertices, index 7 of the next becomes 107.
void vertmeshgroup::buildanimated(dynarray<uint16_t> &indices)
{
    for(modelmesh *mm : meshlist)
    {
        vertmesh &m = *static_cast<vertmesh *>(mm);
        // Tested before the indices are narrowed to 16 bits, where a larger value would wrap round
        // to another vertex.
        if(vertextotal + m.vertcount > maxgroupvertices)
        {
            toolarge = true;
            return;
        }
        m.firstvertex = vertextotal;
        m.firstindex = indices.length;
        for(int i = 0; i < m.tricount; i++) for(int k = 0; k < 3; k++) indices.append(uint16_t(m.firstvertex + m.triangles[i].vert[k]));
        m.firstusedvertex = uint16_t(m.firstvertex);
        m.lastusedvertex = uint16_t(m.firstvertex + (m.vertcount > 0 ? m.vertcount - 1 : 0));
        m.indexcount = indices.length - m.firstindex;
        vertextotal += m.vertcount;
    }
}

// a fresh array for interpolated vertices, its texture coordinates written once
uint8_t *vertmeshgroup::newposearray() const
{
    // The trailing parentheses zero the array, so tangent floats that blendframes skips for a mesh
    // without tangents read as zero. Needs vertextotal and firstvertex from buildanimated.
    uint8_t *a = new uint8_t[size_t(vertextotal > 0 ? vertextotal : 1) * vertexstride]();
    for(modelmesh *mm : meshlist)
    {
        vertmesh &m = *static_cast<vertmesh *>(mm);
        for(int v = 0; v < m.vertcount; v++)
        {
            float *p = (float *)(a + size_t(m.firstvertex + v) * vertexstride);
            p[3] = m.texcoords[v].u;
            p[4] = m.texcoords[v].v;
        }
    }
    return a;
}

void vertmeshgroup::buildbuffers(bool normals, bool tangents, posecacheentry &e)
{
    // Gives the entry its vertex storage. When indices already exist the layout is done and the
    // entry needs nothing more; otherwise the whole layout is worked out first.
    if(capvbo)
    {
        if(!e.posevertexbuffer) pglGenBuffersARB(1, &e.posevertexbuffer);
        if(groupindexbuffer) return;
    }
    else if(clientindices)
    {
        if(!e.clientverts) e.clientverts = newposearray();
        return;
    }
    hasnormals = normals;
    hastangents = tangents;
    vertexstride = tangents ? 48 : (normals ? 32 : 20);
    vertextotal = 0;
    dynarray<uint16_t> indices;
    if(frames < 2)
    {
        dynarray<uint8_t> verts;
        buildstatic(normals, tangents, verts, indices);
        if(toolarge) return reporttoolarge();
        uploadmeshverts(verts, e.posevertexbuffer, e.clientverts);
    }
    else
    {
        buildanimated(indices);
        if(toolarge) return reporttoolarge();
        if(capvbo)
        {
            // releasegl leaves the staging array alone, so one from an earlier layout, perhaps
            // with another stride, may still be here. All entries share the new one, as its
            // contents are uploaded after each blend.
            delete[] stagingverts;
            stagingverts = newposearray();
        }
        else e.clientverts = newposearray();
    }
    uploadmeshindices(indices, groupindexbuffer, clientindices);
}

// toolarge stays set, so draw returns early from then on and the message is not repeated each time
// the group is drawn.
void vertmeshgroup::reporttoolarge()
{
    consoleprint(lineerror, "model %s needs more than %d vertices in one group: not drawn", groupname, int(maxgroupvertices));
    releasegl();
}

// ---------------------------------------------------------------------------
// Drawing

int vertmeshgroup::pickposeentry(const animframes &a, int now) const
{
    if(frames < 2) return 0;
    // First choice is an entry that already holds this pose, then one without storage, then one
    // not used at this clock value. Entries used at the current clock are spared because other
    // entities may still share them.
    for(int i = 0; i < posecachesize; i++) if(posecache[i].hasbuffer() && sameframes(a, posecache[i].held)) return i;
    for(int i = 0; i < posecachesize; i++) if(!posecache[i].hasbuffer()) return i;
    for(int i = 0; i < posecachesize; i++) if(posecache[i].lastusetime < now) return i;
    // All entries are in use at this clock value: the last is overwritten, so with sixteen entries
    // the seventeenth pose replaces entry 15.
    return posecachesize - 1;
}

void vertmeshgroup::bindarrays(posecacheentry &e, int word)
{
    vertexsource src = capvbo ? buffersource(e.posevertexbuffer) : (vertexsource)e.clientverts;
    bindmeshstreams(groupindexbuffer, e.posevertexbuffer, src, capvbo ? nullptr : e.clientverts, vertexstride, hasnormals, word);
}

void vertmeshgroup::drawmesh(vertmesh &m, modelskin &s, const animframes &a, vertexsource src)
{
    s.apply(m, a);
    const uint8_t *base = capvbo ? nullptr : (const uint8_t *)src;
    // 32 is the byte offset of the tangent, after eight floats.
    int scrolled = skinstreams(s, a, src, base, vertexstride, 32, hastangents);
    drawmeshelements(m.firstusedvertex, m.lastusedvertex, m.firstindex, m.indexcount, clientindices, m.vertcount);
    undoscroll(scrolled);
}

// the tag's matrix at the frames shown, blended like the vertices
static affinematrix tagat(const vertmodel::frametag *tags, int perframe, int tag, int f1, int f2, float frac)
{
    affinematrix m = tags[f1 * perframe + tag].transform;
    const affinematrix &n = tags[f2 * perframe + tag].transform;
    affinematrix d = n;
    d.addscaled(m, -1);
    m.addscaled(d, frac);
    return m;
}

void vertmeshgroup::linktransforms(const animframes &a, modelpart *p) const
{
    // Links with a tag this group doesn't have keep their matrix. The others use the same two-step
    // blend as the vertices, so an attached part follows the surface.
    for(partlink &l : p->partlinks)
    {
        if(l.tag < 0 || l.tag >= tagsperframe) continue;
        affinematrix m = tagat(frametags, tagsperframe, l.tag, a.frame1, a.frame2, a.frac);
        if(a.blend < 1)
        {
            affinematrix q = tagat(frametags, tagsperframe, l.tag, a.prevframe1, a.prevframe2, a.prevfrac);
            affinematrix d = m;
            d.addscaled(q, -1);
            q.addscaled(d, a.blend);
            m = q;
        }
        setlinkmatrix(l.transform, m);
    }
}

static bool framesinside(const animframes &a, int frames)
{
    auto in = [frames](int f) { return f >= 0 && f < frames; };
    // Previous frames count only while a blend runs; outside one they may be stale and must not
    // stop the drawing.
    return in(a.frame1) && in(a.frame2) && (a.blend >= 1 || (in(a.prevframe1) && in(a.prevframe2)));
}

void vertmeshgroup::draw(animframes *af, float pitch, const vec3 &axis, modelpart *p)
{
    const animframes &a = af[0];
    if(toolarge || !framesinside(a, frames)) return;
    bool normals, tangents;
    partlayoutneeds(*p, normals, tangents);
    // Every entry and the index data use one stride, so a new layout can't be applied to a single
    // entry: all are released and rebuilt as they are needed.
    if(normals != hasnormals || tangents != hastangents) releasegl();
    posecacheentry &e = posecache[pickposeentry(a, gameclock)];
    if(!e.hasbuffer())
    {
        buildbuffers(normals, tangents, e);
        if(toolarge) return;
    }
    // A single-frame group was filled completely by buildbuffers and has nothing to blend.
    if(frames >= 2)
    {
        if(!sameframes(a, e.held))
        {
            e.held = a;
            uint8_t *dest = capvbo ? stagingverts : e.clientverts;
            for(modelmesh *mm : meshlist)
            {
                vertmesh &m = *static_cast<vertmesh *>(mm);
                m.blendframes(a, hasnormals, hastangents, dest + size_t(m.firstvertex) * vertexstride, vertexstride);
            }
            if(capvbo)
            {
                pglBindBufferARB(GL_ARRAY_BUFFER_ARB, e.posevertexbuffer);
                // Respecifying the whole store lets the driver hand out fresh memory while earlier
                // draws still read the old contents.
                pglBufferDataARB(GL_ARRAY_BUFFER_ARB, size_t(vertextotal) * vertexstride, stagingverts, GL_STREAM_DRAW_ARB);
            }
        }
        e.lastusetime = gameclock;
    }
    bindarrays(e, a.word);
    vertexsource src = capvbo ? buffersource(e.posevertexbuffer) : (vertexsource)e.clientverts;
    // Meshes beyond the last skin are not drawn.
    for(int i = 0; i < meshlist.length && i < p->meshskins.length; i++)
        drawmesh(*static_cast<vertmesh *>(meshlist[i]), p->meshskins[i], a, src);
    linktransforms(a, p);
}
