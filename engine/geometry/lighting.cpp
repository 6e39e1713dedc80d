// Static light without lightmaps: the cache of lights per horizontal cell, the
// light at a point and at a surface, the light records of map entities, and
// the reset of the static lighting after loads, bakes and GL resets.
#include <math.h>
#include <algorithm>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/models/models.h"
#include "engine/editor/editor.h"

// Works out the light that entities and points receive from light entities, the sky and the
// ambient floor, and remembers which lights may reach each horizontal cell. resetlighting chooses
// between plain white and real lighting. For the latter it empties the cache and sends the
// entities through relightentity to lightatpoint, which takes candidates from lightsincell, tests
// them with shadow rays and lightfalloff, and adds the sky. The cached lists hold entity indices,
// so a change to a light or to the cell size has to be followed by flushlightcache before the
// lists are read again.
INTVARF(lightcachesize, 4, 6, 12, 0);
// Cell coordinates are positions shifted right by this setting, so lists kept from the old size
// would sit under the wrong coordinates. At 6 a cell is 64 units wide.
void var_lightcachesize() { flushlightcache(-1); }
INTVARF(fullbright, 0, 0, 1, 0);
void var_fullbright()
{
    if(lightmapgltextures.length) resetlighting();
}
INTVARF(fullbrightlevel, 0, 128, 255, 0);
void var_fullbrightlevel()
{
    if(lightmapgltextures.length > lmidbright)
        uploadreservedlightmap(lmidbright, uint8_t(fullbrightlevel), uint8_t(fullbrightlevel), uint8_t(fullbrightlevel));
    resetlighting();
}
INTVAR(mmskylight, 0, 1, 1, 0);

// ---------------------------------------------------------------------------
// The light cache

struct lightcachecell
{
    int cx = -1, cy = 0;
    dynarray<int> lights;
};
enum { lightcacheslots = 1024 };
static lightcachecell lightcache[lightcacheslots];

// Different cells can share a slot, so lightsincell also compares the coordinates. For cell (3, 1)
// h is 2, giving 0 + 64, slot 64; cell (1, 3) lands there too.
static int lightcacheslot(int cx, int cy)
{
    uint32_t h = uint32_t(cx ^ cy);
    return int(((h >> 5) + (h << 5)) & (lightcacheslots - 1));
}

static void emptycell(lightcachecell &c)
{
    c.cx = -1;
    c.lights.shrink(0);
}

// the cell row or column of a coordinate; positions from a map file may lie far
// outside the world, so they are held to a range an int takes
static int lightcell(float v) { return int(std::max(-1e9f, std::min(1e9f, v))) >> lightcachesize; }

// Returns the slot's own list, not a copy: it describes this cell only until a call for another
// cell takes the same slot or the cache is flushed.
dynarray<int> &lightsincell(float x, float y)
{
    int s = lightcachesize, cx = lightcell(x), cy = lightcell(y);
    lightcachecell &cell = lightcache[lightcacheslot(cx, cy)];
    if(cell.cx == cx && cell.cy == cy) return cell.lights;
    cell.lights.shrink(0);
    // multiplied, not shifted: cells left of or below the origin are negative
    float x0 = float(cx * (1 << s)), y0 = float(cy * (1 << s)), x1 = x0 + float(1 << s), y1 = y0 + float(1 << s);
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++)
    {
        const mapentity &e = *ents[i];
        if(e.entkind != entlight) continue;
        float r = e.entattrs[0];
        // Tests the square around the light, so a light may be listed that does not quite reach;
        // lightatpoint and strongestlight check the true distance. At size 6, column 2 spans 128
        // to 192, and a light at x 100 with radius 30 reaches 130 and passes the x test.
        if(r <= 0 || (e.entpos.x + r >= x0 && e.entpos.x - r <= x1 && e.entpos.y + r >= y0 && e.entpos.y - r <= y1))
            cell.lights.append(i);
    }
    cell.cx = cx;
    cell.cy = cy;
    return cell.lights;
}

