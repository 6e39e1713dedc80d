// The octree section of map files: nodes depth-first, each with its shape,
// textures, material, lightmap surfaces, normals and merge records, and the
// whole-tree conversions of old files.
#include "engine/driver/mapinternal.h"
#include "engine/geometry/geometry.h"

// Turns the stored octree bytes into cubes and back. readcubes, readcube and readchildren call
// each other down the tree, halving the size at each level, and branch on the file version to
// convert older layouts. The first bad node sets rd.garbage, which ends the loops on the way back
// up. writecubes emits the layout the newest branches read, so the two sides must change together.
// The remaining functions convert or measure a tree already in memory. Surfaces are read as raw
// bytes, hence the size check.
static_assert(sizeof(lightsurface) == 16, "a stored lightmap surface is 16 bytes");

// Old files store a small number where newer ones store flags: 5 becomes lava plus death, and a
// value outside 0 to 7 becomes air.
int convertoldmaterial(int mat)
{
    static const uint8_t oldmats[8] = {materialair, materialwater, materialclip, materialglass | materialclip,
                                       materialnoclip, materiallava | materialdeath, materialaiclip, materialdeath};
    return mat >= 0 && mat < 8 ? int(oldmats[mat]) : int(materialair);
}

// Counts the set bits among the low six. Reader and writer both use it to get the number of merge
// records from the root bits, so 0x25 means three records.
static int popcount6(int bits)
{
    int n = 0;
    for(int i = 0; i < 6; i++) n += (bits >> i) & 1;
    return n;
}

// Each step lifts an id to the next numbering, so the oldest must run first. For version 9, id 1
// becomes 2, then 3, then 4 because it passed 2, and finally 6 because it passed 3.
static uint16_t convertlmid(uint16_t id, int version)
{
    if(version <= 9) id = uint16_t(id + 1);
    if(version <= 17 && id)
    {
        id = uint16_t(id + 1);
        if(id > 2) id = uint16_t(id + 1);
    }
    if(version <= 18 && id > 3) id = uint16_t(id + 2);
    return id;
}

// the ids a page or patch from the file cannot back are cleared
static void checklightsurface(lightsurface &s, int lightmapcount)
{
    // Ids below lmidreserved refer to no page and need no check. For the others the page index is
    // the id less lmidreserved, and a patch may end exactly on the page edge.
    if(s.lmid < lmidreserved) return;
    if(s.lmid - lmidreserved >= lightmapcount || s.lmx + s.lmwidth > lmpagesize || s.lmy + s.lmheight > lmpagesize)
        s.lmid = lmidambient;
}

// The top three bits of each minimum are a base shared with its maximum; it is removed and the
// rest scaled by 4. A umin of 0x2010 with a umax of 0x2020 becomes 0x40 and 0x80. Both bases are
// saved first because the minimums are overwritten.
static void convertmergerec(mergerec &m)
{
    uint16_t ut = m.umin & 0xE000, vt = m.vmin & 0xE000;
    m.umin = uint16_t((m.umin - ut) * 4);
    m.umax = uint16_t((m.umax - ut) * 4);
    m.vmin = uint16_t((m.vmin - vt) * 4);
    m.vmax = uint16_t((m.vmax - vt) * 4);
}

// Bits 0 to 5 of mask say which faces have a record; 0x40 says that 12 bytes of normals follow
// each of those records.
static void readsurfaces(octreereader &rd, cube &c, int mask)
{
    mapreader &r = rd.r;
    newcubesurfaces(c);
    bool withnormals = (mask & 0x40) != 0;
    if(withnormals) alloccubenormals(c);
    cubeextension &e = *c.extinfo;
    bool lit = false, bright = false;
    for(int o = 0; o < 6; o++)
    {
        lightsurface &s = e.lightsurfs[o];
        if(mask & (1 << o))
        {
            r.read(&s, sizeof(lightsurface));
            // Only lmx, lmy and lmid are 16-bit values; the ten bytes before them need no
            // swapping.
            fromlittleendian(&s.lmx, 2, 3);
            if(rd.version <= 18) s.lmid = convertlmid(s.lmid, rd.version);
            checklightsurface(s, rd.lightmapcount);
            if(withnormals) r.read(&e.facenormals[o * 12], 12);
        }
        else s.lmid = lmidambient;
        if(s.lmid == lmidbright) bright = true;
        else if(s.lmid != lmidambient) lit = true;
    }
    // Without a face on a real page the surface array is dropped. If a face was bright, the cube
    // then gets the bright surfaces instead, so the free must come first.
    if(!lit)
    {
        freecubesurfaces(c);
        if(bright) setbrightsurfaces(c);
    }
}

