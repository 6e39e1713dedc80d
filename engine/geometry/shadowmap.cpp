// The shadow map: its direction, the view of each refresh, the casters'
// footprints, the receivers' test and texture matrix, and the target drawn
// from the casters with the receivers' depth peel.
#include "engine/geometry/shadowmapinternal.h"
#include <math.h>
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"

// Draws the shadow casters around the camera into a square map each refresh, then lets world
// geometry look its shadows up in it. A refresh starts in drawshadowmap and reaches drawcontent,
// which fixes the view, saves its matrices and draws the game objects. Casters report in through
// markshadowcaster, growing the scissor box and blur tiles that vareceivesshadow later tests world
// boxes against. Receivers are drawn between beginshadowreceive and endshadowreceive, using the
// matrices saved by the last refresh, so the refresh has to come first.
static const float halfroot2 = 0.7071068f;
static const float shadowdegtorad = float(M_PI / 180);

shadowmaptexture shadowmaptarget;

// z stays 1 and the horizontal part has length halfroot2, so a shadow line moves about 0.707 units
// sideways for each unit of height. The footprint and overlap tests rely on that slope.
vec3 shadowdir(0, halfroot2, 1);
float shadowoffset[2] = { 0, 0 };
vec3 shadowfocus(0, 0, 0);
// Written by drawcontent and read by beginshadowreceive, so receivers use exactly the view the map
// was drawn with.
double shadowprojection[16], shadowmodelview[16];

INTVAR(shadowmap, 0, 0, 1, bitpersistent);
INTVARF(shadowmapsize, 7, 9, 11, bitpersistent);
INTVAR(shadowmapradius, 64, 96, 256, bitpersistent);
INTVAR(shadowmapheight, 0, 32, 128, 0);
INTVAR(shadowmapdist, 128, 256, 512, bitpersistent);
INTVARF(fpshadowmap, 0, 0, 1, bitpersistent);
INTVARF(shadowmapprecision, 0, 0, 1, bitpersistent);
INTVAR(shadowmapambient, 0, 0, 0xFFFFFF, bitoverrideonly);
INTVAR(blurshadowmap, 0, 1, 3, bitpersistent);
INTVAR(blursmsigma, 1, 100, 200, bitpersistent);
// A running count rather than a setting: drawcontent zeroes it and markshadowcaster raises it. At
// 0 no geometry is treated as receiving.
INTVAR(shadowmapcasters, 1, 0, 0, 0);
// 0 leaves the direction to shadowdirfromlights, and any other value holds it fixed. 360 therefore
// pins the direction that angle 0 describes.
INTVARF(shadowmapangle, 0, 0, 360, bitoverrideonly);
INTVAR(shadowmapbias, 0, 5, 1024, bitpersistent);
INTVAR(shadowmappeelbias, 0, 20, 1024, bitpersistent);
INTVAR(smdepthpeel, 0, 1, 1, 0);
INTVAR(smoothshadowmappeel, 1, 0, 0, 0);
INTVAR(debugsm, 0, 0, 1, 0);

// the size and format settings only take effect on a new target
void var_shadowmapsize() { freeshadowmap(); }
void var_fpshadowmap() { freeshadowmap(); }
void var_shadowmapprecision() { freeshadowmap(); }
void var_shadowmapangle() { setshadowdir(shadowmapangle); }

void freeshadowmap() { shadowmaptarget.cleanup(true); }
void showshadowmapdebug() { shadowmaptarget.showdebug(); }

// ---------------------------------------------------------------------------
// Direction

vec3 shadowdirofangle(float degrees)
{
    // 0 degrees gives (0, 0.707, 1) and 90 degrees gives about (-0.707, 0, 1).
    float a = degrees * shadowdegtorad;
    return vec3(-halfroot2 * sinf(a), halfroot2 * cosf(a), 1);
}

void setshadowdir(int angle) { shadowdir = shadowdirofangle(float(angle)); }

// Only the horizontal direction from the models' mean to the lights' mean counts. An offset of
// (300, 400) has length 500 and gives (0.424, 0.566, 1). When one mean is straight above the other
// there is no direction to take, so dir is left as it was.
bool shadowdirfrommeans(const vec3 &lights, const vec3 &models, vec3 &dir)
{
    vec3 d = lights - models;
    d.z = 0;
    if(d.x == 0 && d.y == 0) return false;
    float len = d.length();
    dir = vec3(d.x / len * halfroot2, d.y / len * halfroot2, 1);
    return true;
}

