// Water and lava surfaces: the flat or wave-animated top faces with their level of detail, and the two ways of
// drawing water: through the water shaders, or through the fixed-function
// combiners with projected reflection and refraction textures.  The faces come
// from the reflection slots that pickreflections filled this frame.
#include <math.h>
#include <limits.h>
#include "engine/fx/fx.h"
#include "engine/fx/waterinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

INTVARF(waterreflect, 0, 1, 1, bitpersistent);
INTVARF(waterrefract, 0, 1, 1, bitpersistent);
INTVARF(waterenvmap, 0, 1, 1, bitpersistent);
INTVARF(waterfallrefract, 0, 0, 1, bitpersistent);
void var_waterreflect() { freereflections(); }
void var_waterrefract() { freereflections(); }
void var_waterenvmap() { freereflections(); }
void var_waterfallrefract() { freereflections(); }
INTVAR(refractfog, 0, 1, 1, bitpersistent);
// Added to the exponent in wavestep, so each increase doubles every grid step.
INTVAR(watersubdiv, 0, 2, 3, bitpersistent);
// Raising this by one doubles both the distance over which the step stays the same and the largest
// square that subdividewaves draws without splitting.
INTVAR(waterlod, 0, 1, 3, bitpersistent);
// In percent: sendfacelight divides by 100, so 150 multiplies the light colour by 1.5.
INTVAR(waterspec, 0, 150, 1000, bitoverrideonly);

// ---------------------------------------------------------------------------
// Depth and level of detail

float waterdepthfade(int depth, int fogdist)
{
    // Without a fog distance there is nothing to divide by, and the water counts as fully opaque.
    if(!fogdist) return 1;
    // Grows linearly with depth and stops at 0.95: with a fogdist of 100, a depth of 40 gives 0.3,
    // while 200 would give 1.5 and is cut to 0.95.
    return fminf(0.75f * depth / fogdist, 0.95f);
}

// The depth fade with a lower bound: 0.3 where a reflection is seen from above, 0.6 otherwise. The
// fade of 0.2 for shallow water thus becomes 0.3 or 0.6, while 0.7 passes unchanged.
float waterdepthparam(int depth, int fogdist, bool above, bool reflects)
{
    return fmaxf(waterdepthfade(depth, fogdist), above && reflects ? 0.3f : 0.6f);
}

// The fixed path's counterpart of waterdepthparam. With refraction the fade has no lower bound, so
// very shallow water may be almost clear; plain water always keeps at least 0.6, whatever the
// other flags say.
float waterffalpha(int depth, int fogdist, bool nowaterpath, bool refract, bool reflects, bool above)
{
    float d = waterdepthfade(depth, fogdist);
    if(nowaterpath) return fmaxf(d, 0.6f);
    if(refract) return d;
    return fmaxf(d, reflects && above ? 0.3f : 0.6f);
}

// Gives the grid step wanted for a square, a power of two that grows with distance. With lod 1 and
// subdiv 2 the exponent rises by one every 64 units, so a distance of 200 gives 200 / 64 + 2 = 5,
// a step of 32. The result may exceed the square's size, which subdividewaves uses as its signal
// for squares that are too fine.
unsigned wavestep(const vec3 &cam, int x, int y, int z, int size, int lod, int subdiv)
{
    // Over the square only the height counts. Elsewhere the distance to the centre is shortened by
    // 0.71 of the size, about half the diagonal, to approximate the distance to the nearest
    // corner.
    float d;
    if(cam.x >= x && cam.x < x + size && cam.y >= y && cam.y < y + size) d = fabsf(cam.z - z);
    else
    {
        int h = size / 2;
        vec3 centre(x + h, y + h, z + h);
        d = (centre - cam).length() - 0.71f * size;
    }
    int e = int(d) / (32 << lod) + subdiv;
    // near a large square's centre the distance turns negative: as near as can be
    if(e < 0) e = 0;
    // Shifting a 32-bit value by 32 or more is undefined, so larger exponents become UINT_MAX,
    // which compares as coarser than the squares.
    return e > 31 ? UINT_MAX : 1u << e;
}

