// obj models: static Wavefront text files.  Only groups, positions, texture
// coordinates, normals and faces are read; each run of faces after a group
// line is a mesh whose vertices are the distinct position/texture/normal
// references it uses, and polygons become fans.  Files are outside input:
// numbers are range-checked (an index that does not fit is absent), and a
// mesh that 16-bit indices cannot reach refuses the file.
#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"

obj *loadingobj = nullptr;
fixedstring objmodeldir = "";

typedef vertmodel::vertmesh vertmesh;

namespace
{
    // one reference of a face line: list positions, -1 absent
    struct objref
    {
        int p, t, n;
    };
    // Mixed, not xor'd: the common forms "a/a", "a//a" and "a/a/a" repeat an
    // index, and equal indices would cancel into one bucket.
    inline unsigned int hashkey(const objref &k)
    {
        unsigned int h = unsigned(k.p) * 0x9E3779B1u;
        h = (h ^ (h >> 15)) + unsigned(k.t) * 0x85EBCA77u;
        h = (h ^ (h >> 13)) + unsigned(k.n) * 0xC2B2AE3Du;
        return h ^ (h >> 16);
    }
    inline bool keysequal(const objref &a, const objref &b) { return a.p == b.p && a.t == b.t && a.n == b.n; }

    enum { linesize = 512 };

    bool blank(char c) { return isspace((unsigned char)c) != 0; }
    const char *skipletters(const char *c)
    {
        while(isalpha((unsigned char)*c)) c++;
        return c;
    }
    const char *skipblanks(const char *c)
    {
        while(blank(*c)) c++;
        return c;
    }

    // A decimal integer with an optional sign; false when there are no digits
    // or it does not fit an int (the digits are consumed either way).
    bool parseindex(const char *&c, int &value)
    {
        bool negative = *c == '-';
        if(*c == '-' || *c == '+') c++;
        long long v = 0;
        bool digits = false, fits = true;
        for(; isdigit((unsigned char)*c); c++)
        {
            digits = true;
            if(fits) v = v * 10 + (*c - '0');
            if(v > 2147483647LL) fits = false;
        }
        if(!digits || !fits) return false;
        value = int(negative ? -v : v);
        return true;
    }

    // the element an index names in a list of n, from 1, or back from the end
    int resolve(bool present, int index, int n)
    {
        if(!present) return -1;
        if(index > 0) return index <= n ? index - 1 : -1;
        if(index < 0) return index >= -n ? n + index : -1;
        return -1;
    }

    struct objreader
    {
        obj::objmeshgroup &group;
        const char *filename;
        dynarray<vec3> positions, texcoords, normals;
        fixedstring groupname = "";
        vertmesh *mesh = nullptr;
        hashmap<objref, int> seen;
        dynarray<vertmodel::framevert> verts;
        dynarray<vertmodel::meshtexcoord> tcs;
        dynarray<vertmodel::meshtri> tris;

        objreader(obj::objmeshgroup &g, const char *name) : group(g), filename(name), seen(1024) {}

        // up to three numbers after the keyword; missing ones (and ones beyond any float) are 0
        static vec3 parsevector(const char *c)
        {
            c = skipletters(c);
            vec3 v(0, 0, 0);
            for(int k = 0; k < 3; k++)
            {
                char *end;
                double d = strtod(c, &end);
                if(end == c) break;
                c = end;
                v[k] = isfinite(float(d)) ? float(d) : 0;
            }
            return v;
        }

        void startmesh()
        {
            mesh = new vertmesh;
            mesh->ownergroup = &group;
            if(groupname[0]) mesh->meshname = dupstring(groupname);
            group.meshlist.append(mesh);
            seen.clear();
            verts.shrink(0);
            tcs.shrink(0);
            tris.shrink(0);
        }

        void finishmesh()
        {
            if(!mesh) return;
            mesh->vertcount = verts.length;
            mesh->tricount = tris.length;
            mesh->frameverts = new vertmodel::framevert[verts.length > 0 ? verts.length : 1];
            mesh->texcoords = new vertmodel::meshtexcoord[tcs.length > 0 ? tcs.length : 1];
            mesh->triangles = new vertmodel::meshtri[tris.length > 0 ? tris.length : 1];
            for(int i = 0; i < verts.length; i++)
            {
                mesh->frameverts[i] = verts[i];
                mesh->texcoords[i] = tcs[i];
            }
            for(int i = 0; i < tris.length; i++) mesh->triangles[i] = tris[i];
            mesh = nullptr;
        }

        void groupline(const char *c)
        {
            c = skipblanks(skipletters(c));
            copyfixed(groupname, c);
            for(int n = int(strlen(groupname)); n > 0 && blank(groupname[n - 1]); n--) groupname[n - 1] = '\0';
            finishmesh();
        }

