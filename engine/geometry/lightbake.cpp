// Baking static light into the lightmap pages: the lighting settings and
// their quality presets, the whole bake and the patch that the editor's
// calclight and patchlight run, with their progress screen and Escape to
// abort, the walk over the octree, the lights that can reach a face, and the
// set-up of a face's lightmap before its lumels are sampled.
#include <math.h>
#include <string.h>
#include <algorithm>
#include <SDL.h>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "util/numbers.h"

// Computes static light for the octree's faces and stores it in lightmap pages. bakelightmaps
// starts from nothing, while patchlightmaps keeps existing pages and fills in cubes without a
// baked face; both go through bakeworld, bakecubes and bakecube. For each face, bakeface gathers
// the lights, has setupsurface lay out and sample the lumels, and packs the result. The current
// face's settings and lights travel in globals, so faces must be baked one at a time. A timer
// raises bakecheck, and the walk answers it by drawing progress and polling for an abort, which
// then unwinds through the return values and bakeaborted.
INTVARF(lightprecision, 1, 32, 1024, 0);
void var_lightprecision() { curmapheader.lightprecision = lightprecision; }
INTVARF(lighterror, 1, 8, 16, 0);
void var_lighterror() { curmapheader.lighterror = lighterror; }
INTVARF(bumperror, 1, 3, 16, 0);
void var_bumperror() { curmapheader.bumperror = uint8_t(bumperror); }
INTVARF(lightlod, 0, 0, 10, 0);
void var_lightlod() { curmapheader.lightlod = lightlod; }
// kept for old scripts; its header byte belongs to lodsize, so it writes nothing
INTVAR(worldlod, 0, 0, 1, 0);
INTVARF(ambient, 1, 25, 64, 0);
void var_ambient() { curmapheader.ambient = uint8_t(ambient); }
INTVAR(blurlms, 0, 0, 2, bitoverrideonly);
INTVAR(blurskylight, 0, 0, 2, bitoverrideonly);
INTVAR(edgetolerance, 1, 4, 8, 0);
INTVAR(adaptivesample, 0, 1, 1, 0);
INTVAR(patchnormals, 0, 0, 1, 0);

int lightshadows = 1, lightaalevel = 3, lightmodelshadows = 0;
// bakeface sets this, lightface and lightrotation before it calls setupsurface, which does not
// take them as arguments. They describe the face in hand and are stale once the next face begins.
bool lightbump = false;
int lightface = 0, lightrotation = 0;
dynarray<const mapentity *> facelights, facelights2;

static int bakeprogresscount = 0, bakepreviewcount = 0;
// Added to the lumel total on the progress screen. A patch sets it to minus the lumels that were
// already there, so the screen shows just what the patch has added.
static long long bakeusedbase = 0;

// Maps quality -2..3 to rows 0..5 of the table; quality 1 picks row 3, which is 1, 3, 0, the same
// as the initial values. Anything outside the range is refused and leaves the settings alone.
bool setlightquality(int q)
{
    static const int presets[6][3] = {{0, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 3, 1}, {1, 3, 2}};
    if(q < -2 || q > 3) return false;
    lightshadows = presets[q + 2][0];
    lightaalevel = presets[q + 2][1];
    lightmodelshadows = presets[q + 2][2];
    return true;
}

// One channel above the ambient level is enough. gatherfacelights uses this to keep faces that no
// light entity reaches, as the sky may still light them.
bool skybrighter()
{
    int a = lightambient();
    const uint8_t *s = curmapheader.skylight;
    return s[0] > a || s[1] > a || s[2] > a;
}

// Without arguments it returns the current colour. A missing green copies red and a missing blue
// copies green, so a single 40 sets 40, 40, 40 and the pair 40, 60 sets 40, 60, 60.
static void skylight(const char *r, const char *g, const char *b)
{
    uint8_t *s = curmapheader.skylight;
    if(!*r)
    {
        fixedstring text;
        formatfixed(text, "%d %d %d", s[0], s[1], s[2]);
        result(text);
        return;
    }
    s[0] = uint8_t(parseint(r));
    s[1] = *g ? uint8_t(parseint(g)) : s[0];
    s[2] = *b ? uint8_t(parseint(b)) : s[1];
}
SCRIPTCOMMAND(skylight, "sss");

