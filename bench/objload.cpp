// Loads a generated static obj model of 20,000 distinct vertices and 40,000
// triangles (a torus of 100 x 200 quads, each vertex its own position,
// texture coordinate and normal) through the obj reader, beside a reference
// pass that only reads the same file and converts every number in it with
// strtod.  Both run in turns in the same process; the medians are printed
// with their ratio.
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

    std::string torusobj()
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
                snprintf(buf, sizeof(buf), "v %.5f %.5f %.5f\nvt %.5f %.5f\nvn %.5f %.5f %.5f\n", p.x, p.y, p.z,
                         float(i) / rings, float(j) / segments, n.x, n.y, n.z);
                out += buf;
            }
        auto at = [](int i, int j) { return (i % rings) * segments + (j % segments) + 1; };
        for(int i = 0; i < rings; i++)
            for(int j = 0; j < segments; j++)
            {
                int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                snprintf(buf, sizeof(buf), "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
                out += buf;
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

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 15;
    if(rounds < 1) rounds = 1;
    char path[] = "/tmp/benchobjXXXXXX.obj";
    int fd = mkstemps(path, 4);
    if(fd < 0) return 1;
    std::string text = torusobj();
    bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if(!written) return 1;

    double *loads = new double[rounds], *refs = new double[rounds];
    int verts = 0, tris = 0;
    volatile double sink = 0;
    for(int r = 0; r < rounds; r++)
    {
        double t0 = nowms();
        obj::objmeshgroup *g = new obj::objmeshgroup;
        bool ok = g->load(path);
        double t1 = nowms();
        sink += readnumbers(path);
        double t2 = nowms();
        if(!ok || g->meshlist.length != 1)
        {
            fprintf(stderr, "the obj did not load\n");
            return 1;
        }
        vertmodel::vertmesh &m = *static_cast<vertmodel::vertmesh *>(g->meshlist[0]);
        verts = m.vertcount;
        tris = m.tricount;
        delete g;
        loads[r] = t1 - t0;
        refs[r] = t2 - t1;
    }
    unlink(path);
    double load = median(loads, rounds), ref = median(refs, rounds);
    printf("obj of %d vertices, %d triangles, %.1f KiB\n", verts, tris, text.size() / 1024.0);
    printf("obj load: %.2f ms (median of %d)\n", load, rounds);
    printf("read and strtod every number: %.2f ms\n", ref);
    printf("ratio: %.2f (goal at most 3)\n", load / ref);
    delete[] loads;
    delete[] refs;
    return 0;
}
