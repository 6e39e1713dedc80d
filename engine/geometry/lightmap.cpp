// Baked lightmaps: the 512 x 512 pages and their packing trees, sharing of
// identical small lightmaps, the GL textures the pages are grouped into, and
// the lightmap dump.
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include <SDL.h>
#include <algorithm>

// Packs finished lightmaps into pages and groups the pages into textures. packlightmap takes the
// lumels left in the shared buffers, looks for an identical small lightmap and otherwise has
// insertlightmap find room through a page's packing tree; uploadlightmaps later gives pages
// without a texture a tile in one. A bump-mapped lightmap uses a colour page (kind 1) and,
// directly behind it in lmpages, a direction page (kind 2) at the same coordinates, so the order
// of the pages carries meaning. Surfaces name a page by its index plus lmidreserved.
bool bakecheck = false, bakeaborted = false;

// The empty parentheses zero the page, so lumels not yet written are black; findambientlumel looks
// for such lumels.
lmpage::lmpage() : lmdata(new uint8_t[lmpagebytes]()) {}
lmpage::~lmpage()
{
    freepacktree(packroot);
    delete[] lmdata;
}

// Frees what hangs below b but not b itself, since a page's root box is a member of the page.
// Clearing the pointers turns b back into a leaf.
void freepacktree(packbox &b)
{
    for(packbox *&c : b.packchild)
    {
        if(!c) continue;
        freepacktree(*c);
        delete c;
        c = nullptr;
    }
}

// An abort is remembered: once bakeaborted is set, this function neither clears it nor touches
// bakecheck again.
void pollbakeabort()
{
    if(pollabort()) bakeaborted = true;
    else if(!bakeaborted) bakecheck = false;
}

// ---------------------------------------------------------------------------
// Placing lightmaps into pages

uint8_t lumelbuffer[maxlmsize * maxlmsize * 3], lightdirbuffer[maxlmsize * maxlmsize * 3];
// The size of the lightmap in the two buffers above. insertlightmap reads it from here while
// packlightmap goes by the surface's own size, so the two have to agree before packing.
int lmcurwidth = 0, lmcurheight = 0;
uint32_t lightmappreview = 0;

// The longest side, in lumels, for which packlightmap looks for a duplicate; 0 turns the search
// off. The upper limit of 6 also keeps both sides within the bytes of lmdedupentry.
INTVAR(lightcompress, 0, 3, 6, 0);

int lightambient() { return curmapheader.ambient; }

// Finds or cuts a free box of exactly w x h and sets x and y only on success. packavail bounds the
// shorter side of the free boxes below b, so a branch without enough room is turned down without a
// descent.
bool packboxinsert(packbox &b, uint16_t &x, uint16_t &y, uint16_t w, uint16_t h)
{
    if((b.packavail < w && b.packavail < h) || b.packw < w || b.packh < h) return false;
    if(b.packchild[0])
    {
        bool placed = packboxinsert(*b.packchild[0], x, y, w, h) || packboxinsert(*b.packchild[1], x, y, w, h);
        b.packavail = std::max(b.packchild[0]->packavail, b.packchild[1]->packavail);
        // Nothing is free below, so the children can go; packavail 0 makes the first test refuse
        // later requests for this box.
        if(!b.packavail) freepacktree(b);
        return placed;
    }
    if(b.packw == w && b.packh == h)
    {
        b.packavail = 0;
        x = b.packx;
        y = b.packy;
        return true;
    }
    packbox *c0 = new packbox, *c1 = new packbox;
    c0->packx = b.packx;
    c0->packy = b.packy;
    // Cuts first across the side with more room to spare. For 10 x 6 in an empty 512 x 512 box,
    // 506 < 502 fails, so a strip 6 high is split off. The next call cuts a piece 10 wide from
    // that strip, and the third meets an exact fit.
    if(b.packh - h < b.packw - w)
    {
        c0->packw = w;
        c0->packh = b.packh;
        c1->packx = uint16_t(b.packx + w);
        c1->packy = b.packy;
        c1->packw = uint16_t(b.packw - w);
        c1->packh = b.packh;
    }
    else
    {
        c0->packw = b.packw;
        c0->packh = h;
        c1->packx = b.packx;
        c1->packy = uint16_t(b.packy + h);
        c1->packw = b.packw;
        c1->packh = uint16_t(b.packh - h);
    }
    c0->packavail = std::min(c0->packw, c0->packh);
    c1->packavail = std::min(c1->packw, c1->packh);
    b.packchild[0] = c0;
    b.packchild[1] = c1;
    bool placed = packboxinsert(*c0, x, y, w, h);
    b.packavail = std::max(c0->packavail, c1->packavail);
    return placed;
}

