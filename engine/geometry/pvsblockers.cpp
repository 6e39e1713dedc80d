// The occlusion search of one view cell.  Depth first over the builder's copy
// of the node template, every solid box (and every region already found
// hidden) is an occluder: on each of its faces we grow the largest rectangle
// of blocking material we can find, thicken it away from the view cell, and
// hide every node inside the shaft it shadows from the whole cell.  Hidden
// regions block like rock, so occlusion builds up across many small blockers.
// Everything here touches only the builder and read-only globals, so any
// number of builders run at once.
#include <limits.h>
#include <string.h>
#include "engine/geometry/pvsinternal.h"
#include "engine/world/world.h"

// the extent of the blocking piece a probe met: a node's cube or solid box
struct probepiece
{
    int lo[3], hi[3];
};

static inline int nibblelo(int b) { return b & 0x0F; }
static inline int nibblehi(int b) { return b >> 4; }

void visnodesolidbox(const visnode &n, const ivec3 &origin, int size, pvsbox &out)
{
    for(int a = 0; a < 3; a++)
    {
        out[a] = uint16_t(origin[a] + size * nibblelo(n.solid[a]) / 8);
        out[a + 3] = uint16_t(origin[a] + size * nibblehi(n.solid[a]) / 8);
    }
}

// ---------------------------------------------------------------------------
// Probes

// A sequence of probes starts from the root only when a shaft came since the
// last one: till then no node changes, and the kept path stays good.
static void resetlookup(pvsbuilder &b)
{
    if(b.lookupshafts == b.shafts.length) return;
    b.lookupshafts = b.shafts.length;
    b.lookupresets++;
    b.lookuplevel = worldbits;
    b.lookuppath[worldbits] = b.nodes;
    b.lookuporigin = ivec3(0, 0, 0);
}

// A coordinate's 16 bits spread three apart, the highest lowest: or-ed
// together for two axes, each lower level's octant bits of those axes are the
// next three bits of one word.
static struct spreadtable
{
    uint32_t bits[256]; // a byte's bit j at 3 (7 - j)
    spreadtable()
    {
        for(int x = 0; x < 256; x++)
        {
            bits[x] = 0;
            for(int j = 0; j < 8; j++) bits[x] |= uint32_t((x >> j) & 1) << (3 * (7 - j));
        }
    }
} spread;

// bit i of x at 3 (15 - i)
static inline uint64_t spreadbits(int x) { return spread.bits[(x >> 8) & 0xFF] | uint64_t(spread.bits[x & 0xFF]) << 24; }

// Whether the point blocks sight; the lookup starts from the deepest common
// ancestor of the last node found and the point.
static inline bool probe(pvsbuilder &b, const int q[3], probepiece &piece)
{
    const ivec3 &last = b.lookuporigin;
    uint32_t diff = uint32_t((q[0] ^ last.x) | (q[1] ^ last.y) | (q[2] ^ last.z));
    if(diff >= uint32_t(worldspan)) return false; // off the world
    // the lowest level above every bit the two differ in
    int level = diff ? greaterof(b.lookuplevel, 32 - __builtin_clz(diff)) : b.lookuplevel;
    visnode *n = b.lookuppath[level];
    // the point's octants below the level, three bits a level
    uint64_t octants = (spreadbits(q[0]) | spreadbits(q[1]) << 1 | spreadbits(q[2]) << 2) >> (3 * (16 - level));
    while(n->haschildren())
    {
        // most nodes on the way were never reached by a shaft
        if(n->flags & (visnodehidden | visnodereached))
        {
            if(n->ishidden()) break;
            if(needsresolving(*n))
            {
                int cube = ~((1 << level) - 1);
                if(resolvebelow(b, *n, ivec3(q[0] & cube, q[1] & cube, q[2] & cube), 1 << level)) break;
            }
        }
        n = &b.nodes[n->firstchild + int(octants & 7)];
        octants >>= 3;
        b.lookuppath[--level] = n;
    }
    b.lookuplevel = level;
    int mask = ~((1 << level) - 1);
    b.lookuporigin = ivec3(q[0] & mask, q[1] & mask, q[2] & mask);
    const ivec3 &o = b.lookuporigin;
    if(n->ishidden() || n->isfull())
    {
        for(int a = 0; a < 3; a++)
        {
            piece.lo[a] = o[a];
            piece.hi[a] = o[a] + (1 << level);
        }
        return true;
    }
    if(!n->hassolid()) return false;
    for(int a = 0; a < 3; a++)
    {
        int lo = o[a] + ((nibblelo(n->solid[a]) << level) >> 3), hi = o[a] + ((nibblehi(n->solid[a]) << level) >> 3);
        if(q[a] < lo || q[a] >= hi) return false;
        piece.lo[a] = lo;
        piece.hi[a] = hi;
    }
    return true;
}