// ---------------------------------------------------------------------------
// Progress and Escape

static Uint32 baketimer(Uint32 interval, void *)
{
    // SDL runs timer callbacks on a thread of its own, so this one just raises a flag. The drawing
    // and event polling are left to bakecontinues on the baking thread.
    bakecheck = true;
    return interval;
}

// used lumels over the room of all pages, 0..1; 64-bit so that many pages stay positive
static float pageuse(long long used)
{
    long long room = (long long)lmpages.length * lmpagesize * lmpagesize;
    return room ? float(double(used) / double(room)) : 0;
}
int pagepercent(long long used, int pages)
{
    long long room = (long long)pages * lmpagesize * lmpagesize;
    return room ? int(used * 100 / room) : 0;
}

static long long usedlumels()
{
    long long n = 0;
    for(const lmpage *p : lmpages) n += p->lmlumels;
    return n;
}
static int lightmapcount()
{
    int n = 0;
    for(const lmpage *p : lmpages) n += p->lmcount;
    return n;
}

// the newest colour page: the last page of kind 0 or 1
static int previewpage()
{
    for(int i = lmpages.length - 1; i >= 0; i--)
        if(lmpages[i]->lmkind != 2) return i;
    return -1;
}

static void bakeprogress()
{
    // bakecubes counts one step per array of eight cubes, which is the unit of cubearrays, so the
    // bar fills up as the walk ends. An empty world shows 0 instead of dividing by zero.
    float bar1 = cubearrays ? float(bakeprogresscount) / float(cubearrays) : 0;
    fixedstring text1;
    formatfixed(text1, "%d%%", int(bar1 * 100));
    float u = pageuse(bakeusedbase + usedlumels());
    fixedstring text2;
    formatfixed(text2, "%d textures %d%% utilized", lmpages.length, int(u * 100));
    if(hwtexsize >= lmpagesize && !lightmappreview)
    {
        glGenTextures(1, &lightmappreview);
        uploadteximage(lightmappreview, lmpagesize, lmpagesize, nullptr, 1, false, GL_RGB, GL_TEXTURE_2D, false, true);
    }
    int page = lightmappreview && !bakeaborted ? previewpage() : -1;
    // Uploads the page on the first call and then on each fourth one, to limit the cost of copying
    // a whole page. The counter moves only while there is a page to show, and as long as it is 0
    // the texture has no contents, so the last argument below stays 0.
    if(page >= 0 && (bakepreviewcount++ % 4) == 0)
    {
        glBindTexture(GL_TEXTURE_2D, lightmappreview);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, lmpagesize, lmpagesize, GL_RGB, GL_UNSIGNED_BYTE, lmpages[page]->lmdata);
    }
    showprogress(bar1, text1, u, text2, bakepreviewcount ? lightmappreview : 0);
}

// Cheap enough to call for each cube and face: until the timer raises bakecheck it returns at
// once. Callers must stop when it returns false, and some also test bakeaborted directly to leave
// their loops.
bool bakecontinues()
{
    if(!bakecheck) return true;
    if(bakeaborted) return false;
    bakeprogress();
    pollbakeabort();
    return !bakeaborted;
}

// ---------------------------------------------------------------------------
// Lights of a face

static bool lightreaches(const mapentity &l, const vec3 *corners, const vec3 *normals, const int *which)
{
    int r = l.entattrs[0];
    if(r < 0) return false;
    // which lists the corners to test, and -1 in its last place means three instead of four. The
    // normals are indexed by k, not by which[k], because the second triangle's normals are stored
    // as 0, 1, 2 for corners 0, 2, 3.
    for(int k = 0; k < 3 + (which[3] >= 0); k++)
    {
        float d = (l.entpos - corners[which[k]]).dot(normals[k]);
        // d is the distance in front of the corner along its normal, not the distance to the
        // light. One corner that faces the light within its radius is enough, and radius 0 reaches
        // any distance.
        if(d >= 0 && (r == 0 || d < r)) return true;
    }
    return false;
}

