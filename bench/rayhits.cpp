// Ray hits on a map model: a generated 5,000-triangle model (a hilly field of
// 50 x 50 squares) stands as a map-model entity turned by 30 degrees; random
// rays from around it go through modelrayhit (its bounding interval
// hierarchy), and beside them, in turns in the same run, through a loop over
// every triangle with the same intersection test keeping the nearest hit.
// Both must agree on hit or miss for every ray; the tree stops at the first
// hit it finds, so its distance differs only where a ray crosses the field
// more than once.  Medians of five rounds.
//   bench_rayhits [rays, default 20000]
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>
#include "benchclock.h"
#include "engine/core/script.h"
#include "engine/models/modelsinternal.h"
#include "engine/physics/physics.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "tests/models/meshmodel.h"

namespace
{
    enum { cells = 50 };
    const float side = 100;

    float heightat(float x, float y) { return 5 * sinf(x * 0.2f) * cosf(y * 0.15f) + 3 * sinf((x + y) * 0.31f); }

    // a hilly field of cells x cells squares, two triangles each
    meshmodel *makefield(const char *name)
    {
        std::vector<vec3> corners;
        std::vector<uint16_t> tris;
        for(int y = 0; y <= cells; y++)
            for(int x = 0; x <= cells; x++)
            {
                float fx = x * side / cells - side / 2, fy = y * side / cells - side / 2;
                corners.push_back(vec3(fx, fy, heightat(fx, fy)));
            }
        for(int y = 0; y < cells; y++)
            for(int x = 0; x < cells; x++)
            {
                int a = y * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
                for(int v : { a, b, d, a, d, c }) tris.push_back(uint16_t(v));
            }
        meshmodel *m = new meshmodel(name);
        m->addmesh(corners, tris);
        return m;
    }

    float frand(float lo, float hi) { return lo + (hi - lo) * float(rand()) / float(RAND_MAX); }

    struct ray
    {
        vec3 o, d;
    };

    // the nearest hit over every triangle, the ray moved into model space as modelrayhit does
    bool bruteforce(const bih &tree, const mapentity &e, const ray &r, float &dist)
    {
        vec3 lo = r.o - e.entpos, lray = r.d;
        float turn = float(-180 - snapyaw(e.entattrs[0])) * 0.017453292f;
        lo.rotatez(turn);
        lray.rotatez(turn);
        lray.makeunit();
        bool hit = false;
        for(int i = 0; i < tree.tricount; i++)
        {
            float d;
            if(tree.triangleintersect(tree.tris[i], lo, lray, 1e16f, 0, d) && (!hit || d < dist))
            {
                dist = d;
                hit = true;
            }
        }
        return hit;
    }
}

int main(int argc, char **argv)
{
    int count = argc > 1 ? atoi(argv[1]) : 20000;
    meshmodel *m = asmapmodelslot(makefield("benchfield"));
    mapentity e;
    e.entkind = entmapmodel;
    e.entpos = vec3(500, 500, 500);
    e.entattrs[0] = 30;
    e.entattrs[1] = 0;
    bih *tree = m->collisiontree();
    printf("model: %d triangles, %d nodes\n", tree->tricount, tree->nodecount);

    srand(7);
    std::vector<ray> rays(count);
    for(ray &r : rays)
    {
        r.o = e.entpos + vec3(frand(-80, 80), frand(-80, 80), frand(-20, 40));
        vec3 target = e.entpos + vec3(frand(-60, 60), frand(-60, 60), frand(-8, 8));
        r.d = target - r.o;
        r.d.makeunit();
    }

    std::vector<char> treehit(count), brutehit(count);
    std::vector<float> treedist(count), brutedist(count);
    double treems[5], brutems[5];
    const int treerepeats = 20;
    for(int round = 0; round < 5; round++)
    {
        double start = nowms();
        for(int k = 0; k < treerepeats; k++)
            for(int i = 0; i < count; i++) treehit[i] = modelrayhit(e, rays[i].o, rays[i].d, 0, 0, treedist[i]);
        treems[round] = (nowms() - start) / treerepeats;
        start = nowms();
        for(int i = 0; i < count; i++) brutehit[i] = bruteforce(*tree, e, rays[i], brutedist[i]);
        brutems[round] = nowms() - start;
    }
    int hits = 0, disagree = 0, farther = 0;
    for(int i = 0; i < count; i++)
    {
        if(treehit[i]) hits++;
        if(treehit[i] != brutehit[i]) disagree++;
        else if(treehit[i] && fabsf(treedist[i] - brutedist[i]) > 1e-3f) farther++;
    }
    double t = median(treems, 5), b = median(brutems, 5);
    printf("%d rays, %d hits: modelrayhit %.3f us a ray, every triangle %.3f us a ray, %.1fx faster\n", count, hits,
           t * 1000 / count, b * 1000 / count, b / t);
    printf("hit or miss differ for %d rays; the first hit found is not the nearest for %d\n", disagree, farther);
    return disagree ? 1 : 0;
}