// the product vanishes on the square's border, so neighbours of any step meet
static float wavephase(float x, float y, int x1, int y1, int size, float t)
{
    float fs = float(size), x2 = x1 + fs, y2 = y1 + fs;
    // On the border the phase is exactly t, whatever the size. Inside, the last two factors are
    // both negative, so the product is positive and peaks at the centre at size * size / 16: 64
    // for a square of 32, a phase of about 164 radians past t.
    return t + (59.0f / 23) * ((x - x1) / fs) * ((y - y1) / fs) * (x - x2) * (y - y2);
}

// The same height as wavevertex computes, within 0.8 of z - liquidsink. It matches the drawn
// surface only if the square and t are those of the drawing, and the divisor of gameclock behind t
// differs between the shader path, the fixed path and lava.
float waveheight(float x, float y, int x1, int y1, int size, float z, float t)
{
    return z + 0.8f * sinf(wavephase(x, y, x1, y1, size, t)) - liquidsink;
}

// ---------------------------------------------------------------------------
// Vertices

enum
{
    varshader,
    varcoloured,
    varprojected,
    varenvironment,
    vardualprojected,
    varprojectedenv,
    varlava
};

// the working state of one draw call
static int wavebounds[5]; // x1, y1, x2, y2, size
// The tint is set once for each fixed-path draw; the fourth value, the alpha, follows the depth of
// the face being drawn.
static float waterffcolour[4];
static float lavatexscale[2], lavascroll;
static int watervariant = varshader;
static float wavetime;
static vec3 watereye;

// one vertex; s and c are the wave's sine and half cosine, 0 on flat faces
static void watervertex(float x, float y, float h, float s, float c, bool wave)
{
    // Waves vary the alpha between 0.2 at the middle height and 0.3 at crests and troughs; flat
    // faces keep 0.2.
    float alpha = wave ? fabsf(s) * 0.1f + 0.2f : 0.2f;
    const vec3 &e = watereye;
    switch(watervariant)
    {
        case varshader: glTexCoord2f(x / 8, y / 8); break;
        case varcoloured:
            glColor4f(waterffcolour[0], waterffcolour[1], waterffcolour[2], waterffcolour[3] + (wave ? fabsf(s) * 0.1f : 0));
            break;
        case varprojected:
            glColor4f(1, 1, 1, alpha);
            // World coordinates, which the texture matrix loaded by loadslotmatrix turns into the
            // place in the image. The offset c, at most half a unit, makes the image ripple with
            // the wave.
            glTexCoord3f(x + c, y + c, h);
            break;
        case varenvironment:
            glColor4f(1, 1, 1, alpha);
            // The direction from the eye to the vertex with its z negated, which is the view ray
            // mirrored at a level surface, as a cube map lookup needs it.
            glTexCoord3f(x + c - e.x, y + c - e.y, e.z - h);
            break;
        case vardualprojected:
            glColor4f(1, 1, 1, alpha);
            // Unit 0 holds the refraction and unit 1 the reflection; their x offsets have opposite
            // signs, so the two images sway apart.
            pglMultiTexCoord3fARB(GL_TEXTURE0_ARB, x - c, y + c, h);
            pglMultiTexCoord3fARB(GL_TEXTURE1_ARB, x + c, y + c, h);
            break;
        case varprojectedenv:
            glColor4f(1, 1, 1, alpha);
            pglMultiTexCoord3fARB(GL_TEXTURE0_ARB, x - c, y + c, h);
            pglMultiTexCoord3fARB(GL_TEXTURE1_ARB, x + c - e.x, y + c - e.y, e.z - h);
            break;
        case varlava: glTexCoord2f((x + lavascroll) * lavatexscale[0], (y + lavascroll) * lavatexscale[1]); break;
    }
    glVertex3f(x, y, h);
}

// Reads the square from wavebounds, so drawwavegrid must have set it first. Height, alpha and
// ripple offset all derive from the one phase and so stay in step.
static void wavevertex(float x, float y, float z)
{
    float w = wavephase(x, y, wavebounds[0], wavebounds[1], wavebounds[4], wavetime);
    float s = sinf(w);
    watervertex(x, y, z + 0.8f * s - liquidsink, s, 0.5f * cosf(w), true);
}