void shadowdirfromlights()
{
    // An angle set by hand wins over the lights.
    if(shadowmapangle) return;
    vec3 lights(0, 0, 0), models(0, 0, 0);
    int numlights = 0, nummodels = 0;
    for(mapentity *e : mapentities())
    {
        if(e->entkind == entlight && e->entattrs[0] == 0)
        {
            lights += e->entpos;
            numlights++;
        }
        else if(e->entkind == entmapmodel || e->entkind >= enginekinds)
        {
            models += e->entpos;
            nummodels++;
        }
    }
    // Without both a light and a model there is no mean to divide out, and the old direction
    // stays.
    if(!numlights || !nummodels) return;
    shadowdirfrommeans(lights / float(numlights), models / float(nummodels), shadowdir);
}

// ---------------------------------------------------------------------------
// The view of a refresh

// what the footprints of this refresh are measured against
static vec3 shadowcamera(0, 0, 0);
static float shadowyaw = 0, shadowpitch = 0;
static int shadowvieww = 1, shadowviewh = 1;

// The shadow direction turned into the camera's yaw and negated. Its x and y are the sideways
// shift per unit of height that drawcontent puts in its shear, and shadowmapbounds works out the
// same two factors.
vec3 shadowprojectiondir()
{
    float k = cosf(-shadowyaw * shadowdegtorad), n = sinf(-shadowyaw * shadowdegtorad);
    const vec3 &s = shadowdir;
    return vec3(-s.x * k + s.y * n, -s.y * k - s.x * n, -s.z);
}

// Has to run before any footprint is measured, as shadowmapbounds, outsidevolume and blurmargin
// read what it stores. The view size is kept at 1 or more because it is divided by here and in
// blurmargin.
void setshadowview(const vec3 &camera, float yaw, float pitch, int vieww, int viewh)
{
    shadowcamera = camera;
    shadowyaw = yaw;
    shadowpitch = pitch;
    shadowvieww = vieww > 0 ? vieww : 1;
    shadowviewh = viewh > 0 ? viewh : 1;
    float R = float(shadowmapradius), H = float(shadowmapheight);
    vec3 L = shadowprojectiondir(), F, S, G;
    yawpitchdir(yaw, pitch, 1, 0, F);
    yawpitchdir(yaw, 0, 0, 1, S);
    yawpitchdir(yaw, 0, 1, 0, G);
    vec3 O(R * F.x, R * F.y, 0);
    // keep the map on whole texels as the camera moves, so its edges do not crawl
    shadowoffset[0] = -fmodf(S.dot(camera) - camera.z * L.x, 2 * R / shadowvieww);
    // With a radius of 96 and a view of 512 a texel is 192 / 512 = 0.375 units, so each offset
    // stays smaller than that.
    shadowoffset[1] = -fmodf(G.dot(camera) - camera.z * L.y, 2 * R / shadowviewh);
    shadowfocus = camera + O + vec3(-shadowdir.x * H, -shadowdir.y * H, H) + S * shadowoffset[0] + G * shadowoffset[1];
}

// The footprint of an upright cylinder of radius r and half height h, in -1..1 units of the map.
// It repeats on the CPU what drawcontent's modelview does to a point, offsets and forward shift
// included, so the two must change together.
void shadowmapbounds(const vec3 &c, float r, float h, float &x1, float &y1, float &x2, float &y2)
{
    float k = cosf(-shadowyaw * shadowdegtorad), n = sinf(-shadowyaw * shadowdegtorad), R = float(shadowmapradius);
    const vec3 &s = shadowdir;
    vec3 d = c - shadowcamera;
    float a = k * -s.x - n * -s.y, b = k * -s.y + n * -s.x;
    float X = a * d.z + shadowoffset[0] + (k * d.x - n * d.y);
    float Y = b * d.z + cosf(shadowpitch * shadowdegtorad) * R + shadowoffset[1] + (k * d.y + n * d.x);
    // The slant moves the top and the bottom of the cylinder opposite ways, and the factor may
    // have either sign, hence the min and max. With a factor of -0.707 and h of 10 the range
    // widens by 7.07 units on each side.
    float xlo = fminf(X - a * h, X + a * h), xhi = fmaxf(X - a * h, X + a * h);
    float ylo = fminf(Y - b * h, Y + b * h), yhi = fmaxf(Y - b * h, Y + b * h);
    x1 = (xlo - r) / R;
    x2 = (xhi + r) / R;
    y1 = (ylo - r) / R;
    y2 = (yhi + r) / R;
}

// the volume spans shadowmapdist below the focus
static bool outsidevolume(const vec3 &c, float h)
{
    return shadowfocus.z - shadowmapdist >= c.z + h || shadowfocus.z <= c.z - h;
}

