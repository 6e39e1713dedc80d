// The inputs every view cell shares: the box around all drawn geometry, the
// water-plane table, and the node template (the octree's solid geometry as a
// tree of boxes, merged where a whole subtree is one box).  Then the walk that
// finds the view cells, the octree cubes a viewer can stand in, and builds the
// view-cell tree around them.
#include "engine/geometry/pvsinternal.h"
#include "engine/world/world.h"

dynarray<visnode> visnodes;
dynarray<const matface *> waterfallsurfaces;
uint16_t pvsbounds[6];

void computepvsbounds()
{
    for(int a = 0; a < 3; a++)
    {
        pvsbounds[a] = 0xFFFF;
        pvsbounds[a + 3] = 0;
    }
    for(const vertexarray *va : vertexarrays)
        for(int a = 0; a < 3; a++)
        {
            if(va->geometrymin[a] > va->geometrymax[a]) continue;
            uint16_t lo = uint16_t(va->geometrymin[a]), hi = uint16_t(va->geometrymax[a]);
            if(lo < pvsbounds[a]) pvsbounds[a] = lo;
            if(hi > pvsbounds[a + 3]) pvsbounds[a + 3] = hi;
        }
}

// ---------------------------------------------------------------------------
// Water planes

static void addwatertop(const matface &m)
{
    int height = m.origin.z;
    for(int i = 0; i < pvswaterplanecount; i++)
        if(pvswaterplanes[i].height == height)
        {
            pvswaterplanes[i].surfaces.append(&m);
            return;
        }
    if(pvswaterplanecount >= maxwaterplanes) return; // the table is full: the surface is left out
    pvswaterplane &p = pvswaterplanes[pvswaterplanecount++];
    p.height = height;
    p.surfaces.append(&m);
}

void collectwaterplanes()
{
    for(pvswaterplane &p : pvswaterplanes)
    {
        p.height = -1;
        p.surfaces.shrink(0);
    }
    waterfallsurfaces.shrink(0);
    pvswaterplanecount = 0;
    for(const vertexarray *va : vertexarrays)
        for(int i = 0; i < va->matsurfcount; i++)
        {
            const matface &m = va->matsurfaces[i];
            if(m.material != materialwater || m.orient == 4) continue;
            if(m.orient == 5) addwatertop(m);
            else waterfallsurfaces.append(&m);
        }
    // the waterfall entry keeps height -1, always the last one used
    if(!waterfallsurfaces.empty() && pvswaterplanecount < maxwaterplanes) pvswaterplanecount++;
}

// ---------------------------------------------------------------------------
// The node template

// the solid box of a leaf cube of side s in eighths; false for none
static bool leafsolidbox(const cube &c, int s, uint8_t box[3])
{
    for(int d = 0; d < 3; d++)
    {
        uint32_t w = c.edgeword(d);
        if(w == cubesolidword)
        {
            box[d] = 0x80;
            continue;
        }
        int lo = 0, hi = 8;
        for(int i = 0; i < 4; i++)
        {
            int e = (w >> (8 * i)) & 0xFF;
            lo = greaterof(lo, e & 0x0F);
            hi = lesserof(hi, e >> 4);
        }
        if(s < 8)
        {
            // the box lies on whole units
            int g = 8 / s;
            lo = (lo + g - 1) / g * g;
            hi = hi / g * g;
        }
        if(hi <= lo) return false;
        box[d] = uint8_t(lo | hi << 4);
    }
    return true;
}

static inline bool boxempty(const uint8_t b[3]) { return b[0] == 0xFF; }
static inline int nibblelo(int b) { return b & 0x0F; }
static inline int nibblehi(int b) { return b >> 4; }

// Merges the low box l and the high box h along axis a into out (each in
// eighths of its own cube on a, the result in eighths of both together).
static bool mergeboxes(const uint8_t l[3], const uint8_t h[3], int a, uint8_t out[3])
{
    if(boxempty(l) && boxempty(h))
    {
        out[0] = out[1] = out[2] = 0xFF;
        return true;
    }
    if(boxempty(h))
    {
        for(int k = 0; k < 3; k++) out[k] = l[k];
        out[a] = uint8_t(nibblelo(l[a]) / 2 | (nibblehi(l[a]) / 2) << 4);
        return true;
    }
    if(boxempty(l))
    {
        for(int k = 0; k < 3; k++) out[k] = h[k];
        out[a] = uint8_t((nibblelo(h[a]) / 2 + 4) | (nibblehi(h[a]) / 2 + 4) << 4);
        return true;
    }
    for(int k = 0; k < 3; k++)
        if(k != a && l[k] != h[k]) return false;
    if(nibblehi(l[a]) != 8 || nibblelo(h[a]) != 0) return false;
    for(int k = 0; k < 3; k++) out[k] = l[k];
    out[a] = uint8_t(nibblelo(l[a]) / 2 | (nibblehi(h[a]) / 2 + 4) << 4);
    return true;
}