// a flat quad into the open GL_QUADS batch
void drawwaterquad(int x, int y, int z, int xsize, int ysize, int kind)
{
    float h = z - liquidsink;
    watervertex(x, y, h, 0, 0, false);
    watervertex(x + xsize, y, h, 0, 0, false);
    watervertex(x + xsize, y + ysize, h, 0, 0, false);
    watervertex(x, y + ysize, h, 0, 0, false);
    extravertcount += 4;
    (void)kind;
}

// Covers the square with one strip per column. The size must be a multiple of step for the strips
// to end on the border: size 32 with step 8 gives 4 strips of 5 vertex pairs. No other glBegin may
// be open, as each strip begins its own.
void drawwavegrid(int step, int x, int y, int z, int size, int kind)
{
    // The phase is relative to the square drawn by this call, so one large square and its four
    // quarters give different waves inside but the same height along their outer border.
    wavebounds[0] = x;
    wavebounds[1] = y;
    wavebounds[2] = x + size;
    wavebounds[3] = y + size;
    wavebounds[4] = size;
    for(int x0 = x; x0 < x + size; x0 += step)
    {
        glBegin(GL_TRIANGLE_STRIP);
        for(int y0 = y; y0 <= y + size; y0 += step)
        {
            wavevertex(x0, y0, z);
            wavevertex(x0 + step, y0, z);
            extravertcount += 2;
        }
        glEnd();
    }
    (void)kind;
}

static unsigned facestep(int x, int y, int z, int size)
{
    return wavestep(watereye, x, y, z, size, waterlod, watersubdiv);
}

// Draws a square as finely as the distance asks and returns the step wanted. A result of at least
// twice the size means that nothing was drawn and the caller must cover the square, possibly
// merged with its neighbours; a smaller result means it is fully drawn. Each return keeps to this
// rule, or squares would be missing or drawn twice.
unsigned subdividewaves(int x, int y, int z, int size, int kind)
{
    unsigned limit = 32u << waterlod, usize = unsigned(size);
    unsigned r = facestep(x, y, z, size);
    if(usize <= limit)
    {
        // Small enough not to be split: either it is left to the caller, or it is drawn at the
        // wanted step, capped at one cell for the whole square.
        if(r >= 2 * usize) return r;
        drawwavegrid(int(r < usize ? r : usize), x, y, z, size, kind);
        return r;
    }
    // The wanted step is no finer than the square itself, so splitting gains nothing; the square
    // is one cell, or is left to the caller.
    if(r >= usize)
    {
        if(r < 2 * usize) drawwavegrid(size, x, y, z, size, kind);
        return r;
    }
    int h = size / 2;
    const int qx[4] = {x, x + h, x + h, x}, qy[4] = {y, y, y + h, y + h};
    unsigned q[4], m = UINT_MAX;
    for(int i = 0; i < 4; i++)
    {
        // A quarter that returns at least usize, twice its own size, has not been drawn. The
        // smallest result m therefore tells whether any quarter has been.
        q[i] = subdividewaves(qx[i], qy[i], z, h, kind);
        if(q[i] < m) m = q[i];
    }
    // No quarter was drawn and even this square is too fine, so the decision passes one level up.
    if(m >= 2 * usize) return m;
    // Still no quarter was drawn, but this square has the right size, so one cell replaces all
    // four.
    if(m >= usize)
    {
        drawwavegrid(size, x, y, z, size, kind);
        return m;
    }
    // Some quarter is drawn already, so the rest must be filled in one by one. In a square of 128
    // whose quarters return 32, 64, 128 and 128, the first two are done and the last two are drawn
    // here with a step of 64.
    for(int i = 0; i < 4; i++)
        if(q[i] >= usize) drawwavegrid(h, qx[i], qy[i], z, h, kind);
    return m;
}

// a whole top face; flat ones go into the open quads batch
static bool quadsopen = false;
static void beginquads()
{
    if(quadsopen) return;
    glBegin(GL_QUADS);
    quadsopen = true;
}
// Must run before any change of shader parameters, textures or combiner colours, since OpenGL does
// not accept those between glBegin and glEnd. Calling it with no batch open does nothing.
static void endquads()
{
    if(!quadsopen) return;
    glEnd();
    quadsopen = false;
}

