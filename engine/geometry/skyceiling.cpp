// The sky rays of a bake.  Above the highest geometry of the columns a sky ray
// can still cross nothing can stop it: from a point there every sky ray is
// open without a walk, and from a lower one a ray is walked only until it is
// that high.  A ray whose line runs deep through a run of solid cubes over
// whole columns is sure to stop in it and is not walked at all.  The maps of
// column tops (with coarser maps of maxima over them) and of solid runs are
// made when a bake starts and dropped when it ends; every answer is the one
// the walks would give.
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

// the solid runs of the columns: heights [lo, hi) over which a whole column is
// inside solid leaves (of leaves at least a column wide), by column and height
struct solidrun
{
    int column, lo, hi;
};
static dynarray<solidrun> solidruns;
static dynarray<int> solidrunstart; // each column's first run; one more entry at the end
// the columns' answers for the heights last asked (neighbouring points ask the same)
static dynarray<int> columnasked;
static dynarray<bool> columnanswer;
static int askedz0 = -1, askedz1 = -1, askedround = 0;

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

static void addsolidruns(const ivec3 &o, int size)
{
    int side = ceilingside(0), b = ceilingcellbits;
    for(int cy = o.y >> b; cy <= (o.y + size - 1) >> b; cy++)
        for(int cx = o.x >> b; cx <= (o.x + size - 1) >> b; cx++) solidruns.append({cy * side + cx, o.z, o.z + size});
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
        else if(!c[i].isempty())
        {
            raisecolumns(o.x, o.y, size, o.z + size);
            if(c[i].issolid() && size >= (1 << ceilingcellbits)) addsolidruns(o, size);
        }
    }
}

// the runs sorted, touching ones joined, and the start of each column's
static void joinsolidruns(int columns)
{
    std::sort(solidruns.begin(), solidruns.end(), [](const solidrun &a, const solidrun &b) {
        return a.column != b.column ? a.column < b.column : a.lo < b.lo;
    });
    int n = 0;
    for(const solidrun &r : solidruns)
    {
        if(n && solidruns[n - 1].column == r.column && r.lo <= solidruns[n - 1].hi)
            solidruns[n - 1].hi = std::max(solidruns[n - 1].hi, r.hi);
        else solidruns[n++] = r;
    }
    solidruns.shrink(n);
    solidrunstart.shrink(0);
    int at = 0;
    for(int c = 0; c <= columns; c++)
    {
        while(at < n && solidruns[at].column < c) at++;
        solidrunstart.append(at);
    }
    columnasked.shrink(0);
    columnanswer.shrink(0);
    for(int c = 0; c < columns; c++)
    {
        columnasked.append(0);
        columnanswer.append(false);
    }
    askedz0 = askedz1 = -1;
    askedround = 0;
}