// the blur's reach around a footprint, in -1..1 units of the map
static void blurmargin(float &mx, float &my)
{
    // A texel is 2 / shadowvieww wide in these units, so this is 2 * blursize + 2 texels. A blur
    // size of 1 on a view of 512 gives 8 / 512 = 0.0156, or 4 texels.
    float m = float((2 * shadowmaptarget.blursize + 2) * 2);
    mx = m / shadowvieww;
    my = m / shadowviewh;
}

// A value of 1 gives blurtilegrid itself, one past the last tile, and values outside -1..1 can
// land further out. vareceivesshadow therefore clips the result.
static int tileof(float v) { return int((v + 1) / 2 * blurtilegrid); }

bool markshadowcaster(const vec3 &c, float r, float h)
{
    if(outsidevolume(c, h)) return false;
    float x1, y1, x2, y2;
    shadowmapbounds(c, r, h, x1, y1, x2, y2);
    if(x1 >= 1 || y1 >= 1 || x2 <= -1 || y2 <= -1) return false;
    // The scissor box grows by the bare footprint while the tiles below include the blur margin.
    // vareceivesshadow depends on this difference.
    shadowmaptarget.growscissor(x1, y1, x2, y2);
    float mx, my;
    blurmargin(mx, my);
    markblurtiles(shadowmaptarget.blurtiles, tileof(x1 - mx), tileof(y1 - my), tileof(x2 + mx), tileof(y2 + my));
    shadowmapcasters++;
    return true;
}

bool touchesshadowmap(const vec3 &c, float r)
{
    if(!inshadowpass || outsidevolume(c, r)) return false;
    // Slides the centre of the map along the shadow direction to the height of the sphere. The
    // extra t is how far the slant can carry over a height of r.
    float X = shadowfocus.x - shadowdir.x * (c.z - shadowfocus.z), Y = shadowfocus.y - shadowdir.y * (c.z - shadowfocus.z);
    float R = float(shadowmapradius), t = r * halfroot2;
    if(X - R - t >= c.x + r || c.x - r >= X + R + t) return false;
    if(Y - R - t >= c.y + r || c.y - r >= Y + R + t) return false;
    return true;
}

static int cliptile(int t) { return t < 0 ? 0 : (t >= blurtilegrid ? blurtilegrid - 1 : t); }

