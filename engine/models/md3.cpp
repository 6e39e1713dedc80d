// md3 models: files of several surfaces, each a mesh of its own, with tags
// that link parts and carried models, mostly put together by "md3.cfg".  Files
// are outside input: every count, offset and vertex number is checked against
// the bytes read, and anything that does not fit refuses the file with one
// line.  A surface's data must lie inside the surface, so surfaces never
// share bytes and what a file can make is bounded by its size.
#include <math.h>
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"

md3 *loadingmd3 = nullptr;
fixedstring md3modeldir = "";

namespace
{
    enum { headersize = 108, tagsize = 112, surfacesize = 108, namesize = 64 };

    int readint(const uint8_t *p)
    {
        int v;
        memcpy(&v, p, 4);
        fromlittleendian(&v, 4, 1);
        return v;
    }

    float readfloat(const uint8_t *p)
    {
        float v;
        memcpy(&v, p, 4);
        fromlittleendian(&v, 4, 1);
        return v;
    }

    // [start, start + size) lies inside [0, len); sizes in 64 bits so no product wraps
    bool inside(int64_t start, int64_t size, int64_t len) { return start >= 0 && size >= 0 && start + size <= len; }

    // a name field of 64 bytes, cut at byte 63 when it carries no zero
    void readname(const uint8_t *p, char out[namesize])
    {
        memcpy(out, p, namesize);
        out[namesize - 1] = '\0';
    }

    // the tag records: frames x tags of them, names from frame 0, y mirrored
    bool readtags(const uint8_t *data, int len, int ofstags, md3::md3meshgroup &g)
    {
        int64_t count = int64_t(g.frames) * g.tagsperframe;
        if(!count) return true;
        // counted before multiplying: frames x tags alone may pass 2^62
        if(count > len / tagsize || !inside(ofstags, count * tagsize, len)) return false;
        g.frametags = new vertmodel::frametag[count];
        for(int64_t i = 0; i < count; i++) g.frametags[i].name = nullptr;
        for(int64_t i = 0; i < count; i++)
        {
            const uint8_t *rec = data + ofstags + i * tagsize;
            vertmodel::frametag &t = g.frametags[i];
            if(i < g.tagsperframe)
            {
                char name[namesize];
                readname(rec, name);
                t.name = dupstring(name);
            }
            float f[12];
            for(int k = 0; k < 12; k++) f[k] = readfloat(rec + namesize + 4 * k);
            // origin, then axes 0, 1, 2; mirroring y flips the entries that mix y with another axis
            vec3 origin(f[0], -f[1], f[2]), axis0(f[3], -f[4], f[5]), axis1(-f[6], f[7], -f[8]), axis2(f[9], -f[10], f[11]);
            t.transform.a = vec4(axis0.x, axis1.x, axis2.x, origin.x);
            t.transform.b = vec4(axis0.y, axis1.y, axis2.y, origin.y);
            t.transform.c = vec4(axis0.z, axis1.z, axis2.z, origin.z);
        }
        return true;
    }

    // the normal's two angles, each a byte of a full turn in 255 steps
    vec3 unpacknormal(int low, int high)
    {
        const float step = 2 * float(M_PI) / 255;
        float a = low * step, b = high * step;
        return vec3(cosf(b) * sinf(a), -sinf(b) * sinf(a), cosf(a));
    }

