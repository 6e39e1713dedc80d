// Drawing grass: each frame the visible arrays nearest first, their records
// culled by distance and view direction, and the blades of each sample sent
// in one batch per grass texture.  The batch is a client array that only
// ever grows, so a steady frame allocates nothing and makes one draw call a
// texture instead of a call a vertex.
#include <math.h>
#include "engine/fx/grassinternal.h"
#include "engine/fx/fx.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

// Turns stored sample records into textured, swaying quads. drawgrass walks the visible list, has
// buildgrasssamples fill an array's records if it has none yet, and passes them to drawvagrass,
// which reads them in order because a texture record governs the samples after it. Samples that
// survive the culling go through makegrassquad into grassbatch, which is flushed before another
// picture is bound and once more in endgrass. GL state changes only when an array passes the first
// checks, and begingrass must then be paired with endgrass.
INTVAR(grass, 0, 0, 1, bitpersistent);
INTVAR(grassdist, 0, 500, 10000, bitpersistent);
INTVAR(grasstaper, 0, 200, 10000, bitpersistent);
INTVAR(grassanimdist, 0, 500, 10000, bitpersistent);
INTVAR(grasssamples, 0, 50, 10000, bitpersistent);
INTVAR(grasslod, 0, 25, 1000, bitpersistent);
INTVAR(grasslodz, 0, 150, 10000, bitpersistent);
INTVAR(grassbillboard, 0, 1, 100, bitpersistent);
INTVAR(grassbbcorrect, 0, 1, 1, bitpersistent);
INTVAR(grassfalloff, 0, 100, 1000, bitpersistent);
INTVAR(grasswidth, 1, 6, 64, 0);
INTVAR(grassheight, 1, 8, 64, 0);
INTVARF(grassgrid, 1, 6, 32, 0);
INTVAR(grassrand, 0, 30, 90, 0);
INTVAR(grassblend, 0, 0, 100, 0);
INTVAR(grasstest, 0, 0, 3, 0);

// the next frame samples every array again with the new spacing
void var_grassgrid()
{
    for(vertexarray *va : vertexarrays)
    {
        delete va->grasssamples;
        // buildgrasssamples returns at once on a non-null list, so without this the array would
        // keep a deleted one.
        va->grasssamples = nullptr;
    }
}

static const float RAD = 0.017453292f;

// ---------------------------------------------------------------------------
// Arithmetic

grassview currentgrassview() { return { !inreflectpass && refractmode < 1, reflectz }; }

// Needs a nonzero grasssamples, which drawgrass checks. With samples 50, grid 6 and lod 25, a
// distance of 50 at dz 0 gives k = 6 - 2 = 4 and so 2 pairs; close up it is 3, and from 100 on k
// stays at its floor of 2, which is 1 pair. Height above the grass is taken off the distance, so a
// high camera sees it thinned later.
int grassquadpairs(float dist, float dz)
{
    float e = dist - grasslodz / 100.0f * fmaxf(0.0f, dz);
    if(e < 0) e = 0;
    float least = 100.0f / grasssamples;
    // no distance to thin over: every sample keeps the full count
    float k = grasslod ? grassgrid - e / grasslod : float(grassgrid);
    if(k < least) k = least;
    return int(grasssamples / 100.0f * k);
}

// With taper 200 and distance 500 the factor is 1 up to 300, 0.5 at 400 and 0 at 500. It would
// turn negative beyond that, but drawvagrass has dropped such samples already.
float grasssizefactor(float d)
{
    if(!grasstaper) return 1;
    return fminf(1.0f, 1.0f - (grasstaper + d - grassdist) / grasstaper);
}

// The same seed and j give the same number in every frame, so a blade keeps its turn and texture
// columns. The unsigned product may wrap; the result lies in 0 to 65535.
static uint32_t seedhash(uint32_t seed, uint32_t mul, int j) { return (seed * mul * uint32_t(j + 1) + 12345u) >> 16; }

// turned about the vertical by up to grassrand degrees either way
static void turnblade(vec3 &dir, uint32_t seed, int j)
{
    // Zero would make the modulus below zero. With 30, the remainder 0 to 59 becomes -30 to 29
    // degrees.
    if(grassrand <= 0) return;
    int deg = int(seedhash(seed, 1103515245u, j) % uint32_t(2 * grassrand)) - grassrand;
    dir.rotatez(deg * RAD);
}

