// The potentially-visible set as stored: the tree that maps a position to its
// view cell, the bytes of the unique view cells, the water-plane table, and
// the queries every frame asks of them (the view cell at the camera, whether a
// box or a water plane is hidden from it).  Without PVS data there is no view
// cell and nothing is hidden.
#include <math.h>
#include <string.h>
#include "engine/geometry/pvsinternal.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/world/world.h"

cellnode *cellroot = nullptr;
dynarray<pvscell> pvscells;
dynarray<uint8_t> pvsbytes;
pvswaterplane pvswaterplanes[maxwaterplanes];
int pvswaterplanecount = 0;

// the view cell of the camera: its first record and water mask
static const uint8_t *activepvs = nullptr;
static uint32_t activewaterbits = 0;

uint8_t *pinnedpvs = nullptr;
uint32_t pinnedwaterbits = 0;
int pinnedwaterheights[maxwaterplanes];

INTVAR(pvs, 0, 1, 1, 0);
INTVAR(waterpvs, 0, 1, 1, 0);
INTVARF(lockpvs, 0, 0, 1, 0);

int viewcellcount() { return pvscells.length; }

void freecellnodes(cellnode *n)
{
    for(int k = 0; k < 8; k++)
    {
        if(n->isleaf(k)) continue;
        freecellnodes(n->children[k].child);
        delete n->children[k].child;
        n->children[k].index = -1;
    }
    n->leafmask = 0xFF;
}

uint32_t readwaterbits(const uint8_t *bytes, int w)
{
    uint32_t bits = 0;
    for(int j = 0; j < w; j++) bits |= uint32_t(bytes[j]) << (8 * j);
    return bits;
}

int lookupviewcell(const vec3 &pos)
{
    if(!cellroot) return -1;
    // a position off the world (or not a number) lies in no view cell
    float span = float(worldspan);
    if(!(pos.x >= 0 && pos.y >= 0 && pos.z >= 0 && pos.x < span && pos.y < span && pos.z < span)) return -1;
    int x = int(floorf(pos.x)), y = int(floorf(pos.y)), z = int(floorf(pos.z));
    const cellnode *n = cellroot;
    for(int l = worldbits - 1; l >= 0; l--)
    {
        int k = ((x >> l) & 1) | (((y >> l) & 1) << 1) | (((z >> l) & 1) << 2);
        if(n->isleaf(k)) return n->children[k].index;
        n = n->children[k].child;
    }
    return -1;
}

void pickviewcell(const vec3 &campos)
{
    if(!pvs)
    {
        activepvs = nullptr;
        activewaterbits = 0;
        return;
    }
    if(pinnedpvs)
    {
        activepvs = pinnedpvs;
        activewaterbits = pinnedwaterbits;
    }
    else
    {
        int index = lookupviewcell(campos);
        if(index < 0)
        {
            activepvs = nullptr;
            activewaterbits = 0;
        }
        else
        {
            const pvscell &c = pvscells[index];
            int w = cellwaterbytes(c.length);
            activewaterbits = readwaterbits(&pvsbytes[c.offset], w);
            activepvs = &pvsbytes[c.offset + w];
        }
    }
    if(!waterpvs) activewaterbits = 0;
}

int octantmask(const ivec3 &o, const ivec3 &e, const ivec3 &m)
{
    int mask = 0;
    if(o.z < m.z) mask |= 0x0F;
    if(e.z > m.z) mask |= 0xF0;
    if(o.y >= m.y) mask &= 0xCC;
    if(e.y <= m.y) mask &= 0x33;
    if(o.x >= m.x) mask &= 0xAA;
    if(e.x <= m.x) mask &= 0x55;
    return mask;
}

static inline ivec3 octantorigin(const ivec3 &origin, int k, int half)
{
    return ivec3(origin.x + (k & 1) * half, origin.y + ((k >> 1) & 1) * half, origin.z + ((k >> 2) & 1) * half);
}

// a leaf child's byte: its eight octants of half side h, bit set = hidden
static inline bool leafhides(int v, const ivec3 &o, const ivec3 &e, const ivec3 &childorigin, int h)
{
    if(v == 0) return false;
    if(v == 0xFF) return true;
    return (octantmask(o, e, childorigin + ivec3(h, h, h)) & ~v) == 0;
}

// the box [o, e) against a record whose cube has this origin and half side h
static bool pvsboxhiddenbelow(const uint8_t *record, const ivec3 &cubeorigin, int h, const ivec3 &o, const ivec3 &e)
{
    int mask = octantmask(o, e, cubeorigin + ivec3(h, h, h));
    for(int k = 0; k < 8; k++)
    {
        if(!((mask >> k) & 1)) continue;
        ivec3 oct = octantorigin(cubeorigin, k, h);
        int v = record[1 + k];
        if((record[0] >> k) & 1)
        {
            if(!leafhides(v, o, e, oct, h / 2)) return false;
        }
        else if(!pvsboxhiddenbelow(record + pvsrecordsize * v, oct, h / 2, o, e)) return false;
    }
    return true;
}

