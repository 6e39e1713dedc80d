// The sky: a textured box around the camera, an optional blended cloud box and
// a cloud layer with a fading rim, each spinning and turned by map settings.
// The world's sky faces say where it shows: the sky is either limited to them
// through the depth buffer or drawn behind the world with only the box faces
// they need, cut off just below the lowest of them.
#include <math.h>
#include <string.h>
#include "engine/fx/skyinternal.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/geometry/geometry.h"
#include "engine/world/world.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

STRINGVARF(skybox, "", bitoverrideonly);
FLOATVAR(spinsky, 0, bitoverrideonly);
INTVAR(yawsky, 0, 0, 360, bitoverrideonly);
STRINGVARF(cloudbox, "", bitoverrideonly);
FLOATVAR(spinclouds, 0, bitoverrideonly);
INTVAR(yawclouds, 0, 0, 360, bitoverrideonly);
FLOATVAR(cloudclip, 0.5f, bitoverrideonly);
STRINGVARF(cloudlayer, "", bitoverrideonly);
FLOATVAR(cloudscrollx, 0, bitoverrideonly);
FLOATVAR(cloudscrolly, 0, bitoverrideonly);
FLOATVAR(cloudscale, 1, bitoverrideonly);
FLOATVAR(spincloudlayer, 0, bitoverrideonly);
FLOATVAR(yawcloudlayer, 0, bitoverrideonly);
FLOATVAR(cloudheight, 0.2f, bitoverrideonly);
FLOATVAR(cloudfade, 0.2f, bitoverrideonly);
INTVAR(cloudsubdiv, 4, 16, 64, bitoverrideonly);
INTVAR(cloudcolour, 0, 0xFFFFFF, 0xFFFFFF, bitoverrideonly);
INTVAR(sparklyfix, 0, 0, 1, bitpersistent);
INTVAR(showsky, 0, 1, 1, 0);
INTVAR(clipsky, 0, 1, 1, 0);
INTVAR(clampsky, 0, 1, 1, 0);
INTVAR(skytexture, 0, 1, 1, bitoverrideonly);

gltexture *cloudtextures[6] = {};
gltexture *cloudoverlaytex = nullptr;
int skyfacemask = 0, skyfloor = skynofloor;

// ---------------------------------------------------------------------------
// Pictures

static const char *const skysides[6] = { "lf", "rt", "ft", "bk", "dn", "up" };

// the picture of the path, else of the path with "png" for its last three letters
static gltexture *loadskypicture(fixedstring &path, int clamp)
{
    gltexture *t = texturebyname(path, clamp, true, false);
    if(t != placeholdertex) return t;
    size_t n = strlen(path);
    if(n >= 3) memcpy(path + n - 3, "png", 3);
    return texturebyname(path, clamp, true, false);
}

void loadskytextures(const char *name, gltexture *set[6])
{
    // maps bring their own scripts: a name must not lead out of the data folders
    if(!issafename(name))
    {
        consoleprint(lineerror, "could not load sky texture packages/%s_%s", name, skysides[0]);
        for(int i = 0; i < 6; i++) set[i] = placeholdertex;
        return;
    }
    for(int i = 0; i < 6; i++)
    {
        fixedstring path;
        formatfixed(path, "packages/%s_%s.jpg", name, skysides[i]);
        set[i] = loadskypicture(path, clamps | clampt);
        if(set[i] == placeholdertex) consoleprint(lineerror, "could not load sky texture packages/%s_%s", name, skysides[i]);
    }
}

gltexture *loadcloudoverlay(const char *name)
{
    gltexture *t = placeholdertex;
    if(issafename(name))
    {
        fixedstring path;
        formatfixed(path, "packages/%s.jpg", name);
        t = loadskypicture(path, 0);
    }
    if(t == placeholdertex) consoleprint(lineerror, "could not load sky overlay texture packages/%s", name);
    return t;
}

