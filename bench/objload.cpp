// Loads a generated static obj model of 20,000 distinct vertices and 40,000
// triangles (a torus of 100 x 200 quads, each vertex its own position,
// texture coordinate and normal) through the obj reader, beside a reference
// pass that only reads the same file and converts every number in it with
// strtod.  Both run in turns in the same process; the medians are printed
// with their ratio.  The faces are written in three forms, "a/a/a", "a/a"
// and "a//a", each timed beside its own reference: references that repeat
// an index must not crowd the vertex-sharing table.
//   bench_objload [rounds, default 15]
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include "engine/models/modelsinternal.h"
#include "benchclock.h"

namespace
{
    enum { rings = 100, segments = 200 };

    struct faceform
    {
        const char *name, *corner; // one corner's printf form, taking its index three times
        bool texcoords, normals;
    };
    const faceform forms[] = {
        {"a/a/a", "%d/%d/%d", true, true},
        {"a/a", "%d/%d", true, false},
        {"a//a", "%d//%d", false, true},
    };

    std::string torusobj(const faceform &form)
    {
        std::string out = "# a torus of distinct vertices\n";
        char buf[160];
        const float turn = 2 * 3.14159265f;
        for(int i = 0; i < rings; i++)
            for(int j = 0; j < segments; j++)
            {
                float a = turn * i / rings, b = turn * j / segments;
                vec3 n(cosf(a) * cosf(b), sinf(a) * cosf(b), sinf(b));
                vec3 p = vec3(cosf(a), sinf(a), 0) * 40 + n * 10;
                snprintf(buf, sizeof(buf), "v %.5f %.5f %.5f\n", p.x, p.y, p.z);
                out += buf;
                if(form.texcoords)
                {
                    snprintf(buf, sizeof(buf), "vt %.5f %.5f\n", float(i) / rings, float(j) / segments);
                    out += buf;
                }
                if(form.normals)
                {
                    snprintf(buf, sizeof(buf), "vn %.5f %.5f %.5f\n", n.x, n.y, n.z);
                    out += buf;
                }
            }
        auto at = [](int i, int j) { return (i % rings) * segments + (j % segments) + 1; };
        for(int i = 0; i < rings; i++)
            for(int j = 0; j < segments; j++)
            {
                const int quad[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                out += "f";
                for(int k : quad)
                {
                    snprintf(buf, sizeof(buf), form.corner, k, k, k);
                    out += " ";
                    out += buf;
                }
                out += "\n";
            }
        return out;
    }

    // the reference: the file's bytes and every number in them through strtod
    double readnumbers(const char *path)
    {
        int len = 0;
        uint8_t *bytes = readmodelfile(path, len);
        if(!bytes) return 0;
        std::string text((const char *)bytes, len);
        delete[] bytes;
        double sum = 0;
        for(const char *c = text.c_str(); *c;)
        {
            if((*c >= '0' && *c <= '9') || *c == '-' || *c == '.')
            {
                char *end;
                sum += strtod(c, &end);
                c = end > c ? end : c + 1;
            }
            else c++;
        }
        return sum;
    }
}

// times one form's load against its reference; false when it does not load as one mesh
static bool benchform(const faceform &form, int rounds)
{
    char path[] = "/tmp/benchobjXXXXXX.obj";
    int fd = mkstemps(path, 4);
    if(fd < 0) return false;
    std::string text = torusobj(form);
    bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if(!written) return false;

    double *loads = new double[rounds], *refs = new double[rounds];
    int verts = 0, tris = 0;
    bool ok = true;
    volatile double sink = 0;
    for(int r = 0; r < rounds && ok; r++)
    {
        double t0 = nowms();
        obj::objmeshgroup *g = new obj::objmeshgroup;
        ok = g->load(path) && g->meshlist.length == 1;
        double t1 = nowms();
        sink += readnumbers(path);
        double t2 = nowms();
        if(ok)
        {
            vertmodel::vertmesh &m = *static_cast<vertmodel::vertmesh *>(g->meshlist[0]);
            verts = m.vertcount;
            tris = m.tricount;
        }
        delete g;
        loads[r] = t1 - t0;
        refs[r] = t2 - t1;
    }
    unlink(path);
    if(ok)
    {
        double load = median(loads, rounds), ref = median(refs, rounds);
        printf("faces as %s: obj of %d vertices, %d triangles, %.1f KiB\n", form.name, verts, tris, text.size() / 1024.0);
        printf("  obj load: %.2f ms (median of %d)\n", load, rounds);
        printf("  read and strtod every number: %.2f ms\n", ref);
        printf("  ratio: %.2f (goal at most 3)\n", load / ref);
    }
    else fprintf(stderr, "the %s obj did not load\n", form.name);
    delete[] loads;
    delete[] refs;
    return ok;
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 15;
    if(rounds < 1) rounds = 1;
    for(const faceform &form : forms)
        if(!benchform(form, rounds)) return 1;
    return 0;
}