// A negative or out-of-range index empties the whole cache. For a single light the range comes
// from its present position and radius, so moving or resizing one takes a call before the change
// and another after it.
void flushlightcache(int index)
{
    dynarray<mapentity *> &ents = mapentities();
    // a light without a positive radius is listed everywhere
    if(index < 0 || index >= ents.length || ents[index]->entattrs[0] <= 0)
    {
        for(lightcachecell &c : lightcache) emptycell(c);
        return;
    }
    const mapentity &e = *ents[index];
    int r = e.entattrs[0];
    int x0 = lightcell(std::max(0.0f, e.entpos.x - r)), x1 = lightcell(std::min(float(worldspan - 1), e.entpos.x + r));
    int y0 = lightcell(std::max(0.0f, e.entpos.y - r)), y1 = lightcell(std::min(float(worldspan - 1), e.entpos.y + r));
    // every cell of the range maps to one slot: emptying the slots that hold one
    // of them is the same as visiting each cell
    for(lightcachecell &c : lightcache)
        if(c.cx >= x0 && c.cx <= x1 && c.cy >= y0 && c.cy <= y1) emptycell(c);
}

// ---------------------------------------------------------------------------
// Sky light

enum { skydirectioncount = 17 };

// Filled on the first call: four rings of four directions plus the zenith make 17. The lowest ring
// is 40 degrees from the zenith, so z stays above 0.76 and skylightat can divide by it.
static const vec3 *skydirections()
{
    static vec3 dirs[skydirectioncount];
    static bool filled = false;
    if(!filled)
    {
        // rings of zenith angle (degrees) with their first azimuth, four directions each
        static const float rings[4][2] = {{40, 21}, {20, 66}, {30, 43}, {10, 88}};
        int n = 0;
        for(int ring = 0; ring < 4; ring++)
        {
            if(ring == 2) dirs[n++] = vec3(0, 0, 1);
            float theta = rings[ring][0] * float(M_PI) / 180;
            for(int k = 0; k < 4; k++)
            {
                float phi = (rings[ring][1] + 90 * k) * float(M_PI) / 180;
                dirs[n++] = vec3(sinf(theta) * cosf(phi), sinf(theta) * sinf(phi), cosf(theta));
            }
        }
        filled = true;
    }
    return dirs;
}

// Modes 1 and up bring map models into the shadow rays only while mmskylight is on; otherwise they
// fall back to raygeometry.
static int skyraymode(int mode)
{
    if(mode >= 2) return mmskylight ? raymapmodelsalpha : raygeometry;
    if(mode == 1) return mmskylight ? raymapmodels : raygeometry;
    return raygeometry;
}

// Counts the sky rays that get out and blends from ambient to the sky colour by their share of 17.
// The column queries come first, so that only undecided rays are cast. A zero n has a dot product
// of 0 with each direction and so samples the whole fan, which lightatpoint uses for points
// without a surface.
void skylightat(const vec3 &p, const vec3 &n, float offset, uint8_t out[3], int mode, const mapentity *skip)
{
    const vec3 *dirs = skydirections();
    static float slopes[skydirectioncount][2];
    static skyfan fan = {dirs, skydirectioncount, 0, 1, 1, slopes};
    // spread starts at 0 and ends above it, so it doubles as the mark that the fan has been
    // measured. The slopes are the sideways travel of a ray per unit of height.
    if(!fan.spread)
        for(int k = 0; k < skydirectioncount; k++)
        {
            const vec3 &d = dirs[k];
            slopes[k][0] = d.x / d.z;
            slopes[k][1] = d.y / d.z;
            fan.spread = std::max(fan.spread, std::max(fabsf(d.x), fabsf(d.y)) / d.z);
            fan.leastz = std::min(fan.leastz, d.z);
            for(int j = 0; j < 3; j++)
                if(d[j] != 0) fan.leastpart = std::min(fan.leastpart, fabsf(d[j]));
        }
    // the rays the surface faces; one facing none (an underside) sees no sky
    unsigned facing = 0;
    for(int k = 0; k < skydirectioncount; k++)
        if(n.dot(dirs[k]) >= 0) facing |= 1u << k;
    int raymode = skyraymode(mode), open = 0;
    float height = 0;
    int ceiling = facing ? skyceilingat(p, offset, fan, height) : 1;
    unsigned blocked = facing && ceiling <= 0 ? skyraysblocked(p, offset, fan, facing) : 0;
    for(int k = 0; k < skydirectioncount; k++)
    {
        const vec3 &d = dirs[k];
        if(!(facing & (1u << k)) || (blocked & (1u << k))) continue;
        if(ceiling > 0)
        {
            open++;
            continue;
        }
        // the ray's own columns may be clear where the whole fan's are not
        vec3 o = p + d * offset;
        float rayheight = height;
        int along = ceiling == 0 ? skyceilingalong(o, d, rayheight) : -1;
        // The length at which the ray has climbed to rayheight, so the cast can stop there. A
        // start already at or above that height falls through to the long cast.
        float reach = along == 0 ? (rayheight - o.z) / d.z : 0;
        if(along > 0) open++;
        else if(reach > 0) open += shadowraycast(o, d, reach, raymode, skip) >= reach;
        else open += shadowraycast(o, d, 1e16f, raymode, skip) > 1e15f;
    }
    int a = lightambient();
    for(int c = 0; c < 3; c++)
    {
        int s = curmapheader.skylight[c];
        // A sky channel below ambient counts as ambient, so the sky cannot darken anything. With
        // ambient 20, sky 190 and 10 open rays the result is 20 + 170 * 10 / 17 = 120.
        out[c] = uint8_t(a + (std::max(s, a) - a) * float(open) / skydirectioncount);
    }
}

