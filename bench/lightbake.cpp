// Lightmap baking on a generated map (a floor of blocks and pillars under a
// roof with an opening to a bright sky, ten lights of which three are spots,
// about 5,000 faces) at qualities -2, 1 and 3, beside a naive sampler
// measured in the same run: every lumel of every baked face at the bake's
// sample count, every light of the map tested at every sample with the same
// shadow rays (cosine, spot cone, the quality's shadows and ray modes), every
// sky ray cast through the plain walk, nothing skipped or cached.
//   bench_lightbake [-r rounds] [-w out.ogz]   (writes the generated map when asked)
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/physics/physics.h"
#include "engine/core/core.h"
#include "util/files.h"
#include "bench/benchclock.h"

static const int ground = 512, roof = 640;

static mapentity *addlight(const vec3 &pos, int radius, int r, int g, int b)
{
    mapentity *e = new mapentity;
    e->entkind = entlight;
    e->entpos = pos;
    e->entattrs[0] = int16_t(radius);
    e->entattrs[1] = int16_t(r);
    e->entattrs[2] = int16_t(g);
    e->entattrs[3] = int16_t(b);
    mapentities().append(e);
    return e;
}

static void addspot(mapentity *light, const vec3 &target, int angle)
{
    mapentity *s = new mapentity;
    s->entkind = entspotlight;
    s->entpos = target;
    s->entattrs[0] = int16_t(angle);
    mapentities().append(s);
    light->entattached = s;
}

static void buildmap()
{
    createemptymap(10, true, "");
    randomseed(7);
    // blocks and pillars of random height on a 32-unit grid
    for(int y = 224; y < 800; y += 32)
        for(int x = 224; x < 800; x += 32)
        {
            int h = 16 * (1 + randomnumber() % 4);
            for(int z = ground; z < ground + h; z += 16) findcubeat(x, y, z, 16).setshape(cubesolidword);
        }
    // a roof over the middle with an opening to the sky
    for(int y = 192; y < 832; y += 32)
        for(int x = 192; x < 832; x += 32)
            if(x < 448 || x >= 576 || y < 448 || y >= 576) findcubeat(x, y, roof, 32).setshape(cubesolidword);
    validatecubes(octroot, worldspan / 2);
    for(int i = 0; i < 7; i++) addlight(vec3(300 + 60 * i, 300 + 55 * i, roof - 40), 128, 255, 220 - 20 * i, 180 + 10 * i);
    for(int i = 0; i < 3; i++)
        addspot(addlight(vec3(320 + 150 * i, 700, roof - 20), 192, 200, 200, 255), vec3(320 + 150 * i, 620, ground), 30);
    curmapheader.skylight[0] = 80;
    curmapheader.skylight[1] = 88;
    curmapheader.skylight[2] = 104;
}

static int facecount(cube *c, int x, int y, int z, int size)
{
    int n = 0;
    for(int i = 0; i < 8; i++)
    {
        ivec3 o = childorigin(ivec3(x, y, z), i, size);
        if(c[i].subcubes) n += facecount(c[i].subcubes, o.x, o.y, o.z, size >> 1);
        else if(!c[i].isempty())
        {
            uint16_t fixed[8][3];
            bool visible[6];
            visiblefacecorners(c[i], o.x, o.y, o.z, size, fixed, visible);
            for(bool v : visible) n += v;
        }
    }
    return n;
}