// the axes of a line and its fixed coordinates
struct lineaxes
{
    int along, u, v, across;
    int pu, pv, pacross;
};

// Where a line's point at pos blocks in the node of the size the walk ended
// in: the end of the piece along the line, its extent across taken into
// [low, high]; -1 where the point does not block.
static inline int lineblock(const visnode &n, const lineaxes &l, int pos, int size, int &low, int &high)
{
    const int origin = pos & -size;
    if(n.ishidden() || n.isfull())
    {
        low = greaterof(low, l.pacross & -size);
        high = lesserof(high, (l.pacross & -size) + size);
        return origin + size;
    }
    const uint8_t *solid = n.solid;
    int end = origin + ((nibblehi(solid[l.along]) * size) >> 3);
    int ulo = (l.pu & -size) + ((nibblelo(solid[l.u]) * size) >> 3), uhi = (l.pu & -size) + ((nibblehi(solid[l.u]) * size) >> 3);
    int vlo = (l.pv & -size) + ((nibblelo(solid[l.v]) * size) >> 3), vhi = (l.pv & -size) + ((nibblehi(solid[l.v]) * size) >> 3);
    if(!n.hassolid() || pos < origin + ((nibblelo(solid[l.along]) * size) >> 3) || pos >= end || l.pu < ulo || l.pu >= uhi ||
       l.pv < vlo || l.pv >= vhi)
        return -1;
    low = greaterof(low, l.across == l.u ? ulo : vlo);
    high = lesserof(high, l.across == l.u ? uhi : vhi);
    return end;
}

// The probes of a line, one after another: each starts where the last one's
// node and the next point part, and only the coordinate along the line moves,
// so the others are checked and spread once.  Each probe meets the nodes and
// pieces probe() would, and leaves the kept path as it would.
static bool walkline(pvsbuilder &b, int p[3], const lineaxes &l, int first, int last, int &maxlo, int &minhi)
{
    if(first > last) return true;
    const int along = l.along, pu = l.pu, pv = l.pv;
    const int kept[3] = {b.lookuporigin.x, b.lookuporigin.y, b.lookuporigin.z};
    uint32_t diff = uint32_t((pu ^ kept[l.u]) | (pv ^ kept[l.v]) | (first ^ kept[along]));
    p[along] = first;
    if(diff >= uint32_t(worldspan)) return false; // off the world: the path stays
    const uint64_t fixed = spreadbits(pu) << l.u | spreadbits(pv) << l.v;
    const int alongbit = 1 << along;
    visnode *nodes = b.nodes, **path = b.lookuppath;
    int level = diff ? greaterof(b.lookuplevel, 32 - __builtin_clz(diff)) : b.lookuplevel;
    int pos = first, low = INT_MIN, high = INT_MAX, size;
    bool blocks = true;
    for(;;)
    {
        visnode *n = path[level];
        // the octants of the fixed axes below the level, three bits a level
        uint64_t octants = fixed >> (3 * (16 - level));
        size = 1 << level;
        while(n->haschildren())
        {
            if(n->flags & (visnodehidden | visnodereached))
            {
                if(n->ishidden()) break;
                if(needsresolving(*n))
                {
                    int o[3];
                    o[l.u] = pu & -size;
                    o[l.v] = pv & -size;
                    o[along] = pos & -size;
                    if(resolvebelow(b, *n, ivec3(o[0], o[1], o[2]), size)) break;
                }
            }
            size >>= 1;
            level--;
            n = &nodes[n->firstchild + (int(octants & 7) | (pos & size ? alongbit : 0))];
            octants >>= 3;
            path[level] = n;
        }
        const int origin = pos & -size, end = lineblock(*n, l, pos, size, low, high);
        // a box short of the node's end leaves the next point in the node, outside the box
        if(end < origin + size)
        {
            if(end <= last) blocks = false;
            break;
        }
        if(end > last) break;
        if(end >= worldspan) // the next point is off the world: the path stays
        {
            blocks = false;
            break;
        }
        level = 32 - __builtin_clz(uint32_t(end ^ origin));
        pos = end;
    }
    p[along] = pos;
    b.lookuplevel = level;
    b.lookuporigin = ivec3(p[0] & -size, p[1] & -size, p[2] & -size);
    maxlo = low;
    minhi = high;
    return blocks;
}