// The low six bits are the merged faces, and 0x80 announces a byte of root bits. One record
// follows per root bit, packed in bit order, so the array is indexed by record and not by face.
static void readmerges(octreereader &rd, cube &c)
{
    mapreader &r = rd.r;
    int merged = r.getbyte();
    cubeextension &e = *getcubeextension(c);
    e.mergedfaces = uint8_t(merged & facebits);
    if(!(merged & 0x80)) return;
    int roots = r.getbyte() & 0xFF;
    e.mergeroots = uint8_t(roots);
    int n = popcount6(roots & facebits);
    if(!n) return;
    e.mergerecs = new mergerec[n];
    for(int i = 0; i < n; i++)
    {
        mergerec &m = e.mergerecs[i];
        m.umin = uint16_t(r.getu16());
        m.umax = uint16_t(r.getu16());
        m.vmin = uint16_t(r.getu16());
        m.vmax = uint16_t(r.getu16());
        if(rd.version <= 25) convertmergerec(m);
    }
}

static void garbagefound(octreereader &rd, const char *problem)
{
    rd.garbage = true;
    copyfixed(rd.problem, problem);
}

// The count goes up before the allocation, so the limit is tested before memory is taken. The
// children are attached before they are read, so after a failure they still hang in the tree and
// are freed with it.
static bool readchildren(octreereader &rd, cube &c, int size)
{
    // nesting below the unit cube, or more cubes than any world holds, cannot come from a real tree
    rd.cubes += 8;
    if(size <= 1 || rd.cubes > maxmapcubes)
    {
        garbagefound(rd, size <= 1 ? "its octree nests below the unit cube" : "its octree holds too many cubes");
        return false;
    }
    c.subcubes = alloccubes(cubeemptyword);
    return readcubes(rd, c.subcubes, size / 2);
}

// The low three bits of the first byte choose the node kind and 0x80 marks merge data. Kind 0 is
// only a branch; kind 4 has its own textures and surfaces, with its children stored after them.
void readcube(octreereader &rd, cube &c, int size)
{
    mapreader &r = rd.r;
    int type = r.getbyte();
    if(r.overrun)
    {
        garbagefound(rd, "its octree ends early");
        return;
    }
    switch(type & 7)
    {
    case 0: readchildren(rd, c, size); return;
    case 1: c.setshape(cubeemptyword); break;
    case 2: c.setshape(cubesolidword); break;
    case 3: r.read(c.edgebytes, 12); break;
    case 4: break;
    default:
        garbagefound(rd, "its octree has a node of an unknown type");
        return;
    }
    // From version 14 a texture slot takes two bytes; older files hold one byte a face, so their
    // slots end at 255.
    if(rd.version >= 14)
    {
        // the six little-endian slots at once: a map is millions of these
        r.read(c.facetex, sizeof(c.facetex));
        fromlittleendian(c.facetex, 2, 6);
    }
    else
        for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(r.getbyte() & 0xFF);
    if(rd.version <= 6) r.skip(3);
    else
    {
        int mask = r.getbyte() & 0xFF;
        if(mask & 0x80)
        {
            int mat = r.getbyte() & 0xFF;
            if(rd.version <= 26) mat = convertoldmaterial(mat);
            getcubeextension(c)->matid = uint8_t(mat);
        }
        // A mask of 0x40 without face bits is legal and has no surface or normal bytes behind it,
        // so nothing may be read for it.
        if(mask & facebits) readsurfaces(rd, c, mask);
        if(rd.version >= 20 && (type & 0x80)) readmerges(rd, c);
    }
    // Checked again before going deeper, so that values read past the end do not start another
    // level.
    if(r.overrun)
    {
        garbagefound(rd, "its octree ends early");
        return;
    }
    if((type & 7) == 4) readchildren(rd, c, size);
}

bool readcubes(octreereader &rd, cube *c, int size)
{
    for(int i = 0; i < 8 && !rd.garbage; i++) readcube(rd, c[i], size);
    return !rd.garbage;
}

// Callers pass the start of a face's 12 bytes, so only its first three decide whether the normals
// count as default.
static bool defaultnormal(const uint8_t *n) { return n[0] == 128 && n[1] == 128 && n[2] == 128; }

// Writes the same 16 bytes readsurfaces takes: ten single bytes, then the three 16-bit fields in
// order.
static void writesurface(mapwriter &w, const lightsurface &s)
{
    w.put(&s, 10);
    w.putu16(s.lmx);
    w.putu16(s.lmy);
    w.putu16(s.lmid);
}