static void drawliquidface(const matface &m, int kind)
{
    int x = m.origin.x, y = m.origin.y, z = m.origin.z;
    if(vertwater)
    {
        // the faces are squares of the merging's quadtree
        int size = m.ext1;
        // The outermost square has no parent to draw it, so a result that means undrawn is handled
        // here with a single cell.
        if(subdividewaves(x, y, z, size, kind) >= 2 * unsigned(size)) drawwavegrid(size, x, y, z, size, kind);
    }
    else
    {
        // The batch stays open across faces, so a run of flat faces with equal state shares one
        // glBegin; the caller closes it with endquads.
        beginquads();
        drawwaterquad(x, y, z, m.ext2, m.ext1, kind);
    }
}

// ---------------------------------------------------------------------------
// Lava

void drawlavaface(const matface &m, gltexture *tex, float scale)
{
    // Prefers the image's own size to the texture's, and falls back to 1 so that the division
    // below is defined. A width of 256 at scale 1 gives 8 / 256, one repeat every 32 world units.
    int w = tex->imagew > 0 ? tex->imagew : tex->texw, h = tex->imageh > 0 ? tex->imageh : tex->texh;
    lavatexscale[0] = 8.0f / (scale * (w > 0 ? w : 1));
    lavatexscale[1] = 8.0f / (scale * (h > 0 ? h : 1));
    // Added to the position before scaling, so the lava drifts one world unit a second along both
    // axes whatever the texture's size.
    lavascroll = gameclock / 1000.0f;
    watervariant = varlava;
    watereye = cameraent ? cameraent->pos : vec3(0, 0, 0);
    if(vertwater)
    {
        wavetime = gameclock / 2000.0f;
        int size = m.ext1;
        if(subdividewaves(m.origin.x, m.origin.y, m.origin.z, size, materiallava) >= 2 * unsigned(size))
            drawwavegrid(size, m.origin.x, m.origin.y, m.origin.z, size, materiallava);
    }
    // the material drawing keeps its quads batch open for us
    else drawwaterquad(m.origin.x, m.origin.y, m.origin.z, m.ext2, m.ext1, materiallava);
}

// ---------------------------------------------------------------------------
// Shared by both paths

static bool watershown() { return !(ineditmode && showmat) && reflectionsused > 0; }

// whether a slot is drawn this frame, by the query when it counts
static bool slotdrawn(const reflectslot &s, bool queries)
{
    if(!s.usedthisframe(realclock) || s.faces.empty()) return false;
    // The query counts only while its queryowner is this slot; with no query, or one that belongs
    // to something else, the slot is drawn.
    if(queries && s.query && s.query->queryowner == &s && queryhidden(s.query, true)) return false;
    return true;
}

static bool queriesforwater() { return capocclusion && oqfrags && oqwater; }

static gltexture *slotimagetex(texslot &slot, int i)
{
    gltexture *t = i < slot.images.length ? slot.images[i].texture : nullptr;
    return t ? t : placeholdertex;
}

static void loadslotmatrix(reflectslot &s)
{
    // An image rendered at this realclock has its matrix refreshed from the current view; an older
    // one keeps its stored matrix. The matrix goes to the active unit, so the matrix mode must
    // already be GL_TEXTURE.
    if(s.lastrendered == realclock) refreshtexmatrix(s, viewmatrices.mvp);
    glLoadMatrixf(s.texmatrix);
}