// ---------------------------------------------------------------------------
// Point lights

// the light of L at p (dir: unit vector from L to p, dist > 0 or 0); false when
// it does not reach. Shadows are the caller's.
bool lightfalloff(const mapentity &l, const vec3 &dir, float dist, float &f)
{
    // Radius 0 means no loss with distance. Beyond a positive radius f turns negative while the
    // result can still be true, so lightatpoint and strongestlight drop such lights beforehand.
    int r = l.entattrs[0];
    f = r ? 1 - dist / r : 1;
    const mapentity *spot = l.entattached;
    if(spot && spot->entkind == entspotlight)
    {
        vec3 axis = spot->entpos - l.entpos;
        float len = axis.length();
        if(len > 0) axis /= len;
        int angle = std::max(1, std::min(90, int(spot->entattrs[0])));
        // Falls from 1 on the axis to 0 at the cone's edge. With an angle of 60 and a dot product
        // of 0.75 it is 1 - 0.25 / 0.5 = 0.5. The lower limit of 1 degree keeps the divisor above
        // zero.
        float g = 1 - (1 - dir.dot(axis)) / (1 - cosf(angle * float(M_PI) / 180));
        if(g <= 0) return false;
        f *= g;
    }
    return true;
}

// resetlighting and lightatpoint both ask this, so stored entity light and points sampled later
// agree on when plain white applies.
static bool lightsunlit() { return nolights || (fullbright && ineditmode) || lmpages.empty(); }

// the share of the colour its lights gave; the floor and the sky make up the rest
static float directshare(const vec3 &lit, const vec3 &colour)
{
    float most = std::max(colour.x, std::max(colour.y, colour.z));
    if(most <= 0) return 1;
    return std::min(1.0f, std::max(lit.x, std::max(lit.y, lit.z)) / most);
}