static void copylumels(lmpage &p, int x, int y, const uint8_t *lumels, int w, int h)
{
    for(int row = 0; row < h; row++)
        memcpy(&p.lmdata[((y + row) * lmpagesize + x) * 3], &lumels[row * w * 3], w * 3);
}

// For kind 2, x and y are inputs, because directions must lie where their colours lie, and the
// packing tree is not used. For other kinds they are results. On failure neither the page nor the
// coordinates change.
bool insertintopage(lmpage &p, int &x, int &y, const uint8_t *lumels, int w, int h)
{
    if(p.lmkind != 2)
    {
        uint16_t px, py;
        if(!packboxinsert(p.packroot, px, py, uint16_t(w), uint16_t(h))) return false;
        x = px;
        y = py;
    }
    else if(x < 0 || y < 0 || x + w > lmpagesize || y + h > lmpagesize) return false;
    copylumels(p, x, y, lumels, w, h);
    p.lmcount++;
    p.lmlumels += w * h;
    return true;
}

// a colour page of a bump-mapped pair is only usable with its direction page behind it
static bool pairedcolourpage(int i)
{
    return lmpages[i]->lmkind == 1 && i + 1 < lmpages.length && lmpages[i + 1]->lmkind == 2;
}

// Takes the first page of this kind with room, or else appends a new one. Ids below lmidreserved
// belong to the reserved textures, hence the offset.
void insertlightmap(int kind, int &x, int &y, uint16_t &lmid)
{
    int w = lmcurwidth, h = lmcurheight;
    for(int i = 0; i < lmpages.length; i++)
    {
        if(lmpages[i]->lmkind != kind || (kind == 1 && !pairedcolourpage(i))) continue;
        if(!insertintopage(*lmpages[i], x, y, lumelbuffer, w, h)) continue;
        if(kind == 1) insertintopage(*lmpages[i + 1], x, y, lightdirbuffer, w, h);
        lmid = uint16_t(i + lmidreserved);
        return;
    }
    lmpage *p = new lmpage;
    // Set before the insertion, because insertintopage goes by the kind to choose between packing
    // and given coordinates.
    p->lmkind = kind;
    lmpages.append(p);
    lmid = uint16_t(lmpages.length - 1 + lmidreserved);
    insertintopage(*p, x, y, lumelbuffer, w, h);
    if(kind == 1)
    {
        // Has to be appended straight after its colour page: the directions are looked up at the
        // colour page's index + 1.
        lmpage *d = new lmpage;
        d->lmkind = 2;
        lmpages.append(d);
        insertintopage(*d, x, y, lightdirbuffer, w, h);
    }
}

// small placed lightmaps by content, so that identical ones share a rectangle
struct lmdedupentry
{
    uint16_t x, y, lmid;
    uint8_t w, h;
};
enum { lmdedupbuckets = 1024 };
static dynarray<lmdedupentry> lightmapdedup[lmdedupbuckets];

void clearlightmapdedup()
{
    for(dynarray<lmdedupentry> &b : lightmapdedup) b.shrink(0);
}

static bool samelumels(const lmpage &p, int x, int y, const uint8_t *lumels, int w, int h)
{
    for(int row = 0; row < h; row++)
        if(memcmp(&p.lmdata[((y + row) * lmpagesize + x) * 3], &lumels[row * w * 3], w * 3)) return false;
    return true;
}

// The hash only picks a bucket, so size, kind and lumels are compared in full. For kind 1 the
// directions must match too, or a surface with equal colours would take over another's directions.
static bool dedupmatches(const lmdedupentry &e, int kind, int w, int h)
{
    int page = e.lmid - lmidreserved;
    if(e.w != w || e.h != h || page < 0 || page >= lmpages.length || lmpages[page]->lmkind != kind) return false;
    if(!samelumels(*lmpages[page], e.x, e.y, lumelbuffer, w, h)) return false;
    return kind != 1 || (page + 1 < lmpages.length && samelumels(*lmpages[page + 1], e.x, e.y, lightdirbuffer, w, h));
}