// Moves the two top corners alone, so the roots stay planted. Position inside the sine makes
// neighbouring blades ripple, and the seed gives each corner its own phase. At height 8, H is 2:
// t1 swings up to 2 units in x and y and 1 in z, t2 two fifths of that.
static void wave(grassquad &q, uint32_t seed, int j)
{
    float T = gameclock * 0.0015f, H = grassheight * 0.25f;
    float A1 = float(((seed * uint32_t(j + 1) * 7u * 1103515245u + 12345u) >> 16) % 360) * RAD;
    float A2 = float(((seed * uint32_t(j + 1) * 11u * 1103515245u + 12345u) >> 16) % 360) * RAD;
    vec3 &t1 = q.corners[1], &t2 = q.corners[2];
    float a = sinf(t1.x * 0.4f + t1.y * 0.5f + A1 + T) * H;
    t1 += vec3(a, a, a / 2);
    float b = sinf(T + t2.y * 0.45f + t2.x * 0.55f + A2) * H;
    t2 += vec3(0.4f * b, 0.4f * b, 0.2f * b);
}

// Blades come in crossed pairs: before turning, even j runs along y and is shifted in x, odd j the
// other way round. With grid 6 and n = 3 the pairs sit at shifts -3, -1 and 1.
grassquad makegrassquad(uint32_t seed, const vec3 &p, float d, int j, float s, int n, int texw)
{
    grassquad q;
    q.drawn = false;
    if(grasstest >= 3 || j >= 2 * n) return q;
    vec3 dir(float(j % 2), float((j + 1) % 2), 0);
    float w = float(grasswidth);
    bool billboard = n <= grassbillboard;
    if(billboard)
    {
        if(j & 1) return q;
        dir = viewside;
    }
    turnblade(dir, seed, j);
    if(billboard && grassbbcorrect)
    {
        // as wide across the grid as the blade would be along it
        float x2 = dir.x * dir.x, y2 = dir.y * dir.y;
        // The smaller square over the larger keeps r at 1 or less, so a diagonal blade of width 6
        // grows to about 8.5 at most.
        float r = fabsf(dir.x) <= fabsf(dir.y) ? (y2 > 0 ? x2 / y2 : 0) : y2 / x2;
        w *= sqrtf(1 + r);
    }
    vec3 b1 = p - dir * (w / 2);
    float g = float(grassgrid), shift = -g / 2 + (j / 2) * g / n;
    if(j & 1) b1.y += shift;
    else b1.x += shift;
    vec3 b2 = b1 + dir * w, up(0, 0, s * grassheight);
    q.corners[0] = b1;
    q.corners[1] = b1 + up;
    q.corners[2] = b2 + up;
    q.corners[3] = b2;
    // Three corners now coincide, so the quad is still sent but covers no area.
    if(grasstest >= 1) q.corners[1] = q.corners[2] = b1;
    else if(d < grassanimdist) wave(q, seed, j);
    int W = texw > 0 ? texw : 1;
    q.s0 = float(seedhash(seed, 1460796297u, j) % uint32_t(W)) / W;
    q.s1 = q.s0 + 64.0f * grasswidth / W;
    q.drawn = grasstest < 2;
    return q;
}

void grasscolour(const uint8_t *r, uint8_t out[3])
{
    bool grey = nolights || (fullbright && ineditmode);
    for(int k = 0; k < 3; k++) out[k] = grey ? 128 : r[6 + k];
}

// ---------------------------------------------------------------------------
// The batch

namespace
{
    struct grassvertex
    {
        float x, y, z, u, v;
        uint8_t colour[4];
    };
}

static dynarray<grassvertex> grassbatch;
static gltexture *grasstexture = nullptr;
static shaderentry *grassshader = nullptr;
// Kept apart from the pointer so that a failed lookup is not repeated each frame.
static bool grassshaderlooked = false;

static void flushgrass()
{
    if(!grassbatch.length) return;
    const grassvertex *v = grassbatch.data;
    // The pointers are set for each batch because growth may have moved the array.
    glVertexPointer(3, GL_FLOAT, sizeof(grassvertex), &v->x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(grassvertex), &v->u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(grassvertex), v->colour);
    glDrawArrays(GL_QUADS, 0, grassbatch.length);
    drawcallcount++;
    grassbatch.length = 0; // the room stays for the next batch
}

static void begingrass()
{
    glDisable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, grassblend ? grassblend / 100.0f : 0.6f);
    if(grassblend)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if(!grassshaderlooked)
    {
        grassshader = findshader("grass");
        grassshaderlooked = true;
    }
    if(grassshader && renderpath != pathfixed) shader::activate(grassshader);
    grasstexture = nullptr;
    configuretmu(0, "C * T x 2", nullptr);
    // With a buffer bound, GL would take the client pointers in flushgrass as offsets into it.
    if(capvbo) pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
}

static void endgrass()
{
    flushgrass();
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    cleartmu(0);
    if(renderpath != pathfixed) shader::activate(stdshaders[stddefault]);
    if(grassblend) glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_CULL_FACE);
}