// An empty name loads nothing: the sky box keeps what it had, the clouds are
// not drawn.  Before the renderer has its placeholder there is no GL to load
// into (map scripts run in tools and tests without a window too).
void var_skybox()
{
    if(skybox[0] && placeholdertex) loadskytextures(skybox, skytextures);
}
void var_cloudbox()
{
    if(cloudbox[0] && placeholdertex) loadskytextures(cloudbox, cloudtextures);
}
void var_cloudlayer()
{
    if(cloudlayer[0] && placeholdertex) cloudoverlaytex = loadcloudoverlay(cloudlayer);
}

// ---------------------------------------------------------------------------
// The arithmetic of a sky frame

bool wholesky(bool editing, const vec3 &eye, int worldsize, bool reflecting)
{
    if(editing || reflecting) return true;
    for(int i = 0; i < 3; i++)
        if(eye[i] < 0 || eye[i] >= worldsize) return true;
    return false;
}

int skyboxfaces(int facemask, bool turned)
{
    if(turned && (facemask & skysidebits)) facemask |= skysidebits;
    return facemask;
}

float skycutheight(int floor, bool clip, float waterz, int worldsize)
{
    float cut = clip && floor > 1 ? float(floor - 1) : 0;
    return waterz < worldsize && waterz > cut ? waterz : cut;
}

float skycutfraction(float cutheight, float eyez, int worldsize)
{
    if(!cutheight) return 0;
    return (cutheight - eyez) * 0.5f / worldsize + 0.5f;
}

// Corners of the faces in the box's coordinates: texture s; texture t as 0, 1
// or the cut's e; x and y as -w or w; z as -w, w or the cut's height c.
enum { atzero, atone, atcut };
struct skycornerplan
{
    int s, t, x, y, z;
};
static const skycornerplan skyfaceplans[6][4] = {
    { { 0, atcut, -1, -1, atcut }, { 1, atcut, -1, 1, atcut }, { 1, atzero, -1, 1, -1 }, { 0, atzero, -1, -1, -1 } }, // lf
    { { 1, atzero, 1, -1, -1 }, { 0, atzero, 1, 1, -1 }, { 0, atcut, 1, 1, atcut }, { 1, atcut, 1, -1, atcut } },     // rt
    { { 1, atzero, -1, -1, -1 }, { 0, atzero, 1, -1, -1 }, { 0, atcut, 1, -1, atcut }, { 1, atcut, -1, -1, atcut } },  // ft
    { { 1, atzero, 1, 1, -1 }, { 0, atzero, -1, 1, -1 }, { 0, atcut, -1, 1, atcut }, { 1, atcut, 1, 1, atcut } },      // bk
    { { 1, atone, -1, -1, 1 }, { 1, atzero, 1, -1, 1 }, { 0, atzero, 1, 1, 1 }, { 0, atone, -1, 1, 1 } },              // dn
    { { 1, atone, 1, -1, -1 }, { 1, atzero, -1, -1, -1 }, { 0, atzero, -1, 1, -1 }, { 0, atone, 1, 1, -1 } },          // up
};

int skyboxquads(int w, float t, int faces, skycorner quads[6][4], int sides[6])
{
    float e = 1 - t, c = ceilf((e - 0.5f) * 2 * w);
    int n = 0;
    for(int side = 0; side < 6; side++)
    {
        if(!(faces & (1 << side)) || (side == 4 && t != 0)) continue;
        for(int k = 0; k < 4; k++)
        {
            const skycornerplan &p = skyfaceplans[side][k];
            skycorner &q = quads[n][k];
            q.s = float(p.s);
            q.t = p.t == atcut ? e : float(p.t);
            q.x = float(p.x * w);
            q.y = float(p.y * w);
            q.z = p.z == atcut ? c : float(p.z * w);
        }
        sides[n++] = side;
    }
    return n;
}

bool cloudlayershown(bool named, float height, int facemask)
{
    if(!named || height == 0) return false;
    return (facemask & (height < 0 ? 31 : 47)) != 0;
}

void clouddirection(int i, int n, float &x, float &y)
{
    double a = -2 * M_PI * i / n, c = cos(a), s = sin(a);
    x = float(c - s);
    y = float(c + s);
}