// The looked flag, not the pointer, records the lookup, so a shader that was not found is not
// searched for again on each draw.
static shaderentry *cachedshader(const char *name, shaderentry *&cache, bool &looked)
{
    if(!looked)
    {
        cache = findshader(name);
        looked = true;
    }
    return cache;
}
#define WATERSHADER(var, name) \
    static shaderentry *var##ptr = nullptr; \
    static bool var##looked = false; \
    shaderentry *var = cachedshader(name, var##ptr, var##looked)

// ---------------------------------------------------------------------------
// The shader path

static shaderentry *mainwatershader(bool glare, bool env, bool refract, bool fading)
{
    WATERSHADER(waterglare, "waterglare");
    WATERSHADER(waterenvfade, "waterenvfade");
    WATERSHADER(waterenvrefract, "waterenvrefract");
    WATERSHADER(waterenv, "waterenv");
    WATERSHADER(waterfadesh, "waterfade");
    WATERSHADER(waterrefractsh, "waterrefract");
    WATERSHADER(waterreflectsh, "waterreflect");
    WATERSHADER(watersh, "water");
    // The order decides where several flags hold: glare wins over the environment map, that over
    // fading, and fading over plain refraction.
    if(glare) return waterglare;
    if(env) return fading ? waterenvfade : (refract ? waterenvrefract : waterenv);
    if(fading) return waterfadesh;
    if(refract) return waterrefractsh;
    return waterreflect ? waterreflectsh : watersh;
}

static shaderentry *underwatershader(bool glare, bool refract, bool fading)
{
    WATERSHADER(underwaterfade, "underwaterfade");
    WATERSHADER(underwaterrefract, "underwaterrefract");
    WATERSHADER(underwater, "underwater");
    // No shader for glare from below: drawwatershaded then skips the slots whose surface is above
    // the camera.
    if(glare) return nullptr;
    return fading ? underwaterfade : (refract ? underwaterrefract : underwater);
}

// the light of a face: its light entity, else a light high over the world
static void sendfacelight(const mapentity *l, const vec3 &defaultcolour)
{
    float world = float(worldspan), spec = waterspec / 100.0f;
    if(l)
    {
        // A light whose radius attribute is 0 gets eight times the world's span, the same radius
        // as the default light.
        float radius = l->entattrs[0] ? float(l->entattrs[0]) : 8 * world;
        sendlocalparam("lightpos", paramvertex, 2, l->entpos.x, l->entpos.y, l->entpos.z, 0);
        sendlocalparam("lightcolor", parampixel, 3, l->entattrs[1] / 255.0f * spec, l->entattrs[2] / 255.0f * spec,
                       l->entattrs[3] / 255.0f * spec, 0);
        sendlocalparam("lightradius", parampixel, 4, radius, radius, radius, radius);
        return;
    }
    sendlocalparam("lightpos", paramvertex, 2, world / 2, world / 2, world, 0);
    sendlocalparam("lightcolor", parampixel, 3, defaultcolour.x * spec, defaultcolour.y * spec, defaultcolour.z * spec, 0);
    sendlocalparam("lightradius", parampixel, 4, 8 * world, 8 * world, 8 * world, 8 * world);
}

static const mapentity *facelight(const matface &m)
{
    return m.light && m.light->entkind == entlight ? m.light : nullptr;
}

// What one shader pass shows. As drawwater fills it, env is set only without reflect and outside
// glare, as the cube map takes the reflection's place, and fading implies refract.
struct waterpass
{
    bool glare, refract, reflect, env, fading;
};

static void bindslottextures(reflectslot &s, const waterpass &p, bool above)
{
    if(p.glare) return;
    pglActiveTextureARB(GL_TEXTURE0_ARB);
    // Unit 0 shows the reflection if there is one, else the refraction. With an environment map it
    // keeps the cube map bound by setupwaterunits.
    if(p.reflect) glBindTexture(GL_TEXTURE_2D, s.tex);
    else if(p.refract && !p.env) glBindTexture(GL_TEXTURE_2D, s.refracttex);
    if(p.reflect || p.refract) loadslotmatrix(s);
    if(p.refract)
    {
        pglActiveTextureARB(GL_TEXTURE3_ARB);
        glBindTexture(GL_TEXTURE_2D, s.refracttex);
        pglActiveTextureARB(GL_TEXTURE0_ARB);
        if(waterfade)
        {
            // Two units beyond the surface on the camera's side: higher when seen from above,
            // lower when seen from below.
            float h = s.height - liquidsink + (above ? 2 : -2);
            sendlocalparam("waterheight", paramvertex, 7, h, h, h, h);
        }
    }
}

static void drawslotfaces(reflectslot &s, const waterpass &p, bool above, const vec3 &defaultlight)
{
    const mapentity *lastlight = nullptr;
    int lastdepth = -1;
    // Needed because a first face without a light equals the initial null lastlight, and its
    // parameters would otherwise not be sent.
    bool first = true;
    for(int i = 0; i < s.faces.length; i++)
    {
        const matface &m = *s.faces[i];
        const mapentity *l = facelight(m);
        if(first || l != lastlight)
        {
            endquads();
            sendfacelight(l, defaultlight);
            lastlight = l;
        }
        // Parameters are sent only when they change, and each change closes the open batch. Faces
        // that follow each other with the same light and depth therefore cost no extra batch.
        if(!p.glare && !p.refract && (first || m.depth != lastdepth))
        {
            endquads();
            float f = waterdepthparam(m.depth, waterfog, above, p.reflect || p.env);
            sendlocalparam("depth", parampixel, 5, f, 1 - f, 0, 0);
            lastdepth = m.depth;
        }
        first = false;
        drawliquidface(m, materialwater);
    }
    endquads();
}

// units 1 and 2, the blending and unit 0's target for the pass
static void setupwaterunits(texslot &slot, const waterpass &p)
{
    glDisable(GL_CULL_FACE);
    unsigned char tr, tg, tb;
    watertint(tr, tg, tb);
    glColor3ub(tr, tg, tb);
    pglActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, slotimagetex(slot, 2)->texid);
    pglActiveTextureARB(GL_TEXTURE2_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, slotimagetex(slot, 3)->texid);
    if(!p.glare)
    {
        if(p.refract)
        {
            pglActiveTextureARB(GL_TEXTURE3_ARB);
            glEnable(GL_TEXTURE_2D);
            if(p.fading)
            {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            }
        }
        else
        {
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            // The result is the water's colour plus the background times the shader's alpha, so
            // here alpha is the share of the background that remains.
            glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        }
    }
    pglActiveTextureARB(GL_TEXTURE0_ARB);
    if(p.env)
    {
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_CUBE_MAP_ARB);
        glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, slotenvmaptex(slot));
    }
}