// Probes the line from first to last along one axis (the other coordinates in
// p), a blocking piece at a time.  On success, across gives the highest start
// and the lowest end of the pieces met on that axis.
static bool scanline(pvsbuilder &b, int p[3], int along, int first, int last, int across, int &maxlo, int &minhi)
{
    resetlookup(b);
    // neighbouring blockers grow over the same lines between two shafts
    static const int nextaxes[5] = {1, 2, 0, 1, 2};
    const int u = nextaxes[along], v = nextaxes[along + 1];
    const int line[5] = {p[u], p[v], first, last, along + 4 * across};
    uint32_t h = 0;
    for(int v : line) h = (h ^ uint32_t(v)) * 0x9E3779B1u;
    pvsbuilder::scananswer &kept = b.scananswers[h >> 20];
    if(kept.resets == b.lookupresets && !memcmp(kept.line, line, sizeof(line)))
    {
        maxlo = kept.maxlo;
        minhi = kept.minhi;
        return kept.blocks;
    }
    kept.resets = b.lookupresets;
    memcpy(kept.line, line, sizeof(line));
    maxlo = INT_MIN;
    minhi = INT_MAX;
    kept.blocks = false;
    const lineaxes axes = {along, u, v, across, p[u], p[v], p[across]};
    if(!walkline(b, p, axes, first, last, maxlo, minhi)) return false;
    kept.blocks = true;
    kept.maxlo = maxlo;
    kept.minhi = minhi;
    return true;
}

// ---------------------------------------------------------------------------
// Growing a blocker on a face

// the axes of a face: its normal d, then u and v in its plane
struct faceaxes
{
    int d, u, v, layer;
};

// the run along u through the first row, both ways from the face
static void runalongu(pvsbuilder &b, const int nb[6], const faceaxes &f, int vstart, int &lowprobe, int &highprobe)
{
    int p[3];
    p[f.d] = f.layer;
    p[f.v] = vstart;
    resetlookup(b);
    lowprobe = nb[f.u];
    highprobe = nb[f.u + 3] - 1;
    bool lowon = true, highon = true;
    while(lowon || highon)
    {
        if(highprobe - lowprobe >= maxpvsblocker) break;
        probepiece piece;
        if(lowon)
        {
            p[f.u] = lowprobe;
            if(probe(b, p, piece)) lowprobe = piece.lo[f.u] - 1;
            else lowon = false;
        }
        if(highon)
        {
            p[f.u] = highprobe;
            if(probe(b, p, piece)) highprobe = piece.hi[f.u];
            else highon = false;
        }
    }
}

// the rows the rectangle [ulo, uhi] can grow to along v
static void growrows(pvsbuilder &b, const faceaxes &f, int ulo, int uhi, int &lowrow, int &highrow)
{
    int p[3];
    p[f.d] = f.layer;
    int lowstep = -1, highstep = 1;
    while(lowstep || highstep)
    {
        if(highrow - lowrow >= maxpvsblocker) break;
        int maxlo, minhi;
        if(lowstep)
        {
            lowrow += lowstep;
            p[f.v] = lowrow;
            lowstep = scanline(b, p, f.u, ulo, uhi, f.v, maxlo, minhi) ? maxlo - 1 - lowrow : 0;
        }
        if(highstep)
        {
            highrow += highstep;
            p[f.v] = highrow;
            highstep = scanline(b, p, f.u, ulo, uhi, f.v, maxlo, minhi) ? minhi - highrow : 0;
        }
    }
    // a failed row steps back to the last one known to block
    if(!lowstep) lowrow++;
    if(!highstep) highrow--;
}