static void usegrasstexture(int slotindex)
{
    texslot &slot = texslotbyindex(slotindex, false);
    gltexture *t = slot.grasstex;
    if(!t && slot.grassname) t = slot.grasstex = texturebyname(slot.grassname, 2, true, true);
    // a slot without a grass picture any more draws the placeholder
    if(!t) t = placeholdertex;
    if(t == grasstexture) return;
    flushgrass();
    glBindTexture(GL_TEXTURE_2D, t ? t->texid : 0);
    grasstexture = t;
}

static void drawgrassquad(const uint8_t *r, uint32_t seed, const vec3 &p, float d, int j, float s, int n)
{
    int w = grasstexture ? (grasstexture->imagew ? grasstexture->imagew : grasstexture->texw) : 1;
    grassquad q = makegrassquad(seed, p, d, j, s, n, w);
    if(!q.drawn) return;
    uint8_t c[3];
    grasscolour(r, c);
    const float u[4] = { q.s0, q.s0, q.s1, q.s1 }, v[4] = { 1, 0, 0, 1 };
    for(int i = 0; i < 4; i++)
    {
        grassvertex &gv = grassbatch.appendnew();
        gv = { q.corners[i].x, q.corners[i].y, q.corners[i].z, u[i], v[i], { c[0], c[1], c[2], 255 } };
    }
    extravertcount += 4;
}

// a fixed number for each array, so that records at the same place in two lists differ
static uint32_t arrayseed(const vertexarray *va)
{
    return uint32_t(va->cellorigin.x) * 73856093u ^ uint32_t(va->cellorigin.y) * 19349663u ^
           uint32_t(va->cellorigin.z) * 83492791u;
}

static void drawvagrass(vertexarray *va, const vec3 &view, const grassview &water)
{
    const dynarray<uint8_t> &list = *va->grasssamples;
    const vec3 &cam = cameraent->pos;
    // The view direction is level, so grass around the feet can count as behind the camera. Within
    // this distance it is kept all the same.
    float nearby = 2 * (grassgrid + (playerent ? playerent->heightbelow : 0));
    uint32_t base = arrayseed(va);
    float maxd2 = float(grassdist) * grassdist, bladereach = grassgrid / 2.0f + grasswidth + grassheight;
    for(int at = 0; at + grassrecordsize <= list.length; at += grassrecordsize)
    {
        const uint8_t *r = list.data + at;
        int kind = grasskind(r);
        if(kind & grasstexturebit)
        {
            usegrasstexture(grassword(r, 6));
            continue;
        }
        vec3 p = grassrecordpos(r, va->cellorigin), to = p - cam;
        float d2 = to.squaredlength();
        if(kind & grassgroupbit)
        {
            float radius = grassword(r, 6), reach = grassdist + radius, nearreach = nearby + radius;
            bool shown = !grasshidden(water, p.z - radius, p.z + radius) && d2 <= reach * reach &&
                         (view.dot(to) >= 0 || d2 <= nearreach * nearreach) && spherevisibility(radius, p) != 3;
            // Steps over the group's samples, and the loop's own increment over the group record:
            // a count of 40 adds 400 bytes here and 10 there.
            if(!shown) at += grassword(r, 8) * grassrecordsize;
            continue;
        }
        // most records lie too far: that test comes first
        if(d2 > maxd2) continue;
        if(water.below ? !(water.z > p.z) : !(p.z + grassheight > water.z)) continue;
        float farback = nearby + grasswidth / 2;
        if(view.dot(to) < 0 && d2 > farback * farback) continue;
        // what lies outside the view sends nothing: the sphere holds every blade of the sample
        if(spherevisibility(bladereach, p + vec3(0, 0, grassheight / 2.0f)) == 3) continue;
        float d = sqrtf(d2);
        int n = grassquadpairs(sqrtf(to.x * to.x + to.y * to.y), cam.z - p.z);
        float s = grasssizefactor(d);
        // The record's byte offset is fixed while the list lives, so its blades do not jump
        // between frames.
        uint32_t seed = base + uint32_t(at);
        for(int j = 0; j < 2 * n; j++) drawgrassquad(r, seed, p, d, j, s, n);
    }
}

void drawgrass()
{
    if(!grass || !grasssamples || !grassdist || !cameraent) return;
    vec3 view;
    yawpitchdir(cameraent->yaw, 0, 1, 0, view);
    grassview water = currentgrassview();
    bool begun = false;
    for(vertexarray *va = visiblehead; va; va = va->nextvisible)
    {
        if(!va->grassfaces || va->grassfaces->empty() || va->occlusionstate >= vaoccluded || va->viewdistance > grassdist)
            continue;
        if(grasshidden(water, float(va->cellorigin.z), float(va->cellorigin.z + va->cellsize))) continue;
        buildgrasssamples(va);
        if(!begun)
        {
            begingrass();
            begun = true;
        }
        drawvagrass(va, view, water);
    }
    if(begun) endgrass();
}