static void restorewaterunits(const waterpass &p)
{
    if(!p.glare)
    {
        // Must come before the unit changes below: the texture matrix is still current and unit 0
        // active, so this resets the matrix that loadslotmatrix loaded. The condition matches the
        // switch to GL_TEXTURE in drawwatershaded.
        if(p.reflect || p.refract)
        {
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
        }
        if(p.refract)
        {
            pglActiveTextureARB(GL_TEXTURE3_ARB);
            glDisable(GL_TEXTURE_2D);
            if(p.fading) glDisable(GL_BLEND);
        }
        else
        {
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
    }
    pglActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    pglActiveTextureARB(GL_TEXTURE2_ARB);
    glDisable(GL_TEXTURE_2D);
    pglActiveTextureARB(GL_TEXTURE0_ARB);
    if(p.env)
    {
        glDisable(GL_TEXTURE_CUBE_MAP_ARB);
        glEnable(GL_TEXTURE_2D);
    }
    glEnable(GL_CULL_FACE);
}

static void drawwatershaded(texslot &slot, const waterpass &p)
{
    setupwaterunits(slot, p);
    vec3 eye = cameraent ? cameraent->pos : vec3(0, 0, 0);
    queueenvparam("camera", paramvertex, 0, eye.x, eye.y, eye.z, 0);
    // Seconds, despite the name.
    float ms = gameclock / 1000.0f;
    queueenvparam("millis", paramvertex, 1, ms, ms, ms, 0);

    shaderentry *mainsh = mainwatershader(p.glare, p.env, p.refract, p.fading);
    shaderentry *undersh = underwatershader(p.glare, p.refract, p.fading);
    if(!p.glare && (p.reflect || p.refract)) glMatrixMode(GL_TEXTURE);

    vec3 defaultlight;
    // The default light takes, for each channel, the brighter of the sky light and the ambient
    // light, scaled to 0 to 1.
    for(int k = 0; k < 3; k++) defaultlight[k] = (curmapheader.skylight[k] > curmapheader.ambient ? curmapheader.skylight[k] : curmapheader.ambient) / 255.0f;

    watervariant = varshader;
    watereye = eye;
    wavetime = gameclock / 600.0f;
    bool queries = !p.glare && queriesforwater();
    for(int i = 0; i < maxreflectslots; i++)
    {
        reflectslot &s = reflectslots[i];
        if(!slotdrawn(s, queries)) continue;
        bool above = !cameraunderwater(eye.z, s.height);
        if(!above && !undersh) continue;
        shader::activate(above ? mainsh : undersh);
        bindslottextures(s, p, above);
        drawslotfaces(s, p, above, defaultlight);
    }

    restorewaterunits(p);
}

// ---------------------------------------------------------------------------
// The fixed-function path

static void setupreflecttmus(texslot &slot)
{
    configuretmu(0, "T , K @ Ca", "Ka * P~a");
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_SRC_ALPHA);
    // Without waterreflect this is reached only with a usable environment map, because
    // drawwaterfixed treats the remaining case as plain.
    if(!waterreflect)
    {
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_CUBE_MAP_ARB);
        glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, slotenvmaptex(slot));
    }
}

