// Readers of the md5 text formats: md5mesh (a skeleton in its bind pose and
// meshes placed by weighted joint offsets) and md5anim (per-frame joint
// poses).  Both mirror the y axis on the way in.  The files come with maps
// and from peers, so every index is checked against what the file declared
// and a file that names things outside its own lists is refused whole.
#include <ctype.h>
#include "engine/models/skelinternal.h"
#include "engine/core/core.h"

// Turns md5 text into a skeleton, skinned meshes and animation clips. Both readers match each line
// against sscanf patterns and pass over what fits none. The mesh reader gathers vertices, weights
// and joints in temporary lists, checks their indices once the file is read, and then computes
// positions, blends and normals. The animation reader needs a rig that has its bones; it settles
// counts, hierarchy and base pose before it adds a clip, then fills that clip's part of the rig's
// frame data. Counts must come before the entries they size, since entries beyond the declared
// count are dropped.
enum
{
    // fgets stores at most 511 characters, so a longer line arrives in pieces and each piece is
    // matched as a line of its own.
    md5linesize = 512,
    md5maxjoints = 256,       // bone numbers are stored in bytes
    md5maxverts = 65536,      // triangles address vertices with 16 bits
    md5maxlist = 1 << 20,     // triangles or weights of one mesh
    md5maxcomponents = 1 << 16
};

// Reflecting y reverses turns about x and z and keeps those about y, so a quarter turn about z
// becomes one the other way. The files give only x, y and z of a rotation; completew comes last
// because it derives w from them.
static void mirror(vec3 &pos, quaternion &q)
{
    pos.y = -pos.y;
    q.x = -q.x;
    q.z = -q.z;
    q.completew();
}

// Only the first character after the blanks counts, so a brace behind other text on the line does
// not end a block.
static bool blockends(const char *line)
{
    line += strspn(line, " \t");
    return *line == '}';
}

// ---------------------------------------------------------------------------
// md5mesh

struct md5joint
{
    vec3 pos;
    quaternion orient;
};
struct md5vertdata
{
    float u = 0, v = 0;
    // A vertex owns weightcount consecutive weights from firstweight on. The zero defaults leave a
    // vertex that the file never describes without weights.
    uint16_t firstweight = 0, weightcount = 0;
};
struct md5weight
{
    int joint = 0;
    float bias = 0;
    vec3 pos;
};

// one mesh block's file data, kept until the group is finished
struct md5meshread
{
    // The mesh stands in the group's list as well; this record only refers to it and does not free
    // it.
    skelmesh *mesh = nullptr;
    dynarray<md5vertdata> verts;
    dynarray<md5weight> weights;
};

// Drops what the list held and refills it with n default entries, so a repeated count starts over.
// An n above the limit returns false with the list emptied; n equal to the limit passes.
template<class T> static bool resizelist(dynarray<T> &l, int n, int limit)
{
    l.shrink(0);
    if(n > limit) return false;
    for(int i = 0; i < n; i++) l.appendnew();
    return true;
}

// The caller must have found the marker in the line, since the result of strstr is used unchecked.
// The name is the rest of the line less one leading space and the trailing white space, and a
// second name replaces the first.
static void meshname(skelmesh &m, const char *line)
{
    const char *s = strstr(line, "// meshes:") + strlen("// meshes:");
    if(*s == ' ') s++;
    size_t n = strlen(s);
    while(n > 0 && isspace((unsigned char)s[n - 1])) n--;
    delete[] m.meshname;
    m.meshname = new char[n + 1];
    memcpy(m.meshname, s, n);
    m.meshname[n] = '\0';
}