// Fills facelights for the face or its first triangle, and facelights2 for the second triangle
// when second is given. Both are emptied first, so they hold the lights of the latest call only.
// It returns true without any light if the sky outshines the ambient level.
bool gatherfacelights(const vec3 &o, float size, const vec3 corners[4], const vec3 normals[4], const vec3 *second)
{
    facelights.shrink(0);
    facelights2.shrink(0);
    dynarray<mapentity *> &ents = mapentities();
    // The cached list covers one light cache cell, so it serves only boxes no larger than such a
    // cell. Larger boxes go through all entities.
    bool cached = float(1 << lightcachesize) >= size;
    const dynarray<int> *cell = cached ? &lightsincell(o.x, o.y) : nullptr;
    int count = cached ? cell->length : ents.length;
    static const int flat[4] = {0, 1, 2, 3}, first[4] = {0, 1, 2, -1}, other[4] = {0, 2, 3, -1};
    for(int i = 0; i < count; i++)
    {
        int index = cached ? (*cell)[i] : i;
        // A cached index can lie past the end of the entity list and must not be used to read it.
        if(index >= ents.length) continue;
        const mapentity &l = *ents[index];
        if(l.entkind != entlight) continue;
        int r = l.entattrs[0];
        bool outside = false;
        for(int k = 0; k < 3; k++)
            if(r > 0 && (l.entpos[k] < o[k] - r || l.entpos[k] > o[k] + size + r)) outside = true;
        if(outside) continue;
        if(!second)
        {
            if(lightreaches(l, corners, normals, flat)) facelights.append(&l);
            continue;
        }
        if(lightreaches(l, corners, normals, first)) facelights.append(&l);
        if(lightreaches(l, corners, second, other)) facelights2.append(&l);
    }
    return !facelights.empty() || !facelights2.empty() || skybrighter();
}

// ---------------------------------------------------------------------------
// Lightmap size and set-up

float lumeldensity(int smallest)
{
    // a precision of 1 halves to at least 1
    if(smallest < (1 << lightlod)) return 16.0f / float(std::max(1, lightprecision / 2));
    // Lumels per world unit: a precision of 32 gives 0.5, one lumel for every two units. Faces
    // whose smallest extent is below 1 << lightlod get about twice that; with lightlod 3 these are
    // the faces under 8 units.
    return 16.0f / float(lightprecision);
}

static int lumelspan(float extent, float density)
{
    return std::max(2, std::min(int(maxlmsize), int(ceilf((extent + 1) * density))));
}

// A face with two planes shares one lightmap, the first triangle's rows above the second's. If the
// rows together exceed maxlmsize, both parts shrink in proportion: 16 and 6 rows under a limit of
// 11 give h 11 and rows1 11 * 16 / 22 = 8. Width and height come out as at least 2, provided
// maxlmsize is no smaller.
void lightmapsize(float width, float height1, float height2, bool twoplanes, float density, int &w, int &h, int &rows1)
{
    w = lumelspan(width, density);
    int r1 = std::max(2, int(ceilf((height1 + 1) * density)));
    int r2 = twoplanes ? std::max(2, int(ceilf((height2 + 1) * density))) : 0;
    int total = r1 + r2;
    h = std::min(total, int(maxlmsize));
    rows1 = h * r1 / total;
    // each part keeps two rows where there is room for them
    if(twoplanes && h >= 4) rows1 = std::max(2, std::min(h - 2, rows1));
}

static vec3 unitbetween(const vec3 &a, const vec3 &b) { return (b - a).makeunit(); }

// a row step over the rows of a part; a part of a single row does not step
static vec3 rowstep(const vec3 &axis, float extent, int rows) { return rows > 1 ? axis * (extent / float(rows - 1)) : vec3(0, 0, 0); }

