// One view cell from start to bytes: the occlusion search on a fresh copy of
// the node template, the cell's water mask, the reduction of the hidden and
// visible nodes to the resolution pvsleafsize allows, and the records in
// pre-order with 8-bit distances to their inner children.
#include <string.h>
#include "engine/geometry/pvsinternal.h"
#include "engine/world/world.h"

// True only when every octant the box touches lies in a hidden node; a visible leaf anywhere under
// the box ends the search with false. half is half the side of n, so the node spans 2 * half.
bool boxinhiddennodes(pvsbuilder &b, visnode &n, const ivec3 &origin, int half, const ivec3 &boxorigin,
                      const ivec3 &boxsize)
{
    int mask = octantmask(boxorigin, boxorigin + boxsize, origin + ivec3(half, half, half));
    // Shafts still held by this node must reach its children first, or the tests below would miss
    // them and report hidden children as visible.
    flushvisnode(b, n, origin, 2 * half);
    for(int k = 0; k < 8; k++)
    {
        if(!((mask >> k) & 1)) continue;
        visnode &c = b.nodes[n.firstchild + k];
        ivec3 co = childorigin(origin, k, half);
        if(resolvehidden(b, c, co, half)) continue;
        if(!c.haschildren()) return false;
        if(!boxinhiddennodes(b, c, co, half / 2, boxorigin, boxsize)) return false;
    }
    return true;
}

// the slab just below (or behind) a water surface
static bool surfaceinhiddennodes(pvsbuilder &b, const matface &m)
{
    // orient >> 1 is the surface's axis. The slab is two units thick on it: a surface at 512 on
    // that axis gives 510 to 512.
    int a = m.orient >> 1;
    ivec3 origin = m.origin, size;
    origin[a] -= 2;
    size[a] = 2;
    size[faceuaxis(a)] = m.ext1;
    size[facevaxis(a)] = m.ext2;
    return boxinhiddennodes(b, b.nodes[0], ivec3(0, 0, 0), worldspan / 2, origin, size);
}

static void computewatermask(pvsbuilder &b)
{
    // Bit i ends up set when all surfaces of plane i are hidden from the cell. A plane without
    // surfaces keeps its bit clear.
    b.watermask = 0;
    visnode &root = b.nodes[0];
    bool roothidden = resolvehidden(b, root, ivec3(0, 0, 0), worldspan);
    for(int i = 0; i < pvswaterplanecount; i++)
    {
        const pvswaterplane &p = pvswaterplanes[i];
        const dynarray<const matface *> &surfaces = p.height >= 0 ? p.surfaces : waterfallsurfaces;
        if(surfaces.empty()) continue;
        bool hidden = roothidden;
        if(!hidden && root.haschildren())
        {
            hidden = true;
            for(const matface *m : surfaces)
                if(!surfaceinhiddennodes(b, *m))
                {
                    hidden = false;
                    break;
                }
        }
        if(hidden) b.watermask |= 1u << i;
    }
    // Counts the bytes up to the highest nonzero one: a mask of 0x100 needs 2, an empty mask 0. At
    // most 4 come before records of 9 bytes each, so the stored length mod 9 gives the count back.
    b.waterbytes = 0;
    for(int j = 0; j < 4; j++)
        if(b.watermask >> (8 * j) & 0xFF) b.waterbytes = j + 1;
}

// the node becomes a leaf of the copy
static void dropchildren(pvsbuilder &b, visnode &n)
{
    // Marked before the change, so that the next cell restores this node from the template.
    touchvisnode(b, n);
    n.firstchild = 0;
}

// Returns true when n ends as a leaf, false when it keeps its children. Works bottom-up, so a
// merge below can make a merge here possible.
bool compactvisnodes(pvsbuilder &b, visnode &n, const ivec3 &o, int size, int leafsize)
{
    if(!n.haschildren()) return true;
    if(resolvehidden(b, n, o, size))
    {
        dropchildren(b, n);
        return true;
    }
    flushvisnode(b, n, o, size);
    visnode *c = &b.nodes[n.firstchild];
    bool collapsible = true;
    int half = size / 2;
    for(int k = 0; k < 8; k++)
    {
        if(!c[k].haschildren()) continue;
        ivec3 co = childorigin(o, k, half);
        if(resolvehidden(b, c[k], co, half)) dropchildren(b, c[k]);
        else if(!compactvisnodes(b, c[k], co, half, leafsize)) collapsible = false;
    }
    if(collapsible)
    {
        // All eight children are leaves here. If they agree, the node takes over their state at
        // any size.
        int hidden = c[0].flags & visnodehidden;
        bool same = true;
        for(int k = 1; k < 8 && same; k++) same = (c[k].flags & visnodehidden) == hidden;
        if(same)
        {
            dropchildren(b, n);
            n.flags |= uint8_t(hidden);
            return true;
        }
    }
    // A mixed node no larger than leafsize becomes a visible leaf, which never hides anything
    // wrongly. With leafsize 64, seven hidden children and one visible make a visible node at size
    // 64, while at 128 the children stay.
    if(leafsize < size) return false;
    dropchildren(b, n);
    return true;
}