static void setuprefracttmus(texslot &slot, bool second)
{
    if(!refractfog) configuretmu(0, "K , T @ Ka", nullptr);
    // Unit 0 alone is enough when nothing is reflected; otherwise unit 1 lays the reflection or
    // the cube map over the refraction.
    if(!second) return;
    pglActiveTextureARB(GL_TEXTURE1_ARB);
    if(waterreflect) glEnable(GL_TEXTURE_2D);
    else
    {
        glEnable(GL_TEXTURE_CUBE_MAP_ARB);
        glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, slotenvmaptex(slot));
    }
    configuretmu(1, "P , T @ C~a", nullptr);
    pglActiveTextureARB(GL_TEXTURE0_ARB);
}

static void restorewatertmus(bool second)
{
    cleartmu(0);
    // Only called when the water is not plain, so nowater is 0 here and waterrefract alone tells
    // which setup ran.
    if(waterrefract)
    {
        if(second)
        {
            pglActiveTextureARB(GL_TEXTURE1_ARB);
            cleartmu(1);
            glLoadIdentity();
            // Either target may have been in use on unit 1, so both are switched off.
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_CUBE_MAP_ARB);
            pglActiveTextureARB(GL_TEXTURE0_ARB);
        }
    }
    else
    {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
}

// the fixed-function variant for the camera above or under the water
static int fixedvariant(bool above, bool envok)
{
    // From below no variant shows a reflection: the water is then projected refraction, or plain
    // colour without it.
    if(nowater) return varcoloured;
    if(waterrefract)
    {
        if(waterreflect && above) return vardualprojected;
        if(waterenvmap && envok && above) return varprojectedenv;
        return varprojected;
    }
    if(waterreflect && above) return varprojected;
    if(waterenvmap && envok && above) return varenvironment;
    return varcoloured;
}

// the reflection unit's texturing on or off as the camera crosses a plane
static void setreflectunit(int unit, bool on)
{
    pglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    GLenum target = waterreflect ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP_ARB;
    if(on) glEnable(target);
    else glDisable(target);
    pglActiveTextureARB(GL_TEXTURE0_ARB);
}