// the columns along u, one unit per attempt
static void growcolumns(pvsbuilder &b, const faceaxes &f, int lowrow, int highrow, int &lowcol, int &highcol)
{
    int p[3];
    p[f.d] = f.layer;
    bool lowon = true, highon = true;
    // a column that blocks blocks through the pieces it met: the columns
    // those pieces span need no scan of their own
    int lowknown = lowcol, highknown = highcol;
    while(lowon || highon)
    {
        if(highcol - lowcol >= maxpvsblocker) break;
        // the steps that scan nothing on either side, taken at once
        int sides = int(lowon) + int(highon), skip = (maxpvsblocker - (highcol - lowcol) + sides - 1) / sides - 1;
        if(lowon) skip = lesserof(skip, lowcol - lowknown);
        if(highon) skip = lesserof(skip, highknown - highcol);
        if(skip > 0)
        {
            if(lowon) lowcol -= skip;
            if(highon) highcol += skip;
        }
        int maxlo, minhi;
        if(lowon && --lowcol < lowknown)
        {
            p[f.u] = lowcol;
            lowon = scanline(b, p, f.v, lowrow, highrow, f.u, maxlo, minhi);
            if(lowon) lowknown = maxlo;
        }
        if(highon && ++highcol > highknown)
        {
            p[f.u] = highcol;
            highon = scanline(b, p, f.v, lowrow, highrow, f.u, maxlo, minhi);
            if(highon) highknown = minhi - 1;
        }
    }
    if(!lowon) lowcol++;
    if(!highon) highcol--;
}

// a one-unit-thick blocker B on the face's first layer, grown from row vstart
static void growblocker(pvsbuilder &b, const int nb[6], const faceaxes &f, int vstart, int out[6])
{
    int lowprobe, highprobe;
    runalongu(b, nb, f, vstart, lowprobe, highprobe);
    // halve the run about the face's middle; a run that stays near the face takes the whole face
    int m = (nb[f.u + 3] - 1 + nb[f.u]) / 2;
    int lo = m + (lowprobe - m) / 2, hi = m + (highprobe - m) / 2;
    int ulo, uhi, lowrow, highrow;
    if(lo < nb[f.u] || hi >= nb[f.u + 3])
    {
        ulo = lo;
        uhi = hi;
        lowrow = highrow = vstart;
    }
    else
    {
        ulo = nb[f.u];
        uhi = nb[f.u + 3] - 1;
        lowrow = nb[f.v];
        highrow = nb[f.v + 3] - 1;
    }
    growrows(b, f, ulo, uhi, lowrow, highrow);
    if(nb[f.v] <= lowrow && highrow < nb[f.v + 3])
    {
        ulo = lesserof(ulo, nb[f.u]);
        uhi = greaterof(uhi, nb[f.u + 3] - 1);
    }
    growcolumns(b, f, lowrow, highrow, ulo, uhi);
    out[f.d] = f.layer;
    out[f.d + 3] = f.layer + 1;
    out[f.u] = ulo;
    out[f.u + 3] = uhi + 1;
    out[f.v] = lowrow;
    out[f.v + 3] = highrow + 1;
}

// Thickens B away from the view cell as far as the edges facing the cell stay
// solid; a blocker whose slab the cell overlaps stays one unit thick.
static void thickenblocker(pvsbuilder &b, const faceaxes &f, int B[6])
{
    const uint16_t *C = b.cellbox;
    int d = f.d, dir, limit;
    if(C[d + 3] <= B[d])
    {
        dir = 1;
        limit = 0xFFFE;
    }
    else if(B[d + 3] <= C[d])
    {
        dir = -1;
        limit = 0;
    }
    else return;
    int budget = maxpvsblocker, D = f.layer;
    bool probed = false;
    // low v, high v, low u, high u
    const int edges[4][2] = {{f.v, 0}, {f.v, 1}, {f.u, 0}, {f.u, 1}};
    for(const auto &edge : edges)
    {
        int e = edge[0], along = e == f.v ? f.u : f.v;
        bool high = edge[1] != 0;
        if(high ? !(B[e + 3] < C[e + 3]) : !(B[e] > C[e])) continue;
        probed = true;
        int p[3];
        p[e] = high ? B[e + 3] - 1 : B[e];
        int depth = D, step = dir;
        while((depth - D) * dir < budget)
        {
            int layer = depth + step, maxlo, minhi;
            p[d] = layer;
            if(!scanline(b, p, along, B[along], B[along + 3] - 1, d, maxlo, minhi))
            {
                budget = lesserof(budget, (layer - D) * dir);
                depth = layer - dir;
                break;
            }
            depth = layer;
            step = dir > 0 ? minhi - depth : maxlo - 1 - depth;
        }
        limit = dir > 0 ? lesserof(limit, depth) : greaterof(limit, depth);
    }
    if(!probed) return;
    if(dir > 0) B[d + 3] = limit + 1;
    else B[d] = limit;
}

