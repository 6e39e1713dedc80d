// The PVS section of a map file: the view-cell data block, the water-plane
// heights, the length of every cell and the view-cell tree.  A map file is
// outside input, so the reader checks everything it is given before anything
// is stored: counts and lengths agree, every cell's records lie in pre-order
// inside the cell, the tree is no deeper than the world and names only cells
// that exist.  A section that fails is dropped whole with one warning.
#include <string.h>
#include "engine/geometry/pvsinternal.h"
#include "engine/core/core.h"
#include "engine/world/world.h"

struct pvssection
{
    cellnode *root = nullptr;
    dynarray<pvscell> cells;
    dynarray<uint8_t> bytes;
    int planecount = 0;
    int heights[maxwaterplanes];

    ~pvssection()
    {
        if(!root) return;
        freecellnodes(root);
        delete root;
    }
};

enum
{
    waterplanesfollow = int(0x80000000u),
    maxcellnodes = maxmapcubes / 8 // the tree follows the octree's cube arrays
};

void freepvssection(pvssection *s) { delete s; }

// ---------------------------------------------------------------------------
// Reading

static bool readint32(mapreader &r, int &out)
{
    uint8_t b[4];
    if(!r.read(b, 4)) return false;
    out = int(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

// Every inner child's record is the next one in pre-order and lies inside the
// cell, and a record at level 0 has only leaf children: a query then visits
// each record at most once and never descends below a unit cube.
static bool checkrecord(const uint8_t *records, int at, int count, int level, int &next)
{
    const uint8_t *r = records + pvsrecordsize * at;
    for(int k = 0; k < 8; k++)
    {
        if((r[0] >> k) & 1) continue;
        int child = at + r[1 + k];
        if(level <= 0 || r[1 + k] == 0 || child != next || child >= count) return false;
        next++;
        if(!checkrecord(records, child, count, level - 1, next)) return false;
    }
    return true;
}

static bool checkcellrecords(const pvssection &s, int worldbits)
{
    for(const pvscell &c : s.cells)
    {
        int w = cellwaterbytes(c.length);
        int next = 1;
        if(!checkrecord(&s.bytes[c.offset + w], 0, (c.length - w) / pvsrecordsize, worldbits - 1, next)) return false;
    }
    return true;
}

struct treereader
{
    mapreader &r;
    int cellcount, maxdepth;
    int nodes = 0;
};

// a node at depth 1 (the root) .. maxdepth; false on anything out of bounds
static bool readcellnodes(treereader &t, cellnode &n, int depth)
{
    if(++t.nodes > maxcellnodes) return false;
    int mask = t.r.getbyte();
    if(mask < 0) return false;
    for(int k = 0; k < 8; k++)
    {
        if((mask >> k) & 1)
        {
            int index;
            if(!readint32(t.r, index) || index < -1 || index >= t.cellcount) return false;
            n.children[k].index = index;
            continue;
        }
        if(depth >= t.maxdepth) return false;
        cellnode *child = new cellnode;
        n.children[k].child = child;
        n.leafmask &= uint8_t(~(1 << k));
        if(!readcellnodes(t, *child, depth + 1)) return false;
    }
    return true;
}

static const char *readsection(mapreader &r, pvssection &s, int cellcount, int worldbits)
{
    int total;
    if(!readint32(r, total)) return "it is cut short";
    if(total & waterplanesfollow)
    {
        total &= ~waterplanesfollow;
        if(!readint32(r, s.planecount)) return "it is cut short";
        if(s.planecount < 1 || s.planecount > maxwaterplanes) return "its water-plane count is out of range";
        for(int i = 0; i < s.planecount; i++)
            if(!readint32(r, s.heights[i])) return "it is cut short";
    }
    // every cell holds at least one record
    if(total > maxpvsbytes || cellcount > total / pvsrecordsize) return "its size does not fit its view cells";
    int sum = 0;
    for(int i = 0; i < cellcount; i++)
    {
        int lo = r.getbyte(), hi = r.getbyte();
        if(hi < 0) return "it is cut short";
        int length = lo | hi << 8, w = cellwaterbytes(length);
        if(w > 4 || length - w < pvsrecordsize) return "a view cell has a bad length";
        if(length > total - sum) return "its lengths do not add up";
        s.cells.append({sum, length});
        sum += length;
    }
    if(sum != total) return "its lengths do not add up";
    // in pieces, so a short stream never makes the whole block
    while(s.bytes.length < total)
    {
        int n = lesserof(total - s.bytes.length, 1 << 16);
        s.bytes.ensurecapacity(s.bytes.length + n);
        if(!r.read(s.bytes.data + s.bytes.length, size_t(n))) return "it is cut short";
        s.bytes.length += n;
    }
    if(!checkcellrecords(s, worldbits)) return "a view cell has bad records";
    s.root = new cellnode;
    treereader t{r, cellcount, worldbits};
    if(!readcellnodes(t, *s.root, 1)) return r.overrun ? "it is cut short" : "its view-cell tree is malformed";
    return nullptr;
}

pvssection *readpvssection(mapreader &r, int cellcount, int worldbits, const char *mapname)
{
    pvssection *s = new pvssection;
    for(int &h : s->heights) h = -1;
    const char *fault = readsection(r, *s, cellcount, worldbits);
    if(!fault) return s;
    consoleprint(linewarning, "map %s has a bad PVS section (%s): loading it without", mapname, fault);
    delete s;
    return nullptr;
}

void usepvssection(pvssection *s)
{
    clearpvs();
    if(!s) return;
    cellroot = s->root;
    s->root = nullptr;
    pvscells.appendn(s->cells.data, s->cells.length);
    pvsbytes.appendn(s->bytes.data, s->bytes.length);
    pvswaterplanecount = s->planecount;
    for(int i = 0; i < maxwaterplanes; i++)
    {
        pvswaterplanes[i].height = i < s->planecount ? s->heights[i] : -1;
        pvswaterplanes[i].surfaces.shrink(0);
    }
    delete s;
}

// ---------------------------------------------------------------------------
// Writing

static void putint32(mapwriter &w, int v)
{
    uint32_t u = uint32_t(v);
    for(int i = 0; i < 4; i++) w.put(int((u >> (8 * i)) & 0xFF));
}

static void writecellnodes(mapwriter &w, const cellnode &n)
{
    w.put(n.leafmask);
    for(int k = 0; k < 8; k++)
    {
        if(n.isleaf(k)) putint32(w, n.children[k].index);
        else writecellnodes(w, *n.children[k].child);
    }
}

void writepvssection(mapwriter &w)
{
    if(!cellroot || pvscells.empty()) return;
    int total = pvsbytes.length;
    putint32(w, pvswaterplanecount ? total | waterplanesfollow : total);
    if(pvswaterplanecount)
    {
        putint32(w, pvswaterplanecount);
        // every height the count promises, so a table read from a file
        // with a negative entry before the last is written back whole
        for(int i = 0; i < pvswaterplanecount; i++) putint32(w, pvswaterplanes[i].height);
    }
    // a cell's records are bounded by their 8-bit distances, far below 64 kB
    for(const pvscell &c : pvscells) w.putu16(c.length);
    w.put(pvsbytes.data, pvsbytes.length);
    writecellnodes(w, *cellroot);
}