static void drawslotfixed(reflectslot &s, bool above, bool &wasabove, bool plain, bool reflecting, bool envok)
{
    bool refract = waterrefract && !nowater;
    int reflectunit = refract ? 1 : 0;
    // wasabove carries the state from slot to slot, so the unit is switched only when the camera's
    // side changes. It starts as true because the setup leaves the reflection unit on.
    if(reflecting && above != wasabove)
    {
        setreflectunit(reflectunit, above);
        if(!refract)
        {
            // Seen from below without refraction the water is plain colour with its alpha per
            // vertex, which needs ordinary alpha blending instead of the reflection's.
            if(above) glBlendFunc(GL_ONE, GL_SRC_ALPHA);
            else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        wasabove = above;
    }
    if(!plain && waterreflect && above)
    {
        pglActiveTextureARB(GL_TEXTURE0_ARB + reflectunit);
        glBindTexture(GL_TEXTURE_2D, s.tex);
        loadslotmatrix(s);
        pglActiveTextureARB(GL_TEXTURE0_ARB);
    }
    else if(!plain && reflecting && above)
    {
        pglActiveTextureARB(GL_TEXTURE0_ARB + reflectunit);
        // The cube map's coordinates are directions already, so its unit needs an identity texture
        // matrix.
        glLoadIdentity();
        pglActiveTextureARB(GL_TEXTURE0_ARB);
    }
    if(refract)
    {
        glBindTexture(GL_TEXTURE_2D, s.refracttex);
        loadslotmatrix(s);
    }
    watervariant = fixedvariant(above, envok);
    int lastdepth = -1;
    for(int i = 0; i < s.faces.length; i++)
    {
        const matface &m = *s.faces[i];
        if(i == 0 || m.depth != lastdepth)
        {
            float alpha = waterffalpha(m.depth, waterfog, nowater != 0, refract, reflecting, above);
            waterffcolour[3] = alpha;
            // The combiner colour is state that cannot change inside a batch. In the remaining
            // case each vertex sends waterffcolour itself, so a new depth leaves the batch open.
            if(refract || (reflecting && above))
            {
                endquads();
                const float *c = waterffcolour;
                // Without refraction the colour is multiplied by alpha beforehand and 1 - alpha is
                // passed as its alpha, to suit the GL_ONE, GL_SRC_ALPHA blend: a tint of 0.5 at
                // alpha 0.3 becomes 0.15 with 0.7.
                if(refract) settmucolour(0, c[0], c[1], c[2], alpha);
                else settmucolour(0, c[0] * alpha, c[1] * alpha, c[2] * alpha, 1 - alpha);
            }
            lastdepth = m.depth;
        }
        drawliquidface(m, materialwater);
    }
    endquads();
}

// without a cube map to show (no sky box yet) the water does without one
static bool envmapusable(texslot &slot) { return capcubemap && waterenvmap && slotenvmaptex(slot) != 0; }

static void drawwaterfixed(texslot &slot)
{
    bool envok = envmapusable(slot);
    bool reflecting = !nowater && (waterreflect || envok);
    bool plain = nowater || (!waterreflect && !waterrefract && !envok);
    bool refract = waterrefract && !nowater;
    // Refraction and reflection together need two texture units; either one alone uses unit 0.
    bool second = refract && reflecting;
    glDisable(GL_CULL_FACE);
    if(plain)
    {
        glDisable(GL_TEXTURE_2D);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else
    {
        if(refract) setuprefracttmus(slot, second);
        else setupreflecttmus(slot);
        glMatrixMode(GL_TEXTURE);
    }
    unsigned char tr, tg, tb;
    watertint(tr, tg, tb);
    waterffcolour[0] = tr / 255.0f;
    waterffcolour[1] = tg / 255.0f;
    waterffcolour[2] = tb / 255.0f;
    waterffcolour[3] = 1;

    watereye = cameraent ? cameraent->pos : vec3(0, 0, 0);
    // Half the divisor of the shader path, so these waves run twice as fast.
    wavetime = gameclock / 300.0f;
    bool queries = (waterreflect || waterrefract || envok) && queriesforwater();
    bool wasabove = true;
    for(int i = 0; i < maxreflectslots; i++)
    {
        reflectslot &s = reflectslots[i];
        if(!slotdrawn(s, queries)) continue;
        drawslotfixed(s, !cameraunderwater(watereye.z, s.height), wasabove, plain, reflecting && !plain, envok);
    }

    if(plain)
    {
        glEnable(GL_TEXTURE_2D);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    else
    {
        // If the last slot was seen from below, the reflection unit is still off. Unit 0 must end
        // with its 2D texturing on, while unit 1 is switched off again by restorewatertmus.
        if(!refract)
        {
            if(!waterreflect)
            {
                glDisable(GL_TEXTURE_CUBE_MAP_ARB);
                glEnable(GL_TEXTURE_2D);
            }
            else if(!wasabove) glEnable(GL_TEXTURE_2D);
        }
        else if(second && !wasabove) setreflectunit(1, true);
        restorewatertmus(second);
        // Resets unit 0's matrix while GL_TEXTURE is still the matrix mode; unit 1's was reset in
        // restorewatertmus.
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    glColor4f(1, 1, 1, 1);
    glEnable(GL_CULL_FACE);
}

void drawwater()
{
    if(!watershown()) return;
    texslot &slot = texslotbyindex(-1, true);
    if(renderpath == pathfixed)
    {
        // The fixed path draws no water into the glare view.
        if(inglarepass) return;
        drawwaterfixed(slot);
        return;
    }
    waterpass p;
    p.glare = inglarepass;
    p.refract = waterrefract != 0;
    p.reflect = waterreflect != 0;
    p.env = !p.glare && !waterreflect && envmapusable(slot);
    p.fading = p.refract && waterfade && capfbo;
    drawwatershaded(slot, p);
    shader::activate(stdshaders[stddefault]);
}