// Fills in lmx, lmy and lmid of s. A small lightmap that had to be placed is entered in its
// bucket, so that the next identical one can share the rectangle.
void packlightmap(int kind, lightsurface &s)
{
    int w = s.lmwidth, h = s.lmheight, x = 0, y = 0;
    if(w > lightcompress || h > lightcompress)
    {
        insertlightmap(kind, x, y, s.lmid);
        s.lmx = uint16_t(x);
        s.lmy = uint16_t(y);
        return;
    }
    // Directions are left out and xor ignores the order of lumels, so different lightmaps may meet
    // in a bucket. Equal lumels cancel in pairs: a 2 x 1 lightmap of one colour hashes to 2 + 256
    // = 258.
    uint32_t hash = uint32_t(w) + 256 * uint32_t(h);
    for(int i = 0; i < w * h; i++)
    {
        const uint8_t *l = &lumelbuffer[i * 3];
        hash ^= uint32_t(l[0]) | uint32_t(l[1]) << 8 | uint32_t(l[2]) << 16;
    }
    dynarray<lmdedupentry> &bucket = lightmapdedup[hash & (lmdedupbuckets - 1)];
    for(int i = bucket.length - 1; i >= 0; i--)
    {
        const lmdedupentry &e = bucket[i];
        if(!dedupmatches(e, kind, w, h)) continue;
        s.lmx = e.x;
        s.lmy = e.y;
        s.lmid = e.lmid;
        return;
    }
    insertlightmap(kind, x, y, s.lmid);
    s.lmx = uint16_t(x);
    s.lmy = uint16_t(y);
    lmdedupentry e = {s.lmx, s.lmy, s.lmid, uint8_t(w), uint8_t(h)};
    bucket.append(e);
}

// ---------------------------------------------------------------------------
// GL textures

INTVARF(batchlightmaps, 0, 4, 256, 0);
// The largest tile count to which uploadlightmaps may round a texture up, leaving tiles blank
// instead of starting another texture for the last pages.
INTVARF(roundlightmaptex, 0, 4, 16, 0);
// Matters on the fixed path only, where the directions are not uploaded and are worked into the
// colours instead.
INTVARF(convertlms, 0, 1, 1, 0);

// The order counts: uploadlightmaps, reached through resetlighting, takes only pages without a
// texture, so the old textures go first. The geometry is rebuilt last, after the pages have
// received their new textures and offsets.
static void lightmapsettingchanged()
{
    freelightmapgltextures();
    resetlighting();
    rebuildworldgeometry(false);
}
void var_batchlightmaps() { lightmapsettingchanged(); }
void var_roundlightmaptex() { lightmapsettingchanged(); }
void var_convertlms() { lightmapsettingchanged(); }

// GL work waits for a context: the probe has run once there is one
static bool lightmapglready() { return glextensionstring()[0] != '\0'; }

// Without a context the id is 0, which freelightmapgltextures passes over.
static uint32_t newlightmapglid()
{
    GLuint id = 0;
    if(lightmapglready()) glGenTextures(1, &id);
    return id;
}

// A reserved texture is a single pixel. The call does nothing while the slot or the GL context
// does not exist yet.
void uploadreservedlightmap(int index, uint8_t r, uint8_t g, uint8_t b)
{
    if(index < 0 || index >= lightmapgltextures.length || !lightmapglready()) return;
    const uint8_t pixel[3] = {r, g, b};
    uploadteximage(lightmapgltextures[index].glid, 1, 1, pixel, 0, false, GL_RGB, GL_TEXTURE_2D, false, true);
}

// Fills the slots below lmidreserved, so that textures made from pages start at that index.
// Colours sit in even slots and flat directions in odd ones, the same order as in a page pair.
void reservelightmaptextures()
{
    while(lightmapgltextures.length < lmidreserved)
    {
        lightmapgltexture &t = lightmapgltextures.appendnew();
        t = lightmapgltexture();
        t.glid = newlightmapglid();
    }
    uint8_t a = uint8_t(lightambient());
    uploadreservedlightmap(0, a, a, a);
    uploadreservedlightmap(2, 128, 128, 128);
    uploadreservedlightmap(4, 0, 0, 0);
    for(int i = 1; i < lmidreserved; i += 2) uploadreservedlightmap(i, 128, 128, 255);
}