// Reads to the closing brace or the end of the file. False means a count above its limit;
// malformed lines and entry numbers out of range are just passed over. References to joints,
// weights and vertices are stored as read, because the lists they point into may not be complete
// yet.
static bool readmeshblock(FILE *f, md5meshread &r, skelmeshgroup &g, md5shaderfn shaderline)
{
    skelmesh &m = *r.mesh;
    char line[md5linesize];
    while(fgets(line, sizeof(line), f))
    {
        if(blockends(line)) break;
        int n;
        if(strstr(line, "// meshes:")) meshname(m, line);
        else if(strstr(line, "shader"))
        {
            char *a = strchr(line, '"'), *b = a ? strchr(a + 1, '"') : nullptr;
            // Without a pair of quotes there is no path to cut out, and the line is ignored.
            if(!b) continue;
            *b = '\0';
            if(shaderline) shaderline(g, a + 1);
        }
        else if(sscanf(line, " numverts %d", &n) == 1)
        {
            if(n < 0) n = 0;
            // Both vertex arrays get the same size, because buildmesh uses one index for the two
            // of them.
            if(!resizelist(r.verts, n, md5maxverts)) return false;
            delete[] m.verts;
            m.vertcount = n;
            m.verts = n ? new skelvert[n] : nullptr;
        }
        else if(sscanf(line, " numtris %d", &n) == 1)
        {
            if(n < 0) n = 0;
            if(n > md5maxlist) return false;
            delete[] m.tris;
            m.tricount = n;
            // The parentheses zero the triangles, so one that the file leaves out names vertex 0
            // three times and adds nothing to any normal.
            m.tris = n ? new skeltri[n]() : nullptr;
        }
        else if(sscanf(line, " numweights %d", &n) == 1)
        {
            if(!resizelist(r.weights, n < 0 ? 0 : n, md5maxlist)) return false;
        }
        else
        {
            md5vertdata v;
            uint16_t t[3];
            md5weight w;
            if(sscanf(line, " vert %d ( %f %f ) %hu %hu", &n, &v.u, &v.v, &v.firstweight, &v.weightcount) == 5)
            {
                if(n >= 0 && n < r.verts.length) r.verts[n] = v;
            }
            else if(sscanf(line, " tri %d %hu %hu %hu", &n, &t[0], &t[1], &t[2]) == 4)
            {
                if(n >= 0 && n < m.tricount) for(int k = 0; k < 3; k++) m.tris[n].vert[k] = t[k];
            }
            else if(sscanf(line, " weight %d %d %f ( %f %f %f ) ", &n, &w.joint, &w.bias, &w.pos.x, &w.pos.y, &w.pos.z) == 6)
            {
                if(n < 0 || n >= r.weights.length) continue;
                // The offset must be mirrored like the joints, because buildmesh rotates it by a
                // mirrored orientation.
                w.pos.y = -w.pos.y;
                r.weights[n] = w;
            }
        }
    }
    return true;
}

// every index the file gave must lie within what it declared
static bool meshconsistent(const md5meshread &r, int jointcount)
{
    const skelmesh &m = *r.mesh;
    for(const md5weight &w : r.weights) if(w.joint < 0 || w.joint >= jointcount) return false;
    // The sum is taken as int, so 65535 + 1 is compared as 65536 and does not wrap to 0.
    for(const md5vertdata &v : r.verts) if(int(v.firstweight) + int(v.weightcount) > r.weights.length) return false;
    for(int i = 0; i < m.tricount; i++)
        for(uint16_t v : m.tris[i].vert) if(v >= m.vertcount) return false;
    return true;
}

// Indexes joints, weights and vertices without checks, so meshconsistent must have accepted the
// mesh first.
static void buildmesh(md5meshread &r, const dynarray<md5joint> &joints, skelmeshgroup &g)
{
    skelmesh &m = *r.mesh;
    for(int i = 0; i < m.vertcount; i++)
    {
        const md5vertdata &v = r.verts[i];
        skelvert &sv = m.verts[i];
        sv.pos = vec3();
        sv.u = v.u;
        sv.v = v.v;
        boneblend b;
        for(int k = 0; k < v.weightcount; k++)
        {
            const md5weight &w = r.weights[v.firstweight + k];
            const md5joint &j = joints[w.joint];
            // Each joint places the point by itself and the bias mixes the results. With unrotated
            // joints, offset (1,0,0) at (10,0,0) with bias 0.75 and offset 0 at (15,0,0) with bias
            // 0.25 give x = 8.25 + 3.75 = 12. The biases are not normalised here, so a sum other
            // than 1 scales the position.
            sv.pos += (quatrotate(j.orient, w.pos) + j.pos) * w.bias;
            b.addweight(w.joint, w.bias);
        }
        b.finish();
        sv.blend = g.addblend(m, b);
    }
    // Normals need a pass of their own, since a triangle may name vertices in any order and needs
    // their final positions.
    for(int i = 0; i < m.vertcount; i++) m.verts[i].normal = vec3();
    for(int i = 0; i < m.tricount; i++)
    {
        const uint16_t *t = m.tris[i].vert;
        const vec3 &a = m.verts[t[0]].pos;
        // The cross product is twice as long as the triangle's area, so adding it unnormalised
        // gives large triangles more say in a shared vertex's normal.
        vec3 n = (m.verts[t[1]].pos - a).cross(m.verts[t[2]].pos - a);
        for(int k = 0; k < 3; k++) m.verts[t[k]].normal += n;
    }
    for(int i = 0; i < m.vertcount; i++)
    {
        float len = m.verts[i].normal.length();
        if(len > 0) m.verts[i].normal /= len; // unused vertices keep a zero normal
    }
}