// FNV-1a over the pages and every face's lightmap record and normals, so that
// two builds can be shown to bake the same bytes
static void hashbytes(uint64_t &h, const void *data, size_t n)
{
    const uint8_t *b = (const uint8_t *)data;
    for(size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
}

static void hashcubes(uint64_t &h, const cube *c)
{
    for(int i = 0; i < 8; i++)
    {
        if(c[i].subcubes) hashcubes(h, c[i].subcubes);
        const cubeextension *e = c[i].extinfo;
        if(e && e->lightsurfs) hashbytes(h, e->lightsurfs, 6 * sizeof(lightsurface));
        if(e && e->facenormals) hashbytes(h, e->facenormals, 6 * 12);
    }
}

static uint64_t bakehash()
{
    uint64_t h = 14695981039346656037ull;
    for(const lmpage *p : lmpages)
    {
        hashbytes(h, &p->lmkind, sizeof(p->lmkind));
        hashbytes(h, p->lmdata, size_t(lmpagesize) * lmpagesize * 3);
    }
    hashcubes(h, octroot);
    return h;
}

static double bake(int quality)
{
    setlightquality(quality);
    freelightmaps();
    clearallsurfaces(octroot);
    double start = nowms();
    buildnormals();
    bakeworld();
    clearnormalhash();
    return nowms() - start;
}

// the naive sampler over one flat face lying on the corners, at w x h lumels
static long naiveface(const vec3 c[4], const vec3 &n, int w, int h, int samples)
{
    static const float offsets[8][2] = {{0, 0}, {-0.5f, -0.5f}, {0, -0.5f}, {-0.5f, 0}, {0.3f, -0.6f}, {0.6f, 0.3f}, {-0.3f, 0.6f}, {-0.6f, -0.3f}};
    dynarray<mapentity *> &ents = mapentities();
    vec3 u = (c[1] - c[0]) / float(w - 1), v = (c[3] - c[0]) / float(h - 1);
    int mode = lightmodelshadows >= 2 ? raymapmodelsalpha : lightmodelshadows == 1 ? raymapmodels : raygeometry;
    long rays = 0;
    uint8_t sky[3];
    for(int r = 0; r <= h; r++)
        for(int col = 0; col <= w; col++)
            for(int s = 0; s < samples; s++)
            {
                vec3 p = c[0] + u * (col + offsets[s][0]) + v * (r + offsets[s][1]);
                for(mapentity *l : ents)
                {
                    if(l->entkind != entlight) continue;
                    vec3 d = p - l->entpos;
                    float dist = d.length(), f;
                    if(dist <= 0 || (l->entattrs[0] && dist >= l->entattrs[0])) continue;
                    d /= dist;
                    // the bake's own light rules: the cosine, the spot cone, shadows by quality
                    if(-d.dot(n) <= 0 || !lightfalloff(*l, d, dist, f) || !lightshadows) continue;
                    shadowraycast(l->entpos, d, dist - 0.25f, mode, nullptr);
                    rays++;
                }
                if(s == 0 && r < h && col < w)
                {
                    skylightat(p, n, 0.25f, sky, lightmodelshadows, nullptr);
                    rays += 17;
                }
            }
    return rays;
}

static double naive(int quality, long &rays)
{
    setlightquality(quality);
    int samples = lightaalevel == 3 ? 8 : samplesperpoint();
    rays = 0;
    double start = nowms();
    // every visible face of every leaf as a flat face, sized like the bake
    struct walker
    {
        int samples;
        long &rays;
        void walk(cube *c, int x, int y, int z, int size)
        {
            for(int i = 0; i < 8; i++)
            {
                ivec3 o = childorigin(ivec3(x, y, z), i, size);
                if(c[i].subcubes) { walk(c[i].subcubes, o.x, o.y, o.z, size >> 1); continue; }
                if(c[i].isempty()) continue;
                uint16_t fixed[8][3];
                bool visible[6];
                visiblefacecorners(c[i], o.x, o.y, o.z, size, fixed, visible);
                vec3 base(ivec3(o.x & ~(maxleafsize - 1), o.y & ~(maxleafsize - 1), o.z & ~(maxleafsize - 1)));
                for(int f = 0; f < 6; f++)
                {
                    if(!visible[f] || !c[i].facetex[f]) continue;
                    vec3 pos[8], corners[4];
                    for(int k = 0; k < 8; k++) pos[k] = vec3(fixed[k][0], fixed[k][1], fixed[k][2]) * 0.125f + base;
                    plane pl[2];
                    if(!faceplanes(c[i], f, pos, pl)) continue;
                    for(int k = 0; k < 4; k++) corners[k] = pos[triangulationcorner(c[i], f, k)];
                    const vec3 &n = pl[0].normal;
                    float width = (corners[1] - corners[0]).length(), height = (corners[3] - corners[0]).length();
                    int w, h, r;
                    lightmapsize(width, height, 0, false, lumeldensity(int(fminf(width, height))), w, h, r);
                    rays += naiveface(corners, n, w, h, samples);
                }
            }
        }
    } wk{samples, rays};
    wk.walk(octroot, 0, 0, 0, worldspan >> 1);
    return nowms() - start;
}

int main(int argc, char **argv)
{
    int rounds = 3;
    const char *out = nullptr;
    for(int i = 1; i < argc; i++)
    {
        if(!strcmp(argv[i], "-r") && i + 1 < argc) rounds = atoi(argv[++i]);
        else if(!strcmp(argv[i], "-w") && i + 1 < argc) out = argv[++i];
    }
    if(rounds < 1 || rounds > 20) rounds = 3;
    buildmap();
    if(out && !writemapfile(out, false)) fprintf(stderr, "could not write %s\n", out);
    printf("generated map: %d visible faces, %d lights\n", facecount(octroot, 0, 0, 0, worldspan >> 1), mapentities().length);
    for(int q : {-2, 1, 3})
    {
        double b[20], n[20];
        long rays = 0;
        for(int r = 0; r < rounds; r++)
        {
            b[r] = bake(q);
            n[r] = naive(q, rays);
        }
        long lumels = 0;
        for(const lmpage *p : lmpages) lumels += p->lmlumels;
        double bm = median(b, rounds), nm = median(n, rounds);
        printf("quality %2d: bake %.3f s (%d pages, %ld lumels, hash %016llx), naive %.3f s (%ld rays), ratio %.2f\n", q,
               bm / 1000, lmpages.length, lumels, (unsigned long long)bakehash(), nm / 1000, rays, bm / nm);
    }
    return 0;
}