// ---------------------------------------------------------------------------
// Drawing

bool skyneedslimit()
{
    if(explicitskytotal && (skytexture || ineditmode)) return true;
    return sparklyfix && borderskytotal / (6.0 * worldspan * worldspan) < 0.9;
}

// a fresh view turned like the camera, plus the layer's spin and turn
static void loadskyturn(float spin, float yaw)
{
    glLoadIdentity();
    if(cameraent)
    {
        const dynent &c = *cameraent;
        glRotatef(c.roll, 0, 0, 1);
        glRotatef(c.pitch, -1, 0, 0);
        double spun = fmod(double(gameclock) * spin / 1000, 360.0);
        glRotatef(float(spun) + c.yaw + yaw, 0, 1, 0);
    }
    glRotatef(90, 1, 0, 0);
    if(inreflectpass) glScalef(1, 1, -1);
}

static void bindskytexture(const gltexture *t)
{
    if(!t) t = placeholdertex;
    glBindTexture(GL_TEXTURE_2D, t ? t->texid : 0);
}

static void drawskybox(int w, float t, int faces, gltexture *const set[6])
{
    skycorner quads[6][4];
    int sides[6];
    int n = skyboxquads(w, t, faces, quads, sides);
    for(int i = 0; i < n; i++)
    {
        bindskytexture(set[sides[i]]);
        glBegin(GL_QUADS);
        for(const skycorner &c : quads[i])
        {
            glTexCoord2f(c.s, c.t);
            glVertex3f(c.x, c.y, c.z);
        }
        glEnd();
        extravertcount += 4;
    }
}

// the texture scrolls by whole repeats without a visible jump
static float cloudscroll(float perms) { return float(fmod(double(gameclock) * perms / 1000, 1.0)); }

static void drawclouddome(int w, const gltexture *tex, float s0, float t0)
{
    float z = -w * cloudheight, r = (1 - cloudfade) * w;
    float inner = (1 - cloudfade) * 0.5f / cloudscale, outer = 0.5f / cloudscale;
    float red = ((cloudcolour >> 16) & 0xFF) / 255.0f, green = ((cloudcolour >> 8) & 0xFF) / 255.0f,
          blue = (cloudcolour & 0xFF) / 255.0f;
    int n = cloudsubdiv;
    bindskytexture(tex);
    glColor3f(red, green, blue);
    glBegin(GL_POLYGON);
    for(int i = 0; i < n; i++)
    {
        float x, y;
        clouddirection(i, n, x, y);
        glTexCoord2f(x * inner + s0, y * inner + t0);
        glVertex3f(x * r, y * r, z);
    }
    glEnd();
    // the rim fades out toward the box
    glBegin(GL_QUAD_STRIP);
    for(int i = 0; i <= n; i++)
    {
        float x, y;
        clouddirection(i, n, x, y);
        glColor4f(red, green, blue, 1);
        glTexCoord2f(x * inner + s0, y * inner + t0);
        glVertex3f(x * r, y * r, z);
        glColor4f(red, green, blue, 0);
        glTexCoord2f(x * outer + s0, y * outer + t0);
        glVertex3f(x * w, y * w, z);
    }
    glEnd();
    glColor3f(1, 1, 1);
    extravertcount += 3 * n + 2;
}

// the sky faces into the depth buffer alone
static bool drawskydepth(bool explicitonly)
{
    shader::activate(stdshaders[stdnocolor]);
    glDisable(GL_TEXTURE_2D);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    bool drawn = drawskyvas(explicitonly);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    return drawn;
}

// the editor's outline of the explicit sky faces
static void drawskyoutline()
{
    shader::activate(stdshaders[stdnotexture]);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_FALSE);
    if(!wireframe)
    {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        pushdepthoffset(GL_POLYGON_OFFSET_LINE);
    }
    glColor3f(0.5f, 0, 0.5f);
    drawskyvas(true);
    if(!wireframe)
    {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        popdepthoffset(GL_POLYGON_OFFSET_LINE);
    }
    glColor3f(1, 1, 1);
    glDepthMask(GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    if(!inglarepass) shader::activate(stdshaders[stddefault]);
}