void buildskyceiling()
{
    ceilingcellbits = std::min(worldbits, std::max(4, worldbits - int(ceilingsidebits)));
    ceilinglevels = 0;
    int start = 0;
    for(int side = ceilingside(0); side >= 1; side >>= 1)
    {
        ceilinglevelstart[ceilinglevels++] = start;
        start += side * side;
    }
    std::fill(ceilingtops, ceilingtops + start, 0);
    solidruns.shrink(0);
    raisecubes(octroot, 0, 0, 0, worldspan >> 1);
    joinsolidruns(ceilingside(0) * ceilingside(0));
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

void freeskyceiling()
{
    ceilingbuilt = false;
    solidruns.shrink(0);
    solidrunstart.shrink(0);
}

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

// how far a walked point may stray sideways from its line: a bound on the
// rounding of its sums over the most steps a ray takes in the world
static float worldstray() { return 2 + 1e-5f * float(worldspan) * float(worldspan); }

// the answer for walks upward from height z under the highest top of their columns
static int ceilinganswer(float z, int top, float &height)
{
    // the heights of a walk upward never fall, so from a start at or above
    // every top it meets only empty cubes until it leaves the world
    if(int(z) >= top) return 1;
    // a walk that got this high, strays included, is there too; and no cube
    // below can stop it further on, a hit lying inside its cube
    height = float(top) + 1 + worldstray();
    return height < float(worldspan) ? 0 : -1;
}

static bool inworld(const vec3 &p, float edge)
{
    float span = float(worldspan);
    return p.x >= edge && p.x < span - edge && p.y >= edge && p.y < span - edge && p.z >= 0 && p.z < span - edge;
}

int skyceilingat(const vec3 &p, float offset, const skyfan &fan, float &height)
{
    if(!ceilingbuilt || !inworld(p, offset + 1)) return -1;
    float reach = fan.spread * (float(worldspan) - p.z) + offset + worldstray();
    return ceilinganswer(p.z, highesttop(worldunit(p.x - reach), worldunit(p.y - reach), worldunit(p.x + reach), worldunit(p.y + reach)),
                         height);
}

int skyceilingalong(const vec3 &o, const vec3 &d, float &height)
{
    if(!ceilingbuilt || d.z <= 0 || !inworld(o, 0)) return -1;
    // the columns from o to where the ray leaves through the top
    float stray = worldstray(), t = (float(worldspan) - o.z) / d.z, x = o.x + d.x * t, y = o.y + d.y * t;
    int top = highesttop(worldunit(std::min(o.x, x) - stray), worldunit(std::min(o.y, y) - stray), worldunit(std::max(o.x, x) + stray),
                         worldunit(std::max(o.y, y) + stray));
    return ceilinganswer(o.z, top, height);
}

// whether a column is solid over every unit height from z0 to z1

static bool columnsolid(int column, int z0, int z1)
{
    if(z0 != askedz0 || z1 != askedz1)
    {
        askedz0 = z0;
        askedz1 = z1;
        askedround++;
    }
    if(columnasked[column] == askedround) return columnanswer[column];
    bool solid = false;
    for(int i = solidrunstart[column]; i < solidrunstart[column + 1] && solidruns[i].lo <= z0; i++)
        if(solidruns[i].hi > z1) solid = true;
    columnasked[column] = askedround;
    columnanswer[column] = solid;
    return solid;
}

// the lowest run over the whole column of p that starts above it; a point on
// the world's far faces stands in the last column
static bool solidrunabove(const vec3 &p, int &lo, int &hi)
{
    int column = (worldunit(p.y) >> ceilingcellbits) * ceilingside(0) + (worldunit(p.x) >> ceilingcellbits);
    for(int i = solidrunstart[column]; i < solidrunstart[column + 1]; i++)
        if(solidruns[i].lo > p.z)
        {
            lo = solidruns[i].lo;
            hi = solidruns[i].hi;
            return true;
        }
    return false;
}

static bool withinworld(float v, float margin) { return v >= margin && v <= float(worldspan) - margin; }

unsigned skyraysblocked(const vec3 &p, float offset, const skyfan &fan, unsigned wanted)
{
    float span = float(worldspan), unit = span / float(1 << 23);
    int lo = 0, hi = 0;
    // each crossing moves a walk a tenth of a unit on along its ray; with a
    // part this small that could round away and leave it where it was
    if(!ceilingbuilt || fan.leastpart < 32 * unit || !withinworld(p.x, 0) || !withinworld(p.y, 0) || p.z < 0 ||
       !solidrunabove(p, lo, hi))
        return 0;
    // the rays' points halfway up the run, and how far rounding may have
    // moved a walk off its line by then
    float mid = 0.5f * float(lo + hi), rise = mid - p.z, along = rise / fan.leastz + offset;
    float steps = (along + 4) * 10 + 2, stray = (steps + (along + 3) / span) * unit, r = stray + 1.6f;
    float margin = stray + 2 + offset, wide = fan.spread * rise + r;
    int z0 = int(floorf(mid - r)), z1 = int(floorf(mid + r));
    if(z0 < lo || z1 >= hi || !withinworld(p.x, margin + wide) || !withinworld(p.y, margin + wide) || !withinworld(p.z, margin) ||
       !withinworld(mid + r, margin))
        return 0;
    // a solid box of half-size r about such a point: a walk that keeps within
    // stray of its line crosses more of it than one step leaps, so it stops in it
    unsigned blocked = 0;
    int b = ceilingcellbits, side = ceilingside(0);
    for(int k = 0; k < fan.count; k++)
    {
        if(!(wanted & (1u << k))) continue;
        const vec3 &d = fan.dirs[k];
        float sx = fan.slopes ? fan.slopes[k][0] : d.x / d.z, sy = fan.slopes ? fan.slopes[k][1] : d.y / d.z;
        float x = p.x + sx * rise, y = p.y + sy * rise;
        bool solid = true;
        for(int cy = int(y - r) >> b; solid && cy <= int(y + r) >> b; cy++)
            for(int cx = int(x - r) >> b; solid && cx <= int(x + r) >> b; cx++) solid = columnsolid(cy * side + cx, z0, z1);
        if(solid) blocked |= 1u << k;
    }
    return blocked;
}