static bool isflatdirection(const uint8_t *l) { return l[0] == 128 && l[1] == 128 && l[2] == 255; }

// the first lumel of rows 0 and 1 that is black or already ambient (with a flat
// direction for a bump-mapped pair) becomes the page's ambient lumel
static void findambientlumel(int i)
{
    lmpage &p = *lmpages[i];
    bool bump = p.lmkind == 1;
    // A page keeps the ambient lumel it once got. Direction pages and colour pages without their
    // partner get none.
    if(p.ambientx >= 0 || !(p.lmkind == 0 || (bump && pairedcolourpage(i)))) return;
    uint8_t a = uint8_t(lightambient());
    uint8_t *dir = bump ? lmpages[i + 1]->lmdata : nullptr;
    for(int y = 0; y < 2; y++)
        for(int x = 0; x < lmpagesize; x++)
        {
            int at = (y * lmpagesize + x) * 3;
            uint8_t *l = &p.lmdata[at];
            bool black = !l[0] && !l[1] && !l[2], ambient = l[0] == a && l[1] == a && l[2] == a;
            if(!black && !(ambient && (!bump || isflatdirection(&dir[at])))) continue;
            // The page itself is altered, so this has to happen before its lumels are copied into
            // a texture; uploadlightmaps keeps that order.
            if(black)
            {
                l[0] = l[1] = l[2] = a;
                if(bump)
                {
                    dir[at] = dir[at + 1] = 128;
                    dir[at + 2] = 255;
                }
            }
            p.ambientx = x;
            p.ambienty = y;
            return;
        }
}

// texw is the row length of dst in lumels, and x and y are the tile's corner. Without convert, or
// without a direction page behind the colours, the page is copied unchanged.
void copylightmaptile(int page, uint8_t *dst, int texw, int x, int y, bool convert)
{
    const lmpage &p = *lmpages[page];
    const uint8_t *dir = convert && pairedcolourpage(page) ? lmpages[page + 1]->lmdata : nullptr;
    int a = lightambient();
    for(int row = 0; row < lmpagesize; row++)
    {
        uint8_t *out = &dst[((y + row) * texw + x) * 3];
        const uint8_t *in = &p.lmdata[row * lmpagesize * 3];
        if(!dir)
        {
            memcpy(out, in, lmpagesize * 3);
            continue;
        }
        const uint8_t *d = &dir[row * lmpagesize * 3];
        for(int i = 0; i < lmpagesize; i++)
        {
            // Direction bytes of 127 and below give a negative scale, and the result is then held
            // at ambient. A byte of 200 gives 145, and a colour of 100 becomes 100 * 145 / 255 =
            // 56; 255 leaves the colour as it is.
            int scale = 2 * d[i * 3 + 2] - 255;
            for(int c = 0; c < 3; c++) out[i * 3 + c] = uint8_t(std::max(in[i * 3 + c] * scale / 255, a));
        }
    }
}

static bool uploadablekind(int kind, bool fixed) { return fixed ? kind >= 0 && kind <= 1 : kind >= 0 && kind <= 2; }

// the pages not yet in a texture, in page order, fill one texture of 2^p tiles
static void filllightmaptexture(int kind, int p, bool fixed, int first)
{
    int index = lightmapgltextures.length;
    lightmapgltexture &t = lightmapgltextures.appendnew();
    t = lightmapgltexture();
    // The width takes the extra doubling when p is odd: p = 3 gives 2048 x 1024, eight tiles.
    t.texw = lmpagesize << ((p + 1) >> 1);
    t.texh = lmpagesize << (p >> 1);
    t.texkind = kind;
    t.glid = newlightmapglid();
    bool gl = lightmapglready(), convert = fixed && convertlms;
    // A single page that needs no conversion is uploaded straight from its own lumels. The staging
    // buffer starts zeroed, so tiles left over stay black.
    bool staging = gl && (p > 0 || (convert && lmpages[first]->lmkind == 1));
    uint8_t *buf = staging ? new uint8_t[size_t(t.texw) * t.texh * 3]() : nullptr;
    int x = 0, y = 0;
    for(int i = 0; i < lmpages.length; i++)
    {
        lmpage &pg = *lmpages[i];
        if(pg.lmtex != -1 || (fixed ? !uploadablekind(pg.lmkind, true) : pg.lmkind != kind)) continue;
        pg.lmtex = index;
        pg.lmoffsetx = x;
        pg.lmoffsety = y;
        // The first page with an ambient lumel supplies the one for the whole texture, shifted by
        // the offset of its tile.
        if(t.ambientx < 0 && pg.ambientx >= 0)
        {
            t.ambientx = x + pg.ambientx;
            t.ambienty = y + pg.ambienty;
        }
        if(buf) copylightmaptile(i, buf, t.texw, x, y, convert && pg.lmkind == 1);
        x += lmpagesize;
        if(x < t.texw) continue;
        x = 0;
        y += lmpagesize;
        if(y >= t.texh) break;
    }
    // The pages have been assigned above even without a context; only the upload depends on one.
    // Without a staging buffer, first is the page that took the sole tile.
    if(gl)
        uploadteximage(t.glid, t.texw, t.texh, buf ? buf : lmpages[first]->lmdata, 3, false, GL_RGB, GL_TEXTURE_2D,
                       false, true);
    delete[] buf;
}