// ---------------------------------------------------------------------------
// The search

static bool inrecentblocker(const pvsbuilder &b, const int B[6])
{
    for(int i = 0; i < b.recentcount; i++)
    {
        const uint16_t *r = b.recentblockers[(b.recentnext - b.recentcount + i) & 31];
        if(B[0] >= r[0] && B[1] >= r[1] && B[2] >= r[2] && B[3] <= r[3] && B[4] <= r[4] && B[5] <= r[5]) return true;
    }
    return false;
}

static void useblocker(pvsbuilder &b, const int B[6])
{
    if(inrecentblocker(b, B)) return;
    cullshaft s;
    buildshaft(B, b.cellbox, s);
    castshaft(b, s);
    uint16_t *r = b.recentblockers[b.recentnext];
    for(int k = 0; k < 6; k++) r[k] = uint16_t(B[k]);
    b.recentnext = (b.recentnext + 1) & 31;
    b.recentcount = lesserof(b.recentcount + 1, 32);
}

// whether the node the search is in is hidden, itself or an ancestor
static bool searchhidden(pvsbuilder &b)
{
    for(int i = 0; i < b.searchdepth; i++)
    {
        pvsbuilder::searchstep &s = b.searchpath[i];
        if(resolvehidden(b, *s.node, s.origin, s.size)) return true;
    }
    return false;
}

void findblockers(pvsbuilder &b, visnode &n, const ivec3 &o, int size)
{
    if(pvsaborted) return;
    if(n.haschildren() ? resolvehidden(b, n, o, size) : (n.flags & (visnodeboxhidden | visnodehidden)) != 0) return;
    uint8_t solid[3] = {n.solid[0], n.solid[1], n.solid[2]};
    if(n.haschildren())
    {
        // nearest the view cell first
        int half = size / 2, near = nearestchild(b, o, half);
        b.searchpath[b.searchdepth++] = {&n, o, size};
        for(int j = 0; j < 8 && !searchhidden(b); j++)
        {
            int k = j ^ near;
            findblockers(b, b.nodes[n.firstchild + k], childorigin(o, k, half), half);
        }
        bool hidden = searchhidden(b);
        b.searchdepth--;
        if(!hidden) return;
        // wholly hidden, it blocks like rock
        solid[0] = solid[1] = solid[2] = 0x80;
    }
    else if(!n.hassolid()) return;
    int nb[6];
    for(int a = 0; a < 3; a++)
    {
        nb[a] = o[a] + size * nibblelo(solid[a]) / 8;
        nb[a + 3] = o[a] + size * nibblehi(solid[a]) / 8;
    }
    for(int i = 0; i < 6; i++)
    {
        faceaxes f;
        f.d = i >> 1;
        f.u = (f.d + 1) % 3;
        f.v = (f.d + 2) % 3;
        int side = i & 1;
        if(nb[f.u] == nb[f.u + 3] || nb[f.v] == nb[f.v + 3]) continue;
        f.layer = (side ? nb[f.d + 3] : nb[f.d]) - side;
        for(int vstart = nb[f.v]; vstart < nb[f.v + 3];)
        {
            int B[6];
            growblocker(b, nb, f, vstart, B);
            thickenblocker(b, f, B);
            useblocker(b, B);
            // a blocker holding the whole box has used the node up
            if(B[0] <= nb[0] && B[1] <= nb[1] && B[2] <= nb[2] && B[3] >= nb[3] && B[4] >= nb[4] && B[5] >= nb[5]) return;
            vstart = B[f.v + 3];
        }
    }
}