// Lays a lumel grid over the face, samples it and writes each corner's place in it as two bytes. A
// flat face uses one grid. A bent face is split along the diagonal from corner 0 to corner 2, with
// a grid for each triangle, and both share the column axis u. It returns false as soon as a
// sampling call does, and texcoords is then not filled.
bool setupsurface(const vec3 planes[2], int planecount, const vec3 c[4], const vec3 n[4], const vec3 *second,
                  uint8_t texcoords[8])
{
    bool two = planecount > 1;
    vec3 u, v1, v2;
    if(!two)
    {
        // Corners 0 and 1 coincide when the face has collapsed to a triangle; the direction to
        // corner 2 then keeps u from being made from a zero vector.
        u = c[1] != c[0] ? unitbetween(c[0], c[1]) : unitbetween(c[0], c[2]);
        v1 = planes[0].cross(u);
    }
    else
    {
        // With u on the shared diagonal, v1 and v2 are each perpendicular to it within their own
        // plane, so the rows of both parts run parallel to the fold.
        u = unitbetween(c[0], c[2]);
        v1 = u.cross(planes[0]);
        v2 = planes[1].cross(u);
    }
    float umin = 0, umax = 0, vmin1 = 0, vmax1 = 0, vmin2 = 0, vmax2 = 0;
    for(int k = 1; k < 4; k++)
    {
        vec3 rel = c[k] - c[0];
        float pu = rel.dot(u);
        umin = std::min(umin, pu);
        umax = std::max(umax, pu);
        // Corners 1 and 2 belong to the first triangle, 2 and 3 to the second. Corner 0 is the
        // origin of the measurements, which is why the minima and maxima start at 0.
        if(!two || k < 3)
        {
            float pv = rel.dot(v1);
            vmin1 = std::min(vmin1, pv);
            vmax1 = std::max(vmax1, pv);
        }
        if(two && k >= 2)
        {
            float pv = rel.dot(v2);
            vmin2 = std::min(vmin2, pv);
            vmax2 = std::max(vmax2, pv);
        }
    }
    float width = umax - umin, height1 = vmax1 - vmin1, height2 = vmax2;
    int smallest = int(std::min(width, height1));
    if(two) smallest = std::min(smallest, int(height2));
    float density = lumeldensity(smallest);
    int w, h, rows1;
    lightmapsize(width, height1, height2, two, density, w, h, rows1);
    lmcurwidth = w;
    lmcurheight = h;
    if(!two) rows1 = h;

    // The first and last columns fall on the edges of the face, so w lumels span w - 1 steps.
    // lightmapsize must give at least 2 columns for this division.
    vec3 ustep = u * (width / float(w - 1));
    vec3 origin1, step1, origin2, step2;
    lumelvertex poly1[4], poly2[3];
    int count1 = two ? 3 : 4, count2 = 3;
    if(!two)
    {
        origin1 = c[0] + u * umin + v1 * vmin1;
        step1 = rowstep(v1, height1, h);
        projectpolygon(origin1, c, n, ustep, step1, poly1, count1);
    }
    else
    {
        // The first part starts at its far side and steps back towards the diagonal, and the
        // second starts on the diagonal and moves away from it. Their rows thus meet at the fold
        // inside the lightmap.
        origin1 = c[0] + u * umin + v1 * vmax1;
        step1 = rowstep(-v1, height1, rows1);
        origin2 = c[0] + u * umin;
        step2 = rowstep(v2, height2, h - rows1);
        vec3 p2[3] = {c[0], c[2], c[3]};
        projectpolygon(origin1, c, n, ustep, step1, poly1, count1);
        projectpolygon(origin2, p2, second, ustep, step2, poly2, count2);
    }
    // the step of a single-row part is zero: its lerp axis stands in
    if(two)
    {
        if(!samplelumels(density, 0, rows1, origin1, poly1, count1, ustep, step1)) return false;
        if(!samplelumels(density, rows1, h, origin2, poly2, count2, ustep, step2)) return false;
    }
    else if(!samplelumels(density, 0, h, origin1, poly1, count1, ustep, step1)) return false;

    vec3 vaxis = two ? -v1 : v1;
    float tscale = height1 > 0 ? 255 / height1 : 0;
    // On a bent face corners 0 to 2 take their row coordinate from the first part, which fills the
    // share rows1 / h of the range. With 16 of 22 rows, the first part ends near 185 of 255.
    for(int k = 0; k < (two ? 3 : 4); k++)
    {
        vec3 rel = c[k] - origin1;
        texcoords[2 * k] = uint8_t(width > 0 ? rel.dot(u) * 255 / width : 0);
        texcoords[2 * k + 1] = uint8_t(rel.dot(vaxis) * tscale * float(rows1) / float(h));
    }
    if(two)
    {
        vec3 rel = c[3] - origin2;
        float span2 = vmax2 - vmin2;
        texcoords[6] = uint8_t(width > 0 ? rel.dot(u) * 255 / width : 0);
        // Corner 3 lies in the second part, so its position is scaled to that part's share and
        // moved past the rows of the first.
        texcoords[7] = uint8_t((span2 > 0 ? rel.dot(v2) * (255 / span2) : 0) * float(h - rows1) / float(h) + (rows1 * 255 / h));
    }
    return true;
}