// Pages that already have a texture are passed over, so a repeated call only adds the new ones.
// Ambient lumels are chosen in the counting loop, before the first texture is filled, because
// choosing one can also write to the direction page behind.
void uploadlightmaps()
{
    if(lightmapgltextures.length < lmidreserved) reservelightmaptextures();
    int counts[3] = {0, 0, 0};
    for(int i = 0; i < lmpages.length; i++)
    {
        lmpage &p = *lmpages[i];
        // kinds beyond the three a file may still name are never drawn
        if(p.lmtex != -1 || !uploadablekind(p.lmkind, false)) continue;
        counts[p.lmkind]++;
        findambientlumel(i);
    }
    bool fixed = renderpath == pathfixed;
    if(fixed)
    {
        // On the fixed path both colour kinds share textures, so their counts are joined;
        // direction pages are not uploaded.
        counts[0] += counts[1];
        counts[1] = counts[2] = 0;
    }
    int size = hwtexsize;
    if(maxtexsize && maxtexsize < size) size = maxtexsize;
    // The pages that fit the largest texture, capped by the setting: 2048 allows 4 * 4 = 16, which
    // a batchlightmaps of 4 cuts to 4. A limit of 0 still leads to textures of one page each.
    int limit = std::min((size / lmpagesize) * (size / lmpagesize), batchlightmaps);
    while(counts[0] || counts[1] || counts[2])
    {
        int first = -1;
        for(int i = 0; i < lmpages.length && first < 0; i++)
            if(lmpages[i]->lmtex == -1 && uploadablekind(lmpages[i]->lmkind, fixed)) first = i;
        if(first < 0) break;
        int k = fixed ? 0 : lmpages[first]->lmkind;
        // p becomes the largest exponent with 2^p pages at hand. With 7 pages and a limit and
        // roundlightmaptex of 4, the first texture takes 4. The other 3 give p = 1 with one page
        // left over, so p is raised to 2 and one tile stays blank.
        int n = std::min(limit, counts[k]), p = 0;
        while((2 << p) <= n) p++;
        counts[k] -= 1 << p;
        if(counts[k] > 0 && (2 << p) <= std::min(roundlightmaptex, limit))
        {
            counts[k] -= std::min(1 << p, counts[k]);
            p++;
        }
        filllightmaptexture(k, p, fixed, first);
    }
}

// Putting lmtex back to -1 is what makes uploadlightmaps take the pages again; their lumels and
// ambient lumels are kept. Without a context only the records are dropped.
void freelightmapgltextures()
{
    bool gl = lightmapglready();
    for(lightmapgltexture &t : lightmapgltextures)
        if(gl && t.glid) glDeleteTextures(1, &t.glid);
    lightmapgltextures.shrink(0);
    for(lmpage *p : lmpages)
    {
        p->lmtex = -1;
        p->lmoffsetx = p->lmoffsety = -1;
    }
    if(lightmappreview)
    {
        if(gl) glDeleteTextures(1, &lightmappreview);
        lightmappreview = 0;
    }
}

// The textures go first, while the pages they refer to can still be reset. The dedup entries name
// pages by index, so they must not outlive them.
void freelightmaps()
{
    freelightmapgltextures();
    for(lmpage *p : lmpages) delete p;
    lmpages.shrink(0);
    clearlightmapdedup();
}