// A joint's place in the file is its bone number. The final count must equal the rig's, which also
// refuses a file that does not fit a rig set up earlier.
static bool readjoints(FILE *f, skelrig &rig, dynarray<md5joint> &joints)
{
    char line[md5linesize], name[260];
    while(fgets(line, sizeof(line), f))
    {
        if(blockends(line)) break;
        md5joint j;
        int parent;
        if(sscanf(line, " %259s %d ( %f %f %f ) ( %f %f %f )", name, &parent, &j.pos.x, &j.pos.y, &j.pos.z,
                  &j.orient.x, &j.orient.y, &j.orient.z) != 8)
            continue;
        int index = joints.length;
        // posing walks bones in order and needs every parent posed first
        if(parent < -1 || parent >= index || index >= md5maxjoints) return false;
        mirror(j.pos, j.orient);
        if(index < rig.bonecount)
        {
            skelbone &b = rig.bones[index];
            // A bone that already has a name keeps it, so the name is stored once and the old
            // string is not lost.
            if(!b.name)
            {
                char *a = strchr(name, '"'), *q = a ? strchr(a + 1, '"') : nullptr;
                if(q)
                {
                    *q = '\0';
                    b.name = dupstring(a + 1);
                }
                else b.name = dupstring(name);
            }
            b.parent = parent;
        }
        joints.append(j);
    }
    return joints.length == rig.bonecount;
}

// Geometry waits in reads until the loop ends, so the joints block may stand before or after the
// meshes. A false return can leave bones half set up, which md5readmesh clears away.
static bool readmeshfile(FILE *f, const char *filename, skelmeshgroup &g, md5shaderfn shaderline,
                         dynarray<md5meshread> &reads)
{
    skelrig &rig = *g.rig;
    dynarray<md5joint> joints;
    char line[md5linesize];
    while(fgets(line, sizeof(line), f))
    {
        int n;
        if(sscanf(line, " MD5Version %d", &n) == 1)
        {
            if(n != 10) return false;
        }
        else if(sscanf(line, " numJoints %d", &n) == 1)
        {
            if(n < 1 || n > md5maxjoints) return false;
            // A rig with bones keeps its count here; a different number of joints then fails at
            // the end of readjoints.
            if(!rig.bones) rig.setbonecount(n);
        }
        else if(sscanf(line, " numMeshes %d", &n) == 1)
        {
            if(n < 1) return false;
        }
        else if(strstr(line, "joints {"))
        {
            if(!readjoints(f, rig, joints)) return false;
        }
        else if(strstr(line, "mesh {"))
        {
            md5meshread &r = reads.appendnew();
            r.mesh = new skelmesh;
            r.mesh->ownergroup = &g;
            g.meshlist.append(r.mesh);
            if(!readmeshblock(f, r, g, shaderline)) return false;
            if(r.mesh->vertcount <= 0 || r.mesh->tricount <= 0)
            {
                consoleinfo("empty mesh in %s", filename);
                // The mesh leaves the group's list before it is deleted, so no freed pointer stays
                // there. Its record goes too, because the loops below follow the mesh pointer.
                g.meshlist.removeall(r.mesh);
                delete r.mesh;
                reads.shrink(reads.length - 1);
            }
        }
    }
    for(const md5meshread &r : reads) if(!meshconsistent(r, joints.length)) return false;
    // With two or more registrations, the child links and bind poses already in the rig stand.
    if(rig.registrations < 2)
    {
        rig.buildchildlinks();
        for(int i = 0; i < rig.bonecount && i < joints.length; i++)
            rig.bones[i].bindpose = dualquaternion(joints[i].orient, joints[i].pos);
    }
    for(md5meshread &r : reads) buildmesh(r, joints, g);
    g.sortblends();
    return true;
}