        // the mesh vertex of a reference, made on first use; -1 past what 16 bits reach
        int vertexof(const objref &r)
        {
            if(int *known = seen.lookup(r)) return *known;
            if(verts.length >= maxmeshvertices) return -1;
            int v = verts.length;
            *seen.lookup(r, true) = v;
            vertmodel::framevert &f = verts.appendnew();
            f.pos = r.p >= 0 ? positions[r.p] : vec3(0, 0, 0);
            f.normal = r.n >= 0 ? normals[r.n] : vec3(0, 0, 0);
            vertmodel::meshtexcoord &t = tcs.appendnew();
            t.u = r.t >= 0 ? texcoords[r.t].x : 0;
            t.v = r.t >= 0 ? texcoords[r.t].y : 0;
            return v;
        }

        // false when the mesh grows past what 16-bit indices reach
        bool faceline(const char *c)
        {
            if(!mesh) startmesh();
            c = skipletters(c);
            int first = -1, previous = -1;
            for(;;)
            {
                c = skipblanks(c);
                // anything but a number ends the references (a comment, say)
                if(!isdigit((unsigned char)*c) && *c != '-' && *c != '+') break;
                int index = 0;
                objref r = { -1, -1, -1 };
                bool present = parseindex(c, index);
                r.p = resolve(present, index, positions.length);
                if(*c == '/')
                {
                    c++;
                    if(*c != '/')
                    {
                        present = parseindex(c, index);
                        r.t = resolve(present, index, texcoords.length);
                    }
                    if(*c == '/')
                    {
                        c++;
                        present = parseindex(c, index);
                        r.n = resolve(present, index, normals.length);
                        if(*c == '/') c++;
                    }
                }
                while(*c && !blank(*c)) c++; // the rest of a token that is not ours
                int v = vertexof(r);
                if(v < 0) return false;
                if(first < 0) first = v;
                else if(previous < 0) previous = v;
                else
                {
                    vertmodel::meshtri &t = tris.appendnew();
                    t.vert[0] = uint16_t(first);
                    t.vert[1] = uint16_t(previous);
                    t.vert[2] = uint16_t(v);
                    previous = v;
                }
            }
            return true;
        }

        bool line(const char *c)
        {
            c = skipblanks(c);
            switch(*c)
            {
                case 'g': groupline(c + 1); break;
                case 'v':
                    if(blank(c[1])) positions.append(parsevector(c));
                    else if(c[1] == 't') texcoords.append(parsevector(c));
                    else if(c[1] == 'n') normals.append(parsevector(c));
                    break;
                case 'f': return faceline(c);
            }
            return true;
        }
    };
}

bool parseobj(const char *text, int len, obj::objmeshgroup &g, const char *filename)
{
    g.frames = 1;
    objreader r(g, filename);
    char buf[linesize];
    // a line at a time as a 512-byte buffer takes it: a longer one goes on as the next
    for(int at = 0; at < len;)
    {
        int n = 0;
        while(n < linesize - 1 && at < len)
        {
            char c = text[at++];
            buf[n++] = c;
            if(c == '\n') break;
        }
        buf[n] = '\0';
        if(!r.line(buf))
        {
            consoleprint(lineerror, "obj: a mesh of %s has more than %d vertices", filename, int(maxmeshvertices));
            r.finishmesh();
            return false;
        }
    }
    r.finishmesh();
    return true;
}

static bool objfilename(const char *name)
{
    size_t n = strlen(name);
    return n >= 4 && !strcasecmp(name + n - 4, ".obj");
}

bool obj::objmeshgroup::load(const char *filename)
{
    if(!objfilename(filename)) return false;
    int len = 0;
    uint8_t *bytes = readmodelfile(filename, len);
    if(!bytes) return false;
    bool ok = parseobj((const char *)bytes, len, *this, filename);
    delete[] bytes;
    if(!ok) return false;
    groupname = dupstring(filename);
    return true;
}

// ---------------------------------------------------------------------------
// The model

modelmeshgroup *obj::readmeshgroup(const char *filename, const char *arg)
{
    objmeshgroup *g = new objmeshgroup;
    if(g->load(filename)) return g;
    delete g;
    return nullptr;
}

bool obj::setupdefaultparts() { return adddefaultpart(new part, "tris.obj"); }

bool obj::loadfiles()
{
    if(ready) return true;
    formatfixed(objmodeldir, "packages/models/%s", modelname);
    loadingobj = this;
    bool ran = runformatscript("obj.cfg");
    loadingobj = nullptr;
    return finishscriptedload(ran);
}