static bool pvsboxhiddenspan(const uint8_t *record, const ivec3 &o, const ivec3 &e);

bool pvsboxhidden(const ivec3 &o, const ivec3 &size)
{
    const uint8_t *record = activepvs;
    if(!record) return false;
    // A flat box (the bounds of a floor alone) lies on a plane between two
    // octants and overlaps neither: it takes in a unit of each side, or a
    // midplane would hide it.
    ivec3 e = o + size;
    if(!size.x || !size.y || !size.z)
    {
        ivec3 lo = o;
        for(int a = 0; a < 3; a++)
            if(!size[a])
            {
                lo[a]--;
                e[a]++;
            }
        return pvsboxhiddenspan(record, lo, e);
    }
    return pvsboxhiddenspan(record, o, e);
}

// the box [o, e) against the records from the root down
static bool pvsboxhiddenspan(const uint8_t *record, const ivec3 &o, const ivec3 &e)
{
    // a box crossing the world's sides, or off the world, is never hidden
    uint32_t d = uint32_t((o.x ^ e.x) | (o.y ^ e.y) | (o.z ^ e.z));
    if(d >> worldbits || uint32_t(o.x | o.y | o.z) >> worldbits) return false;
    int l = worldbits - 1;
    for(; l >= 0 && !((d >> l) & 1); l--)
    {
        int k = ((o.x >> l) & 1) | (((o.y >> l) & 1) << 1) | (((o.z >> l) & 1) << 2);
        int v = record[1 + k];
        if((record[0] >> k) & 1)
        {
            int mask = ~((1 << l) - 1);
            return leafhides(v, o, e, ivec3(o.x & mask, o.y & mask, o.z & mask), (1 << l) >> 1);
        }
        record += pvsrecordsize * v;
    }
    if(l < 0) return false;
    int mask = ~((2 << l) - 1);
    return pvsboxhiddenbelow(record, ivec3(o.x & mask, o.y & mask, o.z & mask), 1 << l, o, e);
}

bool pvswaterhidden(int height)
{
    if(!activewaterbits) return false;
    if(pinnedpvs)
    {
        for(int i = 0; i < maxwaterplanes; i++)
            if(pinnedwaterheights[i] == height) return (activewaterbits >> i) & 1;
        return false;
    }
    for(int i = 0; i < pvswaterplanecount; i++)
        if(pvswaterplanes[i].height == height) return (activewaterbits >> i) & 1;
    return false;
}

// ---------------------------------------------------------------------------
// Pinning a view cell

void pinrecords(const uint8_t *records, int length, uint32_t waterbits, const int heights[maxwaterplanes])
{
    delete[] pinnedpvs;
    pinnedpvs = new uint8_t[length > 0 ? length : 1];
    memcpy(pinnedpvs, records, length);
    pinnedwaterbits = waterbits;
    memcpy(pinnedwaterheights, heights, sizeof(pinnedwaterheights));
}

void pinviewcell(bool pin)
{
    delete[] pinnedpvs;
    pinnedpvs = nullptr;
    if(!pin || !cameraent) return;
    const vec3 &p = cameraent->pos;
    int index = lookupviewcell(p);
    if(index < 0) return;
    const pvscell &c = pvscells[index];
    int w = cellwaterbytes(c.length);
    int heights[maxwaterplanes];
    for(int i = 0; i < maxwaterplanes; i++) heights[i] = pvswaterplanes[i].height;
    pinrecords(&pvsbytes[c.offset + w], c.length - w, readwaterbits(&pvsbytes[c.offset], w), heights);
    consoleinfo("locked view cell at %.1f, %.1f, %.1f", p.x, p.y, p.z);
}

void var_lockpvs() { pinviewcell(lockpvs != 0); }

// ---------------------------------------------------------------------------
// Clearing and statistics

void clearpvs()
{
    if(cellroot)
    {
        freecellnodes(cellroot);
        delete cellroot;
        cellroot = nullptr;
    }
    pvscells.shrink(0);
    pvsbytes.shrink(0);
    activepvs = nullptr;
    activewaterbits = 0;
    pvswaterplanecount = 0;
    lockpvs = 0;
    pinviewcell(false);
}
SCRIPTCOMMAND(clearpvs, "");

void pvssummary(int &cells, float &kb, int &average)
{
    cells = pvscells.length;
    kb = pvsbytes.length / 1024.0f;
    average = pvsbytes.length / (cells > 0 ? cells : 1);
}

static void pvsstats()
{
    int cells, average;
    float kb;
    pvssummary(cells, kb, average);
    consoleinfo("%d unique view cells totaling %.1f kB and averaging %d B", cells, kb, average);
}
SCRIPTCOMMAND(pvsstats, "");