bool md5readmesh(FILE *f, const char *filename, skelmeshgroup &g, md5shaderfn shaderline)
{
    if(!f || !g.rig) return false;
    // Must be noted before reading, since afterwards bones made by this file look the same as
    // bones that were there before.
    bool hadbones = g.rig->bones != nullptr;
    dynarray<md5meshread> reads;
    if(readmeshfile(f, filename, g, shaderline, reads)) return true;
    // a refused file must not leave its skeleton behind for the next reader of the rig
    if(!hadbones)
    {
        for(int i = 0; i < g.rig->bonecount; i++) delete[] g.rig->bones[i].name;
        delete[] g.rig->bones;
        g.rig->bones = nullptr;
        g.rig->bonecount = 0;
    }
    return false;
}

// ---------------------------------------------------------------------------
// md5anim

struct md5hierarchy
{
    // flags tells which of the six pose components change from frame to frame, and start is the
    // index of the joint's first value among a frame's components.
    int parent, flags, start;
};

// Counts the values a joint takes from each frame: flags 5 has bits 0 and 2 set and gives 2.
// Higher bits are left out, in step with readframe.
static int flagbits(int flags)
{
    int n = 0;
    for(int i = 0; i < 6; i++) if(flags & (1 << i)) n++;
    return n;
}

static void skipblock(FILE *f)
{
    char line[md5linesize];
    while(fgets(line, sizeof(line), f)) if(blockends(line)) break;
}

struct md5animread
{
    int frames = 0, components = 0;
    dynarray<md5hierarchy> hierarchy;
    dynarray<md5joint> basepose;
    dynarray<float> values;
    skelclip *clip = nullptr;
};

static bool hierarchyfits(const md5animread &r, int bonecount)
{
    if(r.hierarchy.length < bonecount) return false;
    for(int j = 0; j < bonecount; j++)
    {
        const md5hierarchy &h = r.hierarchy[j];
        // Widened before adding, since a start near the top of int would overflow. With 14
        // components and two flag bits, start 12 reaches 14 and passes, while start 13 fails.
        if(h.start < 0 || (long long)h.start + flagbits(h.flags) > r.components) return false;
    }
    return true;
}

// Begins each joint at its base pose and replaces only the components its flags name. The frame
// number must lie in the clip and hierarchyfits must have passed, as nothing is checked here.
static void readframe(FILE *f, md5animread &r, skelrig &rig, int n)
{
    // Values that the file fails to supply stay 0 and do not carry over from the frame read
    // before.
    for(float &v : r.values) v = 0;
    for(float &v : r.values) if(fscanf(f, "%f", &v) != 1) break;
    // Frames lie one after another with bonecount poses each: for 30 bones, firstframe 10 and n 2,
    // this is entry 360.
    dualquaternion *out = &rig.framedata[(r.clip->firstframe + n) * rig.bonecount];
    for(int j = 0; j < rig.bonecount; j++)
    {
        md5joint p = r.basepose[j];
        const md5hierarchy &h = r.hierarchy[j];
        // flags above the six components take no values (and a file may have none)
        if(h.flags & 63)
        {
            const float *v = &r.values[h.start];
            // Values are packed without gaps in the bit order tested here, so v moves only for a
            // set bit. With flags 5 and start 12, value 12 is x and value 13 is z, while y stays
            // as in the base pose. The negated components are the ones mirror negates.
            if(h.flags & 1) p.pos.x = *v++;
            if(h.flags & 2) p.pos.y = -*v++;
            if(h.flags & 4) p.pos.z = *v++;
            if(h.flags & 8) p.orient.x = -*v++;
            if(h.flags & 16) p.orient.y = *v++;
            if(h.flags & 32) p.orient.z = -*v++;
            p.orient.completew();
        }
        out[j] = dualquaternion(p.orient, p.pos);
    }
}