// ---------------------------------------------------------------------------
// The octree walk

static uint8_t normalbyte(float c) { return uint8_t((c + 1) * 255 * 0.5f); }

// one face with its corners (world units) and normals: its lights, normals and lightmap
static void bakeface(cube &c, int orient, const vec3 &boxorigin, float boxsize, const vec3 planes[2], int planecount,
                     const vec3 corners[4], const vec3 normals[4], const vec3 *second)
{
    const texslot &slot = texslotbyindex(c.facetex[orient], false);
    const shaderentry *sh = slotworldshader(slot);
    int type = sh && sh->type > 0 ? sh->type : 0;
    bool needsnormals = (type & (shaderbumplightmap | shaderenvmap)) != 0;
    // The gathering comes first in the condition so that it runs for each face. Faces whose shader
    // needs normals go on even without light, since those normals are stored further down.
    if(!gatherfacelights(boxorigin, boxsize, corners, normals, second) && !needsnormals) return;
    lightbump = (type & shaderbumplightmap) != 0;
    lightface = orient;
    lightrotation = slot.rotation;
    if(needsnormals)
    {
        alloccubenormals(c);
        // Each face owns 12 bytes, three for each of its four corners.
        uint8_t *out = c.extinfo->facenormals + 12 * orient;
        for(int k = 0; k < 4; k++)
        {
            // On a bent face corner 3 belongs only to the second triangle, whose normals are for
            // corners 0, 2 and 3, so its normal is second[2].
            const vec3 &nk = planecount > 1 && k == 3 ? second[2] : normals[k];
            for(int j = 0; j < 3; j++) out[3 * k + j] = normalbyte(nk[j]);
        }
    }
    if(facelights.empty() && facelights2.empty() && !skybrighter()) return;
    uint8_t texcoords[8];
    if(!setupsurface(planes, planecount, corners, normals, second, texcoords)) return;
    // An abort noticed here drops the sampled lumels before any surface record is allocated or
    // packed.
    if(!bakecontinues()) return;
    newcubesurfaces(c);
    lightsurface &s = c.extinfo->lightsurfs[orient];
    s.lmwidth = uint8_t(lmcurwidth);
    s.lmheight = uint8_t(lmcurheight);
    memcpy(s.lmtexcoords, texcoords, 8);
    packlightmap(lightbump ? 1 : 0, s);
}

static bool hasbakedface(const cube &c)
{
    if(!c.extinfo || !c.extinfo->lightsurfs) return false;
    for(int i = 0; i < 6; i++)
        if(c.extinfo->lightsurfs[i].lmid >= lmidreserved) return true;
    return false;
}