static inline uint8_t leafbyte(const visnode &n) { return n.ishidden() ? 0xFF : 0x00; }
static inline bool hasrecord(const visnode &n) { return n.haschildren() && !n.ishidden(); }

// Fills the byte at pos, which the caller has already reserved in n's parent record. True means
// the byte is a distance to a new record; false means it holds hidden bits for n's eight children,
// and the caller must set its mask bit. n must have children.
bool encodevisnode(pvsbuilder &b, visnode &n, int pos)
{
    dynarray<uint8_t> &out = b.output;
    visnode *c = &b.nodes[n.firstchild];
    int flags = 0, k0 = 8;
    for(int k = 0; k < 8; k++)
    {
        if(hasrecord(c[k]))
        {
            k0 = k;
            break;
        }
        if(c[k].ishidden()) flags |= 1 << k;
    }
    if(k0 == 8)
    {
        // Children 0 and 3 hidden give 0x09.
        out[pos] = uint8_t(flags);
        return false;
    }
    // Counted in records from the one containing pos. With that record at 0, pos 3 and length 27,
    // (27 - 3 + 8) / 9 = 3, and the new record starts at 3 * 9.
    int distance = (out.length - pos + 8) / pvsrecordsize;
    if(distance >= 256)
    {
        // too far to address: stored as visible, its subtree left out
        out[pos] = 0;
        return false;
    }
    out[pos] = uint8_t(distance);
    int record = out.length;
    for(int k = 0; k < pvsrecordsize; k++) out.append(0);
    for(int k = 0; k < k0; k++) out[record + 1 + k] = leafbyte(c[k]);
    int mask = (1 << k0) - 1;
    for(int k = k0; k < 8; k++)
    {
        if(hasrecord(c[k]))
        {
            if(!encodevisnode(b, c[k], record + 1 + k)) mask |= 1 << k;
        }
        else
        {
            out[record + 1 + k] = leafbyte(c[k]);
            mask |= 1 << k;
        }
    }
    // Written last, since only the recursive calls tell which children got records of their own.
    out[record] = uint8_t(mask);
    return true;
}

void encodeviewcell(pvsbuilder &b)
{
    dynarray<uint8_t> &out = b.output;
    out.shrink(0);
    visnode &root = b.nodes[0];
    if(!root.haschildren())
    {
        // A childless root still yields one full record, all eight entries being leaves with the
        // root's state.
        out.append(0xFF);
        for(int k = 0; k < 8; k++) out.append(leafbyte(root));
        return;
    }
    for(int k = 0; k < pvsrecordsize; k++) out.append(0);
    int mask = 0;
    for(int k = 0; k < 8; k++)
    {
        visnode &c = b.nodes[root.firstchild + k];
        if(hasrecord(c))
        {
            if(!encodevisnode(b, c, 1 + k)) mask |= 1 << k;
        }
        else
        {
            out[1 + k] = leafbyte(c);
            mask |= 1 << k;
        }
    }
    out[0] = uint8_t(mask);
}

void computeviewcell(pvsbuilder &b, const ivec3 &o, int size)
{
    for(int a = 0; a < 3; a++)
    {
        b.cellbox[a] = uint16_t(o[a]);
        b.cellbox[a + 3] = uint16_t(o[a] + size);
    }
    // the copy goes back to the template where the last cell changed it
    if(!b.filled) memcpy(b.nodes, visnodes.data, sizeof(visnode) * size_t(lesserof(visnodes.length, b.nodecount)));
    else
        for(int i : b.touched)
        {
            // The pending heads are reset too, as they index the list emptied below.
            b.nodes[i] = visnodes[i];
            if(visnodes[i].haschildren()) b.pendingheadof(visnodes[i]) = -1;
        }
    b.filled = true;
    b.touched.shrink(0);
    b.shafts.shrink(0);
    b.pending.shrink(0);
    b.lookupshafts = -1;
    b.searchdepth = 0;
    b.recentnext = b.recentcount = 0;
    findblockers(b, b.nodes[0], ivec3(0, 0, 0), worldspan);
    // Must come before compaction, which drops children this test descends into and turns mixed
    // nodes visible.
    computewatermask(b);
    visnode &root = b.nodes[0];
    if(root.haschildren())
    {
        if(resolvehidden(b, root, ivec3(0, 0, 0), worldspan)) dropchildren(b, root);
        else compactvisnodes(b, root, ivec3(0, 0, 0), worldspan, pvsleafsize);
    }
    encodeviewcell(b);
}