// c points to eight sibling cubes. Cubes that have children are handled too, not just the leaves.
void clearallsurfaces(cube *c)
{
    for(int i = 0; i < 8; i++)
    {
        if(c[i].extinfo)
        {
            freecubesurfaces(c[i]);
            freecubenormals(c[i]);
        }
        if(c[i].subcubes) clearallsurfaces(c[i].subcubes);
    }
}

// ---------------------------------------------------------------------------
// Direction pages of maps older than version 26 were stored unrotated

static void rotatedirections(lmpage &dir, const lightsurface &s, int rotation)
{
    for(int y = s.lmy; y < s.lmy + s.lmheight && y < lmpagesize; y++)
        for(int x = s.lmx; x < s.lmx + s.lmwidth && x < lmpagesize; x++)
        {
            uint8_t *l = &dir.lmdata[(y * lmpagesize + x) * 3];
            // Both bytes are read before either is written, since most rotations need the old
            // pair. From (200, 100), rotation 1 makes (100, 55) and rotation 2 makes (55, 155);
            // the third byte is not affected.
            uint8_t u = l[0], v = l[1];
            switch(rotation)
            {
            case 1: l[0] = v; l[1] = uint8_t(255 - u); break;
            case 2: l[0] = uint8_t(255 - u); l[1] = uint8_t(255 - v); break;
            case 3: l[0] = uint8_t(255 - v); l[1] = u; break;
            case 4: l[0] = uint8_t(255 - u); break;
            case 5: l[1] = uint8_t(255 - v); break;
            }
        }
}

// Looks only at cubes without children that own their surfaces, and there only at faces whose
// texture has a bump lightmap shader and a rotation from 1 to 5.
static void rotatecubedirections(cube *c)
{
    for(int i = 0; i < 8; i++)
    {
        cube &k = c[i];
        if(k.subcubes)
        {
            rotatecubedirections(k.subcubes);
            continue;
        }
        if(!k.extinfo || !ownssurfaces(*k.extinfo)) continue;
        for(int o = 0; o < 6; o++)
        {
            const lightsurface &s = k.extinfo->lightsurfs[o];
            // lmid names the colour page, so the directions are one page further on. Ids below
            // lmidreserved have no page at all.
            int dirpage = s.lmid - lmidreserved + 1;
            if(s.lmid < lmidreserved || dirpage >= lmpages.length) continue;
            texslot &slot = texslotbyindex(k.facetex[o], false);
            bool bump = slot.shader && slot.shader->isvalid() && (slot.shader->type & shaderbumplightmap);
            if(bump && slot.rotation >= 1 && slot.rotation <= 5) rotatedirections(*lmpages[dirpage], s, slot.rotation);
        }
    }
}

// Changes the page data in place, so a second call would turn the directions again, and textures
// already uploaded do not follow. It therefore belongs after loading and before uploadlightmaps.
void rotatelmdirections() { rotatecubedirections(octroot); }

// ---------------------------------------------------------------------------
// dumplms

void dumplms()
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, lmpagesize, lmpagesize, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    if(!s) return;
    const char *map = gameclient ? gameclient->currentmap() : "";
    if(!map) map = "";
    // Only the part after the last slash goes into the file name, so a map called a/b gives
    // lightmap_b_0.bmp for page 0.
    const char *slash = strrchr(map, '/');
    if(slash) map = slash + 1;
    for(int i = 0; i < lmpages.length; i++)
    {
        uint8_t *pixels = (uint8_t *)s->pixels;
        // Rows are copied last to first, which flips the picture vertically, and one at a time
        // because the surface's pitch may be longer than a row of lumels.
        for(int r = 0; r < lmpagesize; r++)
            memcpy(&pixels[r * s->pitch], &lmpages[i]->lmdata[(lmpagesize - 1 - r) * lmpagesize * 3], lmpagesize * 3);
        fixedstring name;
        formatfixed(name, "lightmap_%s_%d.bmp", map, i);
        writebmp(s, name); // like every write, into the home directory
    }
    SDL_FreeSurface(s);
}
SCRIPTCOMMAND(dumplms, "");

// at exit only memory goes; the GL context is already gone
static struct lightmapteardown
{
    // Runs when static objects are destroyed. freelightmaps would not do here, as it goes through
    // the GL textures first.
    ~lightmapteardown()
    {
        for(lmpage *p : lmpages) delete p;
        lmpages.shrink(0);
    }
} lightmapteardownatexit;