void bakecube(cube &c, int x, int y, int z, int size)
{
    // One baked face makes the whole cube count as done. This is how a patch passes over cubes
    // that already have lightmaps; the remaining ones lose their old surfaces and normals and are
    // baked anew.
    if(hasbakedface(c)) return;
    freecubesurfaces(c);
    freecubenormals(c);
    uint16_t fixed[8][3];
    bool visible[6];
    visiblefacecorners(c, x, y, z, size, fixed, visible);
    ivec3 block(x & ~(maxleafsize - 1), y & ~(maxleafsize - 1), z & ~(maxleafsize - 1));
    vec3 base(block);
    vec3 pos[8];
    // Corner positions are in eighths of a unit from the start of the enclosing maxleafsize block,
    // so 12 means 1.5 units past base.
    for(int i = 0; i < 8; i++) pos[i] = vec3(fixed[i][0], fixed[i][1], fixed[i][2]) * 0.125f + base;
    int mergeindex = 0;
    const cubeextension *e = c.extinfo;
    for(int i = 0; i < 6; i++)
    {
        bool merged = e && (e->mergedfaces & (1 << i)), root = e && (e->mergeroots & (1 << i));
        // The merge records are stored in face order, one per root. The index must therefore
        // advance before the visibility and texture checks, or a skipped root would shift the
        // records of the later faces.
        int rec = root ? mergeindex++ : -1;
        if(!visible[i]) continue;
        if(!bakecontinues()) return;
        if(!c.facetex[i]) continue;
        vec3 corners[4], normals[4], second[3], planes[2];
        if(!merged)
        {
            plane pl[2];
            int count = faceplanes(c, i, pos, pl);
            if(!count) continue;
            for(int k = 0; k < 4; k++)
            {
                int corner = triangulationcorner(c, i, k);
                corners[k] = pos[corner];
                averagednormal(ivec3(x, y, z), fixed[corner], pl[0].normal, normals[k]);
            }
            planes[0] = pl[0].normal;
            if(count > 1)
            {
                planes[1] = pl[1].normal;
                static const int others[3] = {0, 2, 3};
                for(int k = 0; k < 3; k++)
                    averagednormal(ivec3(x, y, z), fixed[triangulationcorner(c, i, others[k])], pl[1].normal, second[k]);
            }
            bakeface(c, i, vec3(ivec3(x, y, z)), float(size), planes, count, corners, normals, count > 1 ? second : nullptr);
        }
        else if(root && e->mergerecs)
        {
            uint16_t verts[4][3];
            plane pl;
            facevertices(c, i, ivec3(x, y, z), size, e->mergerecs[rec], verts, &pl);
            int level = std::min(mergedfacelevel(i, ivec3(x, y, z), size, e->mergerecs[rec], verts), 12);
            int cell = 1 << level;
            // Rounds the cube's position down to a cell of that size, so the light search covers
            // the area of the merged face and not just this cube. At level 6 the cell is 64 and x
            // 200 becomes 192.
            ivec3 o(x & ~(cell - 1), y & ~(cell - 1), z & ~(cell - 1));
            for(int k = 0; k < 4; k++)
            {
                corners[k] = vec3(verts[k][0], verts[k][1], verts[k][2]) * 0.125f + base;
                averagednormal(o, verts[k], pl.normal, normals[k]);
            }
            planes[0] = pl.normal;
            bakeface(c, i, vec3(o), float(cell), planes, 1, corners, normals, nullptr);
        }
        if(bakeaborted) return;
    }
}

// size is the edge of the eight cubes in c, not of their parent, so bakeworld starts with half the
// world. Returns false once the bake is aborted, which stops the callers as well.
bool bakecubes(cube *c, int x, int y, int z, int size)
{
    if(!bakecontinues()) return false;
    bakeprogresscount++;
    for(int i = 0; i < 8; i++)
    {
        ivec3 o = childorigin(ivec3(x, y, z), i, size);
        if(c[i].subcubes)
        {
            if(!bakecubes(c[i].subcubes, o.x, o.y, o.z, size >> 1)) return false;
        }
        else if(!c[i].isempty()) bakecube(c[i], o.x, o.y, o.z, size);
        if(bakeaborted) return false;
    }
    return true;
}

bool bakeworld()
{
    buildskyceiling();
    bool done = bakecubes(octroot, 0, 0, 0, worldspan >> 1);
    // Runs after an aborted walk too, so the sky ceiling is released either way.
    freeskyceiling();
    return done;
}