// the eight boxes first .. first + 7 as one box of their parent
static bool mergechildren(int first, uint8_t out[3])
{
    const visnode *c = &visnodes[first];
    for(int k = 0; k < 8; k++)
    {
        if(c[k].flags != c[0].flags) return false;
        if(c[k].hassolid() && ((c[k].solid[0] | c[k].solid[1] | c[k].solid[2]) & 0x11)) return false;
    }
    uint8_t z[4][3], y[2][3];
    const int zpairs[4][2] = {{0, 4}, {2, 6}, {1, 5}, {3, 7}};
    for(int i = 0; i < 4; i++)
        if(!mergeboxes(c[zpairs[i][0]].solid, c[zpairs[i][1]].solid, 2, z[i])) return false;
    if(!mergeboxes(z[0], z[1], 1, y[0]) || !mergeboxes(z[2], z[3], 1, y[1])) return false;
    return mergeboxes(y[0], y[1], 0, out);
}

void buildvisnodes(const cube *cubes, int parent, const ivec3 &origin, int s)
{
    int first = visnodes.length;
    for(int k = 0; k < 8; k++)
    {
        visnode &n = visnodes.appendnew();
        n.solid[0] = n.solid[1] = n.solid[2] = 0xFF;
        n.flags = 0;
        n.firstchild = 0;
        const cube &c = cubes[k];
        if(c.subcubes || c.isempty()) continue;
        uint8_t box[3];
        if(leafsolidbox(c, s, box)) for(int d = 0; d < 3; d++) n.solid[d] = box[d];
    }
    for(int k = 0; k < 8; k++)
        if(cubes[k].subcubes) buildvisnodes(cubes[k].subcubes, first + k, childorigin(origin, k, s), s / 2);
    for(int k = 0; k < 8; k++)
        if(visnodes[first + k].haschildren())
        {
            visnodes[parent].firstchild = first;
            return;
        }
    uint8_t merged[3];
    if(!mergechildren(first, merged))
    {
        visnodes[parent].firstchild = first;
        return;
    }
    for(int d = 0; d < 3; d++) visnodes[parent].solid[d] = merged[d];
    visnodes.shrink(first);
}

void buildvisnodetemplate()
{
    visnodes.shrink(0);
    visnode &root = visnodes.appendnew();
    root.solid[0] = root.solid[1] = root.solid[2] = 0xFF;
    root.flags = 0;
    root.firstchild = 0;
    // unused places after the root start every eight children on a
    // 64-byte line of the builders' copies
    for(int k = 1; k < 8; k++) visnodes.append(root);
    buildvisnodes(octroot, 0, ivec3(0, 0, 0), worldspan / 2);
}

// ---------------------------------------------------------------------------
// View cells

bool closedcube(const cube &c)
{
    if(c.subcubes)
    {
        for(int k = 0; k < 8; k++)
            if(!closedcube(c.subcubes[k])) return false;
        return true;
    }
    return c.issolid() || (c.extinfo && (c.extinfo->matid & matclip) == materialclip);
}

static bool outsidepvsbounds(const ivec3 &o, int s)
{
    const uint16_t *b = pvsbounds;
    return o.x >= b[3] || o.y >= b[4] || o.z >= b[5] || b[0] >= o.x + s || b[1] >= o.y + s || b[2] >= o.z + s;
}

int countviewcells(const cube *cubes, const ivec3 &origin, int s, int viewcellsize)
{
    int count = 0;
    for(int k = 0; k < 8; k++)
    {
        ivec3 o = childorigin(origin, k, s);
        const cube &c = cubes[k];
        if(outsidepvsbounds(o, s)) continue;
        if(c.subcubes && viewcellsize < s) count += countviewcells(c.subcubes, o, s / 2, viewcellsize);
        else if(!closedcube(c)) count++;
    }
    return count;
}

void findviewcells(cellnode *node, const cube *cubes, const ivec3 &origin, int s, int viewcellsize)
{
    if(pvsaborted) return;
    for(int k = 0; k < 8; k++)
    {
        ivec3 o = childorigin(origin, k, s);
        const cube &c = cubes[k];
        if(outsidepvsbounds(o, s)) continue;
        if(c.subcubes && viewcellsize < s)
        {
            cellnode *child = new cellnode;
            node->leafmask &= uint8_t(~(1 << k));
            node->children[k].child = child;
            findviewcells(child, c.subcubes, o, s / 2, viewcellsize);
        }
        else if(!closedcube(c)) dispatchviewcell(&node->children[k].index, o, s);
    }
}