// Writes the mask, material, faces and merges in the order readcube expects. With nolighting set,
// surfaces and normals are treated as absent, while material and merges are still written.
static void writenodedata(const cube &c, mapwriter &w, bool nolighting)
{
    const cubeextension *e = c.extinfo;
    if(!e)
    {
        w.put(0);
        return;
    }
    int mask = e->matid ? 0x80 : 0;
    const uint8_t *normals = nolighting ? nullptr : e->facenormals;
    const lightsurface *surfs = nolighting ? nullptr : e->lightsurfs;
    if(normals)
    {
        mask |= 0x40;
        for(int o = 0; o < 6; o++) if(!defaultnormal(&normals[o * 12])) mask |= 1 << o;
    }
    if(surfs)
        for(int o = 0; o < 6; o++) if(surfs[o].lmid >= lmidreserved) mask |= 1 << o;
    w.put(mask);
    if(e->matid) w.put(e->matid);
    if(surfs || normals)
        for(int o = 0; o < 6; o++)
        {
            if(!(mask & (1 << o))) continue;
            // A surface record comes before the normals in the file, so a cube with normals alone
            // gets 16 zero bytes to keep the reader in step.
            if(surfs) writesurface(w, surfs[o]);
            else for(int k = 0; k < 16; k++) w.put(0);
            if(normals) w.put(&normals[o * 12], 12);
        }
    // This must be the same test that sets 0x80 on the node type in writecubes, or the reader
    // would skip these bytes or look for bytes that are not there.
    if(e->mergedfaces)
    {
        w.put((e->mergedfaces & facebits) | (e->mergeroots ? 0x80 : 0));
        if(e->mergeroots)
        {
            w.put(e->mergeroots);
            int n = popcount6(e->mergeroots & facebits);
            for(int i = 0; i < n; i++)
            {
                // The root bits have already promised n records, so zeros stand in when the array
                // is null.
                mergerec m = e->mergerecs ? e->mergerecs[i] : mergerec{0, 0, 0, 0};
                w.putu16(m.umin);
                w.putu16(m.umax);
                w.putu16(m.vmin);
                w.putu16(m.vmax);
            }
        }
    }
}

void writecubes(cube *c, mapwriter &w, bool nolighting)
{
    for(int i = 0; i < 8; i++)
    {
        const cube &n = c[i];
        const cubeextension *e = n.extinfo;
        // A branch without surfaces shrinks to a single zero byte and its children. One with
        // surfaces goes on below as type 4.
        if(n.subcubes && (!e || !e->lightsurfs))
        {
            w.put(0);
            writecubes(n.subcubes, w, nolighting);
            continue;
        }
        int type;
        // Subcubes are tested first because a branch also has edge words, which say nothing about
        // its children.
        if(n.subcubes) type = 4;
        else if(n.edgeword(0) == cubeemptyword) type = 1;
        else if(n.issolid()) type = 2;
        else type = 3;
        if(e && e->mergedfaces) type |= 0x80;
        w.put(type);
        if((type & 7) == 3) w.put(n.edgebytes, 12);
        for(int o = 0; o < 6; o++) w.putu16(n.facetex[o]);
        writenodedata(n, w, nolighting);
        if(n.subcubes) writecubes(n.subcubes, w, nolighting);
    }
}

template<class T> static void swapvalues(T &a, T &b)
{
    T t = a;
    a = b;
    b = t;
}

// Exchanges the x and z edge words and the faces 0 and 1 with 4 and 5, through the whole tree.
// Faces 2 and 3 stay, and the order of the eight children is not touched.
void swapcubeaxes(cube *c)
{
    for(int i = 0; i < 8; i++)
    {
        cube &n = c[i];
        uint32_t x = n.edgeword(0), z = n.edgeword(2);
        n.setedgeword(0, z);
        n.setedgeword(2, x);
        swapvalues(n.facetex[0], n.facetex[4]);
        swapvalues(n.facetex[1], n.facetex[5]);
        // brightsurfaces is one array shared between cubes, so swapping inside it would change the
        // others too.
        if(n.extinfo && n.extinfo->lightsurfs && n.extinfo->lightsurfs != brightsurfaces)
        {
            swapvalues(n.extinfo->lightsurfs[0], n.extinfo->lightsurfs[4]);
            swapvalues(n.extinfo->lightsurfs[1], n.extinfo->lightsurfs[5]);
        }
        if(n.subcubes) swapcubeaxes(n.subcubes);
    }
}

// cubes that splitting one leaf of this size down to the leaf size makes
static long long leafsplitcubes(int size) { return size > maxleafsize ? 8 + 8 * leafsplitcubes(size / 2) : 0; }

// Here size is the width of the cubes in c. A leaf twice maxleafsize adds 8 cubes, one four times
// as wide 8 + 8 * 8 = 72. Counting stops once n passes limit, so a result above limit only means
// too many and is no exact total.
long long countsplitcubes(const cube *c, int size, long long limit)
{
    long long n = 0;
    if(size <= maxleafsize) return 0;
    for(int i = 0; i < 8 && n <= limit; i++)
        n += c[i].subcubes ? countsplitcubes(c[i].subcubes, size / 2, limit - n) : 8 + 8 * leafsplitcubes(size / 2);
    return n;
}

void splitoversizecubes(cube *c, int size)
{
    if(size <= maxleafsize) return;
    for(int i = 0; i < 8; i++)
    {
        if(!c[i].subcubes) subdividecube(c[i], true, false);
        // Tested again because subdividecube may leave the cube without children. Each level
        // halves size until maxleafsize ends the recursion.
        if(c[i].subcubes) splitoversizecubes(c[i].subcubes, size / 2);
    }
}
