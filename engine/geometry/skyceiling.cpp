// The sky rays of a bake.  Above the highest geometry of the columns a sky ray
// still crosses nothing can stop it: a ray that starts there is open without a
// walk, and one that starts lower is walked only until it is there.  The map of
// column tops (with coarser maps of maxima over it) is made when a bake starts
// and dropped when it ends; every answer is the one the full walk gives.
#include <math.h>
#include <algorithm>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/physics/physics.h"

// at most 256 x 256 columns; the levels above halve the side down to 1
enum { ceilingsidebits = 8, ceilingroom = (1 << (2 * ceilingsidebits)) * 4 / 3 + 1 };
static int ceilingtops[ceilingroom];
static int ceilinglevelstart[ceilingsidebits + 1];
static int ceilingcellbits = 0, ceilinglevels = 0;
static bool ceilingbuilt = false;

static int ceilingside(int level) { return (worldspan >> ceilingcellbits) >> level; }

static void raisecolumns(int x, int y, int size, int top)
{
    int side = ceilingside(0), b = ceilingcellbits;
    int x0 = x >> b, y0 = y >> b, x1 = std::min(side - 1, (x + size - 1) >> b), y1 = std::min(side - 1, (y + size - 1) >> b);
    for(int cy = y0; cy <= y1; cy++)
        for(int cx = x0; cx <= x1; cx++)
        {
            int &t = ceilingtops[cy * side + cx];
            t = std::max(t, top);
        }
}

// every leaf with geometry, and every node with entity lists (a ray meets the
// models of the nodes it passes), raises the columns under it to its top
static void raisecubes(const cube *c, int x, int y, int z, int size)
{
    for(int i = 0; i < 8; i++)
    {
        ivec3 o = childorigin(ivec3(x, y, z), i, size);
        if(c[i].extinfo && c[i].extinfo->entlists) raisecolumns(o.x, o.y, size, o.z + size);
        if(c[i].subcubes) raisecubes(c[i].subcubes, o.x, o.y, o.z, size >> 1);
        else if(!c[i].isempty()) raisecolumns(o.x, o.y, size, o.z + size);
    }
}

void buildskyceiling()
{
    ceilingcellbits = std::max(4, worldbits - int(ceilingsidebits));
    ceilinglevels = 0;
    int start = 0;
    for(int side = ceilingside(0); side >= 1; side >>= 1)
    {
        ceilinglevelstart[ceilinglevels++] = start;
        start += side * side;
    }
    std::fill(ceilingtops, ceilingtops + start, 0);
    raisecubes(octroot, 0, 0, 0, worldspan >> 1);
    for(int l = 1; l < ceilinglevels; l++)
    {
        int side = ceilingside(l);
        const int *below = ceilingtops + ceilinglevelstart[l - 1];
        int *level = ceilingtops + ceilinglevelstart[l];
        for(int cy = 0; cy < side; cy++)
            for(int cx = 0; cx < side; cx++)
            {
                const int *b = below + 2 * cy * 2 * side + 2 * cx;
                level[cy * side + cx] = std::max(std::max(b[0], b[1]), std::max(b[2 * side], b[2 * side + 1]));
            }
    }
    ceilingbuilt = true;
}

void freeskyceiling() { ceilingbuilt = false; }

// the highest top over the columns of a box of world units, each end within the world
static int highesttop(int x0, int y0, int x1, int y1)
{
    int b = ceilingcellbits, cx0 = x0 >> b, cy0 = y0 >> b, cx1 = x1 >> b, cy1 = y1 >> b, l = 0;
    while((cx1 >> l) - (cx0 >> l) > 1 || (cy1 >> l) - (cy0 >> l) > 1) l++;
    const int *level = ceilingtops + ceilinglevelstart[l];
    int side = ceilingside(l), top = 0;
    for(int cy = cy0 >> l; cy <= cy1 >> l; cy++)
        for(int cx = cx0 >> l; cx <= cx1 >> l; cx++) top = std::max(top, level[cy * side + cx]);
    return top;
}

static int worldunit(float v) { return int(std::max(0.0f, std::min(float(worldspan - 1), floorf(v)))); }

bool skyrayopen(const vec3 &o, const vec3 &d, int mode, const mapentity *skip)
{
    float span = float(worldspan);
    bool inside = o.x >= 0 && o.x < span && o.y >= 0 && o.y < span && o.z >= 0 && o.z < span;
    if(ceilingbuilt && inside && d.z > 0)
    {
        // how far a walked point may stray from the line: a bound on the
        // rounding of its sums over the most steps a ray takes in the world
        float stray = 2 + 1e-5f * span * span;
        vec3 end = o + d * ((span - o.z) / d.z);
        int top = highesttop(worldunit(std::min(o.x, end.x) - stray), worldunit(std::min(o.y, end.y) - stray),
                             worldunit(std::max(o.x, end.x) + stray), worldunit(std::max(o.y, end.y) + stray));
        // a walk's heights never fall, so from here on it meets only empty cubes
        if(int(o.z) >= top) return true;
        float clear = float(top) + 1 + stray;
        if(clear < span)
        {
            float reach = (clear - o.z) / d.z;
            return shadowraycast(o, d, reach, mode, skip) >= reach;
        }
    }
    return shadowraycast(o, d, 1e16f, mode, skip) > 1e15f;
}