// Which faces the sky needs and how low: false when no sky shows.  Limited,
// the sky faces go into the depth buffer first; explicitonly then says
// whether the box is drawn without the depth test.
static bool findskyfaces(bool limited, bool whole, float eyez, bool &explicitonly)
{
    explicitonly = false;
    bool found = true;
    if(limited)
    {
        explicitonly = whole || !sparklyfix || refractmode != 0;
        found = drawskydepth(explicitonly);
        skyfacemask = skyfacesseen;
        skyfloor = skyfloorseen;
        if(found && !whole && !skyfacemask && !ati_skybox_bug) explicitonly = false;
    }
    else if(!whole)
    {
        skyfacemask = 0;
        skyfloor = skynofloor;
        for(const vertexarray *va = visiblehead; va; va = va->nextvisible)
            if(va->occlusionstate < vaoccluded || !(va->skyfacemask & 0x80)) gatherarraysky(*va, eyez, skyfacemask, skyfloor);
        found = skyfacemask != 0;
    }
    if(whole)
    {
        skyfacemask = skyallfaces;
        skyfloor = 0;
        return true;
    }
    return found;
}

static shaderentry *skyboxglareshader()
{
    static shaderentry *s = findshader("skyboxglare");
    return s;
}

static void drawcloudbox(int w, float fraction)
{
    if((spinclouds || yawclouds) && (skyfacemask & skysidebits)) skyfacemask |= skysidebits;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    loadskyturn(spinclouds, yawclouds);
    drawskybox(w, fraction, skyfacemask, cloudtextures);
    glPopMatrix();
    glDisable(GL_BLEND);
}

static void drawcloudlayer(int w)
{
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    loadskyturn(spincloudlayer, yawcloudlayer);
    drawclouddome(w, cloudoverlaytex, cloudscroll(cloudscrollx), cloudscroll(cloudscrolly));
    glPopMatrix();
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

void drawsky(int farplane, bool limited)
{
    vec3 eye = cameraent ? cameraent->pos : vec3(0, 0, 0);
    bool whole = wholesky(ineditmode, eye, worldspan, inreflectpass), explicitonly;
    if(!findskyfaces(limited, whole, eye.z, explicitonly)) return;
    int w = farplane / 2;
    float cut = skycutheight(skyfloor, clipsky != 0, reflectz, worldspan);
    float t = skycutfraction(cut, eye.z, worldspan);

    if(inglarepass)
    {
        if(shaderentry *s = skyboxglareshader()) shader::activate(s);
    }
    else shader::activate(stdshaders[stddefault]);
    bool fogged = glIsEnabled(GL_FOG) != 0;
    glDisable(GL_FOG);
    if(!limited) glDepthFunc(GL_LEQUAL);
    else if(explicitonly) glDisable(GL_DEPTH_TEST);
    else glDepthFunc(GL_GEQUAL);
    glDepthMask(GL_FALSE);
    if(clampsky) glDepthRange(1, 1);
    glColor3f(1, 1, 1);

    glPushMatrix();
    loadskyturn(spinsky, float(yawsky));
    drawskybox(w, t, skyboxfaces(skyfacemask, spinsky || yawsky), skytextures);
    glPopMatrix();

    if(!inglarepass)
    {
        // a refraction that fades by depth keeps its alpha for the fade
        if(refractfadepass) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        if(cloudbox[0]) drawcloudbox(w, cut ? t : cloudclip);
        if(cloudlayershown(cloudlayer[0] != 0, cloudheight, skyfacemask)) drawcloudlayer(w);
        if(refractfadepass) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    if(clampsky) glDepthRange(0, 1);
    glDepthMask(GL_TRUE);
    if(limited && explicitonly) glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    if(limited && ineditmode && showsky && !inreflectpass && !refractmode && !incubemappass) drawskyoutline();
    if(fogged) glEnable(GL_FOG);
}