// ---------------------------------------------------------------------------
// The bakes of calclight (after its remip) and patchlight

static SDL_TimerID startbake(long long usedbase)
{
    bakeprogresscount = bakepreviewcount = 0;
    bakeusedbase = usedbase;
    // The flags and counters are reset before the timer starts, so a flag raised by its first tick
    // is not wiped out.
    bakeaborted = bakecheck = false;
    // lights placed since the last reset may be missing from cached cells
    flushlightcache(-1);
    return SDL_AddTimer(250, baketimer, nullptr);
}

// every colour page keeps one lumel at the ambient level; outside edit mode pages are closed
static void finishpages()
{
    uint8_t a = uint8_t(lightambient());
    // The direction 128, 128, 255 points straight along the normal. It goes into the page after a
    // kind 1 page, provided that one is of kind 2.
    const uint8_t ambientlumel[3] = {a, a, a}, flatdir[3] = {128, 128, 255};
    for(int i = 0; i < lmpages.length; i++)
    {
        lmpage &p = *lmpages[i];
        if(p.lmkind == 2)
        {
            p.ambientx = p.ambienty = -1;
            continue;
        }
        int x = -1, y = -1;
        if(insertintopage(p, x, y, ambientlumel, 1, 1))
        {
            if(p.lmkind == 1 && i + 1 < lmpages.length && lmpages[i + 1]->lmkind == 2)
                insertintopage(*lmpages[i + 1], x, y, flatdir, 1, 1);
            p.ambientx = x;
            p.ambienty = y;
        }
        if(!ineditmode)
        {
            freepacktree(p.packroot);
            // Without free space in its root, a page takes no further lightmaps once its packing
            // tree is gone. In edit mode the tree stays, so later patches can still use the room.
            p.packroot.packavail = 0;
        }
    }
    if(!ineditmode) clearlightmapdedup();
}

void bakelightmaps()
{
    freelightmaps();
    clearallsurfaces(octroot);
    SDL_TimerID timer = startbake(0);
    Uint32 start = SDL_GetTicks();
    // The normals are built before the walk, which averages them at each corner, and their hash is
    // dropped once the walk is over.
    buildnormals();
    bakeprogress();
    bakeworld();
    clearnormalhash();
    // The time is taken before the pages are finished and the geometry rebuilt, so the reported
    // seconds cover the normals and the walk.
    Uint32 end = SDL_GetTicks();
    SDL_RemoveTimer(timer);
    finishpages();
    resetlighting();
    showbackground("lighting done...", nullptr, nullptr);
    rebuildworldgeometry(false);
    if(bakeaborted) consoleinfo("calclight aborted");
    else
        consoleinfo("generated %d lightmaps using %d%% of %d textures (%.1f seconds)", lightmapcount(),
                    pagepercent(usedlumels(), lmpages.length), lmpages.length, (end - start) / 1000.0f);
}

void patchlightmaps()
{
    freelightmapgltextures();
    long long usedbefore = usedlumels();
    int countbefore = lightmapcount();
    SDL_TimerID timer = startbake(-usedbefore);
    if(patchnormals) showprogress(0, "computing normals...", 0, nullptr, 0);
    Uint32 start = SDL_GetTicks();
    if(patchnormals) buildnormals();
    bakeprogress();
    bakeworld();
    if(patchnormals) clearnormalhash();
    Uint32 end = SDL_GetTicks();
    SDL_RemoveTimer(timer);
    // Counts only what this run added, by subtracting the totals from before it. The percentage
    // printed below still relates that to the room of all pages, old ones included.
    long long added = usedlumels() - usedbefore;
    int addedcount = lightmapcount() - countbefore;
    resetlighting();
    showbackground("lighting done...", nullptr, nullptr);
    rebuildworldgeometry(false);
    if(bakeaborted) consoleinfo("patchlight aborted");
    else
        consoleinfo("patched %d lightmaps using %d%% of %d textures (%.1f seconds)", addedcount,
                    pagepercent(added, lmpages.length), lmpages.length, (end - start) / 1000.0f);
}
