// Craters and colours.  The crater factory draws every cell's craters again
// from the seed and the cell's path of quadrants, so a crater comes out the
// same whichever node is built over it; the colour factory fills the node's
// colour tile from the heights through the planet file's list of colours.
#include <GL/glew.h>
#include <math.h>
#include <stdio.h>
#include "engine/planet/bodyinternal.h"

enum { maxcraters = 21, craterlevels = 50 };

void CSimpleCraterFactory::init(propertymap &props)
{
    seed = factoryint(props, "seed", 0);
    toplevel = factoryint(props, "level.top", 0);
    // the depth table has a level count of entries, a cell at most 21 craters
    bottomlevel = clampfactoryint(props, "level.bottom", factoryint(props, "level.bottom", 0), -0x7FFFFFFF,
                                  craterlevels - 1);
    craterslevel = clampfactoryint(props, "craters.per.level", factoryint(props, "craters.per.level", 0), 0, maxcraters);
    depths[0] = 0;
}

// the cell one level down holding (x, y), its code grown by the quadrant's
static void quadrantstep(float &x, float &y, int &code)
{
    static const int add[4] = {11, 101, 1009, 10007};
    int q = (x >= 0.5f ? 1 : 0) | (y >= 0.5f ? 2 : 0);
    code = int(uint32_t(code) * 100u + uint32_t(add[q]));
    if(x >= 0.5f) x -= 0.5f;
    if(y >= 0.5f) y -= 0.5f;
}

static float unitdraw() { return float(planetrand() / 32767.0); }

// the depth a crater of each level is scaled by, from the planet's radius
static void craterdepths(float radius, float depths[craterlevels])
{
    float a = 0.5f * radius;
    for(int i = 0; i < craterlevels; i++)
    {
        depths[i] = a > 0 ? a / (2 * powf(a, 0.25f)) : 0;
        a *= 0.5f;
    }
}

void CSimpleCraterFactory::heightrange(const planetbody &planet, float &lowest, float &highest) const
{
    if(toplevel > bottomlevel) return;
    float d[craterlevels], sum = 0;
    craterdepths(planet.radius, d);
    for(int level = toplevel < 0 ? 0 : toplevel; level <= bottomlevel; level++) sum += d[level];
    // a crater of radius rho adds 2 rho (g^2 - 1/4)(1 - g): down to -rho / 2 at
    // its middle, up to 0.158 rho on its rim, and rho is at most 1/4; every
    // crater of a cell may overlap the sample
    lowest -= craterslevel * 0.125f * sum;
    highest += craterslevel * 0.25f * 0.158f * sum;
}

void CSimpleCraterFactory::buildnode(terrainnode *node)
{
    if(depths[0] == 0) craterdepths(node->planet->radius, depths);
    // no level to stamp: the heights stay, however deep the top level lies
    if(toplevel > bottomlevel) return;
    for(nodesample &s : nodesamples)
    {
        float h = s.height, x = s.u, y = s.v;
        int code = int(uint32_t(seed) + 16u * s.face);
        for(int i = 0; i < toplevel; i++)
        {
            quadrantstep(x, y, code);
            x *= 2;
            y *= 2;
        }
        for(int level = toplevel < 0 ? 0 : toplevel; level <= bottomlevel; )
        {
            planetsrand(unsigned(code));
            int n = craterslevel;
            for(int i = 0; i < craterslevel; i++) n -= unitdraw() < 0.5f;
            float sum = 0;
            for(int i = 0; i < n; i++)
            {
                float cx = unitdraw() * 0.5f + 0.25f, cy = unitdraw() * 0.5f + 0.25f;
                float rho = unitdraw() * 0.125f + 0.125f;
                float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if(rho * rho > d2)
                {
                    float g = d2 / (rho * rho);
                    sum += 2 * rho * (g * g - 0.25f) * (1 - g);
                }
            }
            h += sum * depths[level];
            quadrantstep(x, y, code);
            if(++level <= bottomlevel)
            {
                x *= 2;
                y *= 2;
            }
        }
        s.height = h;
    }
}

void CSimpleColorMapFactory::init(propertymap &props)
{
    colours.clear();
    for(int n = 1;; n++)
    {
        char key[32];
        snprintf(key, sizeof(key), "color.%d", n);
        const char *v = props.get(key);
        if(!v) break;
        // a component the value leaves out is 0, alpha 255
        int c[4] = {0, 0, 0, 255};
        sscanf(v, "%d, %d, %d, %d", &c[0], &c[1], &c[2], &c[3]);
        colours.push_back({(unsigned char)(c[0] & 0xFF), (unsigned char)(c[1] & 0xFF), (unsigned char)(c[2] & 0xFF),
                           (unsigned char)(c[3] & 0xFF)});
    }
    if(colours.size() < 2)
        logwarning("%scolor.%d is missing: a colour map needs two colours, its tiles stay white", props.prefix,
                   int(colours.size()) + 1);
}

static int channelpart(float k, unsigned char c)
{
    float v = k * c;
    return v < 0 ? 0 : (v > 255 ? 255 : int(v));
}

void CSimpleColorMapFactory::buildnode(terrainnode *node)
{
    nodetile.init(tilesize, tilesize, 1, 3, GL_RGB, GL_UNSIGNED_BYTE);
    unsigned char *px = nodetile.data;
    int n = int(colours.size());
    if(n < 2)
    {
        for(size_t i = 0; i < nodetile.bytes(); i++) px[i] = 255;
        return;
    }
    const planetbody &planet = *node->planet;
    for(int r = 1; r <= tilesize; r++)
        for(int col = 1; col <= tilesize; col++, px += 3)
        {
            float h = nodesamples[r * samplerow + col].height;
            // a flat planet puts the radius in the middle of the list
            float c = planet.maxheight != 0 ? ((h - planet.radius) / planet.maxheight + 1) * 0.5f
                                            : (h > planet.radius ? 1.0f : (h < planet.radius ? 0.0f : 0.5f));
            c = c >= 0.001f ? (c > 0.999f ? 0.999f : c) : 0.001f;
            c *= float(n - 1);
            int k = int(c);
            float f = c - k;
            const planetcolour &lo = colours[k], &hi = colours[k + 1];
            const unsigned char los[3] = {lo.r, lo.g, lo.b}, his[3] = {hi.r, hi.g, hi.b};
            for(int ch = 0; ch < 3; ch++)
            {
                int v = channelpart(f, his[ch]) + channelpart(1 - f, los[ch]);
                px[ch] = (unsigned char)(v > 255 ? 255 : v);
            }
        }
}