static bool readbaseframe(FILE *f, md5animread &r, skelrig &rig, const char *filename)
{
    char line[md5linesize];
    while(fgets(line, sizeof(line), f))
    {
        if(blockends(line)) break;
        md5joint j;
        if(sscanf(line, " ( %f %f %f ) ( %f %f %f )", &j.pos.x, &j.pos.y, &j.pos.z, &j.orient.x, &j.orient.y,
                  &j.orient.z) != 6)
            continue;
        mirror(j.pos, j.orient);
        r.basepose.append(j);
    }
    // These checks come before the rig is changed, so a file refused here adds neither frames nor
    // a clip.
    if(r.basepose.length != rig.bonecount || !hierarchyfits(r, rig.bonecount)) return false;
    if(!rig.growframes(r.frames)) return false;
    skelclip &c = rig.addclip(filename);
    c.firstframe = rig.framecount;
    c.framecount = r.frames;
    rig.framecount += r.frames;
    r.clip = &c;
    for(int i = 0; i < r.components; i++) r.values.append(0);
    return true;
}

skelclip *md5readanim(FILE *f, const char *filename, skelmeshgroup &g)
{
    if(!g.rig) return nullptr;
    skelrig &rig = *g.rig;
    // A clip already read under this name is returned without touching f, which may then be null.
    if(skelclip *c = rig.findclip(filename)) return c;
    if(!f || rig.bonecount <= 0) return nullptr;
    md5animread r;
    char line[md5linesize], name[260];
    int clipindex = -1;
    while(fgets(line, sizeof(line), f))
    {
        int n;
        // once frames exist the header is settled: later header lines change nothing
        if(clipindex < 0 && sscanf(line, " MD5Version %d", &n) == 1)
        {
            if(n != 10) return nullptr;
        }
        else if(clipindex < 0 && sscanf(line, " numJoints %d", &n) == 1)
        {
            if(n != rig.bonecount) return nullptr;
        }
        else if(clipindex < 0 && sscanf(line, " numFrames %d", &n) == 1)
        {
            if(n < 1) return nullptr;
            r.frames = n;
        }
        else if(sscanf(line, " frameRate %d", &n) == 1) continue;
        else if(clipindex < 0 && sscanf(line, " numAnimatedComponents %d", &n) == 1)
        {
            if(n < 1 || n > md5maxcomponents) return nullptr;
            r.components = n;
        }
        else if(strstr(line, "bounds {")) skipblock(f);
        else if(strstr(line, "hierarchy {"))
        {
            while(fgets(line, sizeof(line), f))
            {
                if(blockends(line)) break;
                md5hierarchy h;
                // A later hierarchy block only appends, so the first bonecount entries that
                // hierarchyfits accepted stay as they were.
                if(sscanf(line, " %259s %d %d %d", name, &h.parent, &h.flags, &h.start) == 4) r.hierarchy.append(h);
            }
        }
        else if(strstr(line, "baseframe {"))
        {
            if(clipindex >= 0) { skipblock(f); continue; }
            if(!readbaseframe(f, r, rig, filename)) return nullptr;
            clipindex = rig.clips.length - 1;
        }
        else if(sscanf(line, " frame %d", &n) == 1)
        {
            // A frame before the base pose or outside the declared count has no place in the frame
            // data. Its number lines then go through the main loop and match nothing.
            if(clipindex < 0 || n < 0 || n >= r.frames) continue;
            r.clip = &rig.clips[clipindex];
            readframe(f, r, rig, n);
        }
    }
    return clipindex >= 0 ? &rig.clips[clipindex] : nullptr;
}

// Judges what follows any leading <...> prefixes. It refuses an empty path, one that starts with a
// slash or backslash, one with a colon as second character, and one with a part of exactly two
// dots: <a>b/../c is refused, b/..c passes. An unclosed prefix counts as part of the path.
bool md5shaderpathok(const char *texname)
{
    const char *s = texname;
    while(*s == '<')
    {
        const char *e = strchr(s, '>');
        if(!e) break;
        s = e + 1;
    }
    if(!*s || *s == '/' || *s == '\\' || (s[0] && s[1] == ':')) return false;
    for(const char *p = s; *p;)
    {
        size_t n = strcspn(p, "/\\");
        if(n == 2 && p[0] == '.' && p[1] == '.') return false;
        p += n;
        if(*p) p++;
    }
    return true;
}