bool vareceivesshadow(const vec3 &bbmin, const vec3 &bbmax)
{
    if(!shadowmap || renderpath == pathfixed || shadowmapcasters <= 0) return false;
    if(shadowfocus.z - shadowmapdist >= bbmax.z || shadowfocus.z <= bbmin.z) return false;
    // Half the diagonal of a square on the longer side, so the cylinder covers the box at any
    // camera yaw. A box of 100 by 60 gets a radius of 70.7.
    float r = fmaxf(bbmax.x - bbmin.x, bbmax.y - bbmin.y) * halfroot2, h = (bbmax.z - bbmin.z) / 2;
    // An inverted box holds nothing that could receive a shadow.
    if(h < 0) return false;
    vec3 centre = (bbmin + bbmax) * 0.5f;
    float x1, y1, x2, y2, mx, my;
    shadowmapbounds(centre, r, h, x1, y1, x2, y2);
    blurmargin(mx, my);
    const rendertarget &t = shadowmaptarget;
    // The margin is added here because the scissor box was grown without it. The tiles already
    // hold it, so the test further down uses the bare footprint.
    if(x1 - mx >= t.scissorx2 || x2 + mx <= t.scissorx1 || y1 - my >= t.scissory2 || y2 + my <= t.scissory1) return false;
    if(!blurtile) return true;
    int row1 = cliptile(tileof(y1)), row2 = cliptile(tileof(y2)), col1 = cliptile(tileof(x1)), col2 = cliptile(tileof(x2));
    if(row2 < row1 || col2 < col1) return false;
    // One bit for each column from col1 to col2: columns 3 to 5 give 7 << 3 = 0x38. A full row of
    // 32 is a case of its own, since shifting a 32-bit value by 32 is undefined.
    uint32_t cols = (col2 - col1 == 31 ? ~0u : ((1u << (col2 - col1 + 1)) - 1)) << col1;
    for(int y = row1; y <= row2; y++) if(t.blurtiles[y] & cols) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Receiving

void shadowambientcolour(int setting, int ambient, const unsigned char sky[3], float out[3])
{
    // 1 to 255 is a grey level and anything from 256 up is packed red, green and blue. A blue with
    // no red or green, such as 0x0000FF, is thus read as a grey.
    if(setting > 0 && setting < 256)
    {
        out[0] = out[1] = out[2] = setting / 255.0f;
        return;
    }
    if(setting >= 256)
    {
        out[0] = ((setting >> 16) & 0xFF) / 255.0f;
        out[1] = ((setting >> 8) & 0xFF) / 255.0f;
        out[2] = (setting & 0xFF) / 255.0f;
        return;
    }
    if(!sky[0] && !sky[1] && !sky[2])
    {
        // Twice the ambient level but at least 25: an ambient of 20 gives 40 / 255.
        out[0] = out[1] = out[2] = fmaxf(25, 2.0f * ambient) / 255.0f;
        return;
    }
    // The sky counts only where it is brighter than the ambient level. Ambient 20 under a sky of
    // 100 gives 8 + 60 = 68, and the floor is again 25.
    for(int i = 0; i < 3; i++) out[i] = fmaxf(25, 0.4f * ambient + 0.6f * fmaxf(float(ambient), float(sky[i]))) / 255.0f;
}

// between a begin that found a shadow map and its end; the offset and the end do nothing outside
static bool receivingshadow = false;

void beginshadowreceive()
{
    if(!shadowmap || !shadowmaptarget.rendertex) return;
    receivingshadow = true;
    pglActiveTextureARB(GL_TEXTURE7_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, shadowmaptarget.rendertex);

    pglActiveTextureARB(GL_TEXTURE2_ARB);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Takes the map's -1..1 range to the 0..1 of a texture lookup and flips depth, so the third
    // coordinate rises with height. The bias lowers it slightly: 5 over a distance of 256 gives 1
    // - 0.0195.
    glTranslatef(0.5f, 0.5f, 1 - float(shadowmapbias) / shadowmapdist);
    glScalef(0.5f, 0.5f, -1);
    glMultMatrixd(shadowprojection);
    glMultMatrixd(shadowmodelview);
    // The matrix underneath stays as the clean base, and the copy on top is what
    // shadowreceiveoffset replaces.
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    pglActiveTextureARB(GL_TEXTURE0_ARB);
    pglClientActiveTextureARB(GL_TEXTURE0_ARB);

    float c[3];
    shadowambientcolour(shadowmapambient, curmapheader.ambient, curmapheader.skylight, c);
    queueenvparam("shadowmapambient", parampixel, 7, c[0], c[1], c[2], 0);
}

void shadowreceiveoffset(const vec3 &origin, float scale)
{
    if(!receivingshadow) return;
    pglActiveTextureARB(GL_TEXTURE2_ARB);
    glMatrixMode(GL_TEXTURE);
    // Drops the previous offset and starts from the base again, so successive calls replace each
    // other instead of adding up. One pushed matrix is left for endshadowreceive to pop.
    glPopMatrix();
    glPushMatrix();
    glTranslatef(origin.x, origin.y, origin.z);
    glScalef(scale, scale, scale);
    glMatrixMode(GL_MODELVIEW);
    pglActiveTextureARB(GL_TEXTURE0_ARB);
}

void endshadowreceive()
{
    if(!receivingshadow) return;
    receivingshadow = false;
    pglActiveTextureARB(GL_TEXTURE7_ARB);
    glDisable(GL_TEXTURE_2D);
    pglActiveTextureARB(GL_TEXTURE2_ARB);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    pglActiveTextureARB(GL_TEXTURE0_ARB);
}

// ---------------------------------------------------------------------------
// The target

const GLenum *shadowmaptexture::colourformatlist() const
{
    // A zero-terminated list in order of preference. Returning a pointer into it skips the formats
    // that are not wanted or not supported and keeps the plainer ones as fallbacks.
    static const GLenum formats[] = { GL_RGBA16F_ARB, GL_RGBA16, GL_RGBA, GL_RGBA8, 0 };
    if(fpshadowmap && capfloattex && capfbo) return &formats[0];
    if(shadowmapprecision && capfbo) return &formats[1];
    return &formats[2];
}

// a border of 2 texels is never drawn, so lookups past the edge stay unshadowed
bool shadowmaptexture::drawrect(int &x, int &y, int &w, int &h)
{
    x = y = 2;
    w = vieww - 4;
    h = viewh - 4;
    return true;
}

bool shadowmaptexture::blurrect(int &x, int &y, int &w, int &h)
{
    if(scissorempty())
    {
        x = y = 0;
        w = vieww;
        h = viewh;
    }
    else boxtopixels(scissorx1, scissory1, scissorx2, scissory2, vieww, viewh, 2 * blursize, x, y, w, h);
    // The far edges are taken before x and y are raised, so clipping the near side does not move
    // them. A box at x = -3 and 20 wide ends at 17 and becomes x = 2, w = 15. A box wholly in the
    // border ends with no positive size, which drawcontent checks for.
    int right = x + w, top = y + h;
    if(x < 2) x = 2;
    if(y < 2) y = 2;
    if(right > vieww - 2) right = vieww - 2;
    if(top > viewh - 2) top = viewh - 2;
    w = right - x;
    h = top - y;
    return true;
}

void shadowmaptexture::clearcontent()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void shadowmaptexture::drawdebugoverlay(int w, int h)
{
    if(shadowmapcasters <= 0) return;
    if(rtscissor && !scissorempty())
    {
        // The colour masks keep the two overlays apart: the scissor box writes only red and the
        // blur tiles only blue. All channels have to be switched back on at the end.
        glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
        glColor3f(1, 1, 1);
        debugbox(scissorx1, scissory1, scissorx2, scissory2, w, h, true);
    }
    glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
    mergeblurtiles(blurtiles, [&](const tilerect &r) {
        float x1, y1, x2, y2;
        tilebox(r, x1, y1, x2, y2);
        glColor3f(1, 1, 0.5f);
        debugbox(x1, y1, x2, y2, w, h, true);
        glColor3f(1, 1, 1);
        debugbox(x1, y1, x2, y2, w, h, false);
    });
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

bool shadowmaptexture::drawcontent()
{
    float R = float(shadowmapradius), D = float(shadowmapdist), H = float(shadowmapheight);
    const dynent &cam = *cameraent;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-R, R, -R, R, -D, D);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    // Must precede the translation below, which uses the offsets set here, and the drawing of
    // casters, whose footprints are measured against this view.
    setshadowview(cam.pos, cam.yaw, cam.pitch, vieww, viewh);
    vec3 L = shadowprojectiondir(), F;
    yawpitchdir(cam.yaw, cam.pitch, 1, 0, F);
    float ahead = vec3(R * F.x, R * F.y, 0).length();
    // a shear that projects along L onto the map's plane
    GLfloat shear[16] = { 1, 0, 0, 0, 0, 1, 0, 0, L.x, L.y, 1, 0, 0, 0, 0, 1 };
    glLoadMatrixf(shear);
    // The L.x * H and L.y * H terms cancel the shear at the camera's height, so a point level with
    // the camera is not shifted by the slant.
    glTranslatef(L.x * H + shadowoffset[0], L.y * H + shadowoffset[1] + ahead, -H);
    glRotatef(cam.yaw, 0, 0, -1);
    glTranslatef(-cam.pos.x, -cam.pos.y, -cam.pos.z);

    // Read back before any object is drawn, while the matrices hold nothing but the map's own
    // view.
    glGetDoublev(GL_PROJECTION_MATRIX, shadowprojection);
    glGetDoublev(GL_MODELVIEW_MATRIX, shadowmodelview);

    float peel = smoothshadowmappeel ? 0 : float(shadowmappeelbias);
    // With biases of 5 and 20 over a distance of 256 the values are -0.0195 and 1 - 25 / 256 =
    // 0.902.
    queueenvparam("shadowmapbias", paramvertex, 0, -shadowmapbias / D, 1 - (peel + shadowmapbias) / D, 0, 0);

    shadowmapcasters = 0;
    // touchesshadowmap answers false unless this is set, so it must cover the whole drawing of the
    // objects and nothing after it.
    inshadowpass = true;
    rendergameobjects();
    inshadowpass = false;

    // Receivers come after the casters because their scissor box is the area the casters marked.
    // With no casters there is nothing to peel.
    if(shadowmapcasters && smdepthpeel)
    {
        int x, y, w, h;
        if(!rtscissor) drawshadowreceivers();
        else if(blurrect(x, y, w, h) && w > 0 && h > 0)
        {
            if(!capfbo)
            {
                // Without framebuffer objects the scissor rectangle is moved by the gap between
                // the screen and the view, as glScissor counts in window pixels.
                x += scr_w - vieww;
                y += scr_h - viewh;
            }
            glScissor(x, y, w, h);
            glEnable(GL_SCISSOR_TEST);
            drawshadowreceivers();
            glDisable(GL_SCISSOR_TEST);
        }
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    return shadowmapcasters > 0;
}

void drawshadowmap()
{
    if(!shadowmap || renderpath == pathfixed) return;
    glDisable(GL_FOG);
    // The setting is a power of two: 9 gives a map 512 texels wide.
    int size = 1 << shadowmapsize;
    shadowmaptarget.refresh(size, size, blurshadowmap, blursmsigma / 100.0f);
    glEnable(GL_FOG);
}