    // one surface at offset; its end offset in end
    bool readsurface(const uint8_t *data, int len, int64_t offset, md3::md3meshgroup &g, int64_t &end)
    {
        if(!inside(offset, surfacesize, len)) return false;
        const uint8_t *s = data + offset;
        int verts = readint(s + 80), tris = readint(s + 84), ofstris = readint(s + 88), ofsst = readint(s + 96);
        int ofsxyz = readint(s + 100), ofsend = readint(s + 104);
        if(verts < 0 || verts > maxmeshvertices || tris < 0 || ofsend < surfacesize) return false;
        if(!inside(offset, ofsend, len)) return false;
        // everything the surface holds lies inside it
        if(!inside(ofstris, int64_t(tris) * 12, ofsend) || !inside(ofsst, int64_t(verts) * 8, ofsend) ||
           !inside(ofsxyz, int64_t(g.frames) * verts * 8, ofsend))
            return false;
        end = offset + ofsend;

        vertmodel::vertmesh *m = new vertmodel::vertmesh;
        m->ownergroup = &g;
        g.meshlist.append(m);
        char name[namesize];
        readname(s + 4, name);
        m->meshname = dupstring(name);
        m->vertcount = verts;
        m->tricount = tris;
        m->triangles = new vertmodel::meshtri[tris > 0 ? tris : 1];
        for(int i = 0; i < tris; i++)
            for(int k = 0; k < 3; k++)
            {
                int v = readint(s + ofstris + 12 * i + 4 * k);
                if(v < 0 || v >= verts) return false;
                m->triangles[i].vert[k] = uint16_t(v);
            }
        m->texcoords = new vertmodel::meshtexcoord[verts > 0 ? verts : 1];
        for(int i = 0; i < verts; i++)
        {
            m->texcoords[i].u = readfloat(s + ofsst + 8 * i);
            m->texcoords[i].v = readfloat(s + ofsst + 8 * i + 4);
        }
        int64_t n = int64_t(g.frames) * verts;
        m->frameverts = new vertmodel::framevert[n > 0 ? n : 1];
        for(int64_t i = 0; i < n; i++)
        {
            const uint8_t *v = s + ofsxyz + 8 * i;
            int16_t x, y, z;
            memcpy(&x, v, 2);
            memcpy(&y, v + 2, 2);
            memcpy(&z, v + 4, 2);
            fromlittleendian(&x, 2, 1);
            fromlittleendian(&y, 2, 1);
            fromlittleendian(&z, 2, 1);
            m->frameverts[i].pos = vec3(x, -y, z) * (1.0f / 64);
            m->frameverts[i].normal = unpacknormal(v[6], v[7]);
        }
        return true;
    }
}

bool parsemd3(const uint8_t *data, int len, md3::md3meshgroup &g)
{
    if(len < headersize || memcmp(data, "IDP3", 4) || readint(data + 4) != 15) return false;
    int frames = readint(data + 76), tags = readint(data + 80), surfaces = readint(data + 84);
    int ofstags = readint(data + 96), ofssurfaces = readint(data + 100);
    if(frames < 1 || tags < 0 || surfaces < 0) return false;
    g.frames = frames;
    g.tagsperframe = tags;
    if(!readtags(data, len, ofstags, g))
    {
        g.tagsperframe = 0; // the group owns only what was made
        return false;
    }
    int64_t offset = ofssurfaces;
    for(int i = 0; i < surfaces; i++)
        if(!readsurface(data, len, offset, g, offset)) return false;
    return true;
}

bool md3::md3meshgroup::load(const char *filename)
{
    int len = 0;
    uint8_t *bytes = readmodelfile(filename, len);
    if(!bytes) return false;
    bool ok = parsemd3(bytes, len, *this);
    delete[] bytes;
    if(!ok)
    {
        consoleinfo("md3: corrupted header");
        return false;
    }
    groupname = dupstring(filename);
    return true;
}

// ---------------------------------------------------------------------------
// The model

modelmeshgroup *md3::readmeshgroup(const char *filename, const char *arg)
{
    md3meshgroup *g = new md3meshgroup;
    if(g->load(filename)) return g;
    delete g;
    return nullptr;
}

bool md3::setupdefaultparts() { return adddefaultpart(new part, "tris.md3"); }

bool md3::loadfiles()
{
    if(ready) return true;
    formatfixed(md3modeldir, "packages/models/%s", modelname);
    loadingmd3 = this;
    bool ran = runformatscript("md3.cfg");
    loadingmd3 = nullptr;
    return finishscriptedload(ran);
}

// a carried model widens the box by its largest half extent on each side, but
// never raises it
void md3::extendbounds(int frame, vec3 &centre, vec3 &halfsize, modelattachment &a)
{
    ::model *m = a.model;
    vec3 oc, oh;
    if(frame) m->computebounds(frame, oc, oh);
    else
    {
        if(m->boundhalfsize.iszero()) m->computebounds(0, m->boundcentre, m->boundhalfsize);
        oh = m->boundhalfsize;
    }
    float most = oh.x > oh.y ? (oh.x > oh.z ? oh.x : oh.z) : (oh.y > oh.z ? oh.y : oh.z);
    halfsize.x += 2 * most;
    halfsize.y += 2 * most;
}