// colour and dir are pure outputs, overwritten at the start. The result is the share of the colour
// that came from lights rather than from the floor or the sky.
float lightatpoint(const vec3 &p, vec3 &colour, vec3 &dir, const mapentity *skip, float floor)
{
    if(lightsunlit())
    {
        colour = vec3(1, 1, 1);
        dir = vec3(0, 0, 1);
        return 1;
    }
    colour = vec3(0, 0, 0);
    dir = vec3(0, 0, 0);
    dynarray<mapentity *> &ents = mapentities();
    const dynarray<int> &lights = lightsincell(p.x, p.y);
    for(int i = 0; i < lights.length; i++)
    {
        // The index dates from when the cell was filled, so range and kind are checked again
        // before the entity is used.
        if(lights[i] >= ents.length) continue;
        const mapentity &l = *ents[lights[i]];
        if(l.entkind != entlight) continue;
        int r = l.entattrs[0];
        vec3 d = p - l.entpos;
        float dist = d.length();
        if(r && dist >= r) continue;
        if(dist > 0) d /= dist;
        if(shadowraycast(l.entpos, d, dist, raymapmodels, skip) < dist) continue;
        float f;
        if(!lightfalloff(l, d, dist, f)) continue;
        vec3 lc(l.entattrs[1] / 255.0f, l.entattrs[2] / 255.0f, l.entattrs[3] / 255.0f);
        colour += lc * f;
        // Directions are weighted by falloff and by the product of the three channels, so a light
        // with one channel at 0 adds colour but no direction. If nothing adds up, dir ends as
        // straight up.
        if(dist < 0.001f) dir += vec3(0, 0, 1);
        else dir += (l.entpos - p) * (f * lc.x * lc.y * lc.z / dist);
    }
    // Taken before the floor and the sky go in, because directshare compares the two: a strongest
    // lit channel of 0.3 against a final 0.6 gives 0.5.
    vec3 lit = colour;
    const uint8_t *skycolour = curmapheader.skylight;
    bool brightsky = skycolour[0] / 255.0f > floor || skycolour[1] / 255.0f > floor || skycolour[2] / 255.0f > floor;
    float *c = &colour.x;
    // Sky rays are spent only on an entity, and only if some sky channel exceeds the floor.
    // Otherwise an estimate without shadows serves: floor 0.2 and sky 0.6 give 0.05 + 0.45 = 0.5.
    if(skip && brightsky)
    {
        uint8_t sky[3];
        skylightat(p, vec3(0, 0, 0), 0.5f, sky, 1, skip);
        for(int k = 0; k < 3; k++) c[k] = std::min(1.5f, std::max(c[k], std::max(sky[k] / 255.0f, floor)));
    }
    else
        for(int k = 0; k < 3; k++)
            c[k] = std::min(1.5f, std::max(c[k], 0.25f * floor + 0.75f * std::max(skycolour[k] / 255.0f, floor)));
    float len = dir.length();
    if(len > 0) dir /= len;
    else dir = vec3(0, 0, 1);
    return directshare(lit, colour);
}

// Ranks by falloff alone, not by colour; on a tie the light listed first stays. Null means that no
// light reaches the side n points to.
mapentity *strongestlight(const vec3 &p, const vec3 &n)
{
    dynarray<mapentity *> &ents = mapentities();
    const dynarray<int> &lights = lightsincell(p.x, p.y);
    mapentity *best = nullptr;
    float bestf = 0;
    for(int i = 0; i < lights.length; i++)
    {
        if(lights[i] >= ents.length) continue;
        mapentity &l = *ents[lights[i]];
        if(l.entkind != entlight) continue;
        vec3 tolight = l.entpos - p;
        if(tolight.dot(n) < 0) continue;
        int r = l.entattrs[0];
        float dist = tolight.length();
        if(r && dist >= r) continue;
        // The shadow ray and lightfalloff want the direction from the light to the point, hence
        // the negative factor.
        vec3 d = dist > 0 ? tolight * (-1 / dist) : vec3(0, 0, 0);
        if(shadowraycast(l.entpos, d, dist, raymapmodels, nullptr) < dist) continue;
        float f;
        if(!lightfalloff(l, d, dist, f)) continue;
        if(!best || f > bestf)
        {
            best = &l;
            bestf = f;
        }
    }
    return best;
}

// height is how far above the entity's origin the light is sampled. A map model with a known box
// replaces it by three quarters of the box's top: centre.z 10 and radius.z 10 give 15.
void relightentity(mapentity &e, float height)
{
    if(e.entkind == entlight) return;
    float floor = lightambient() / 255.0f;
    if(e.entkind == entmapmodel)
    {
        vec3 centre, radius;
        if(mapmodelbox(e.entattrs[1], centre, radius)) height = 0.75f * (centre.z + radius.z);
    }
    else if(e.entkind >= enginekinds) floor = 0.4f;
    vec3 p = e.entpos;
    p.z += height;
    e.entaimshare = lightatpoint(p, e.enttint, e.entaim, &e, floor);
}

// ---------------------------------------------------------------------------
// Resets

void setunlitlighting()
{
    flushlightcache(-1);
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++)
    {
        ents[i]->enttint = vec3(1, 1, 1);
        ents[i]->entaim = vec3(0, 0, 1);
        ents[i]->entaimshare = 1;
    }
    // With nolights set, the textures and unlitlightmaps stay as they were.
    if(nolights) return;
    uploadlightmaps();
    unlitlightmaps = true;
}

void resetlighting()
{
    if(lightsunlit())
    {
        setunlitlighting();
        return;
    }
    // Has to come before the loop, since relightentity reads the cached lists and would otherwise
    // use ones made for earlier lights.
    flushlightcache(-1);
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++) relightentity(*ents[i], 8);
    uploadlightmaps();
    unlitlightmaps = false;
}
