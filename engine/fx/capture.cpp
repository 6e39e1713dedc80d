// Reduced frames drawn into textures: the glare scene, the faces of a cube
// map with the environment maps captured from them after each rebuild, and the
// water views.  They draw the world, the sky, the water and the particles, so
// they live with the effects.
#include <GL/glu.h>
#include "engine/fx/captureinternal.h"
#include "engine/fx/skyinternal.h"
#include "engine/fx/fx.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/geometry/geometry.h"
#include "engine/world/world.h"
#include "engine/net/net.h"
#include "engine/shell/shell.h"
#include "engine/shell/gamemodule.h"

// Draws the scene again from other viewpoints or under other rules, for glare, environment maps
// and water. Each pass sets globals such as inglarepass, incubemappass or refractmode, calls
// shared drawing functions, then resets them. After a rebuild, generateenvmaps calls captureenvmap
// for each probe, which draws six faces through rendercubeface, reads each back and uploads it.
// Water views have two stages: planwaterview makes the choices from its arguments alone, and
// renderwaterview carries them out in GL.
INTVAR(skyboxglare, 0, 1, 1, bitpersistent);
INTVAR(reflectmms, 0, 1, 1, bitpersistent);

static const float noreflection = 1e16f;

dynent &cubemapcamera()
{
    static dynent *cam = new dynent;
    return *cam;
}

// ---------------------------------------------------------------------------
// Fog kept across a pass

struct savedfog
{
    // Holds only the fog range and colour, not whether fog is enabled, so a pass that disables
    // GL_FOG must enable it again itself.
    float start, end, colour[4];
    void save()
    {
        glGetFloatv(GL_FOG_START, &start);
        glGetFloatv(GL_FOG_END, &end);
        glGetFloatv(GL_FOG_COLOR, colour);
    }
    void restore() const
    {
        glFogf(GL_FOG_START, start);
        glFogf(GL_FOG_END, end);
        glFogfv(GL_FOG_COLOR, colour);
    }
};

static void setfog(float start, float end, const float colour[4])
{
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogfv(GL_FOG_COLOR, colour);
}

// Air fog begins at roughly an eighth of its full distance: fog 1000 gives (1000 + 64) / 8 = 133.
static float airfogstart() { return float((fog + 64) / 8); }

// the first-person weapon, as the frame draws it
static void drawhudgunview()
{
    if(cameraent != playerent || camerafreelook || inreflectpass || !gameclient) return;
    setperspective(hudgunfovnow, viewaspect, float(viewfar), false, false, false);
    gameclient->drawviewmodel();
    // The weapon uses its own field of view, so the scene's projection is put back for whatever is
    // drawn next.
    setperspective(viewfovy, viewaspect, float(viewfar), false, false, false);
}

// ---------------------------------------------------------------------------
// The glare scene

void drawglarescene()
{
    inglarepass = true;
    refractmode = -1;
    savedfog saved;
    saved.save();
    // Black fog fades distant surfaces to nothing, so they add no glare.
    static const float black[4] = { 0, 0, 0, 1 };
    setfog(airfogstart(), float(fog), black);
    glClearColor(0, 0, 0, 1);
    // with a glowing sky the sky itself covers the colour
    glClear(GL_DEPTH_BUFFER_BIT | (skyboxglare ? 0 : GL_COLOR_BUFFER_BIT));

    drawworldgeometry(0, false);
    if(skyboxglare) drawsky(viewfar, false);
    drawreflectedmapmodels();
    rendergameobjects();
    drawwater();
    drawmaterials();
    drawparticles(0);
    drawhudgunview();

    saved.restore();
    refractmode = 0;
    inglarepass = false;
}

// ---------------------------------------------------------------------------
// Cube-map faces

int cubefacefog(int material)
{
    // Only the low three bits choose the fog: material 10 & 7 is 2 and returns 2, while 4 returns
    // 0.
    int m = material & 7;
    return m == 1 || m == 2 ? m : 0;
}

void rendercubeface(int size, const vec3 &pos, float yaw, float pitch, const cubemapside &side)
{
    incubemappass = true;
    dynent *oldcamera = cameraent;
    dynent &cam = cubemapcamera();
    // Starts from a copy of the player so that fields not set below hold usable values, then
    // clears movement, liquid and roll so the camera hangs still at pos. Without a player the
    // camera keeps what the previous face left in it.
    if(playerent) cam = *playerent;
    cam.liquidmat = 0;
    cam.airtime = 0;
    cam.fwdmove = cam.sidemove = 0;
    cam.motionstate = motionfall;
    cam.velocity = cam.gravityvel = vec3(0, 0, 0);
    cam.floornormal = vec3(0, 0, 1);
    cam.kind = dyncamera;
    cam.pos = pos;
    cam.yaw = yaw;
    cam.pitch = pitch;
    cam.roll = 0;
    cameraent = &cam;

    shader::activate(stdshaders[stddefault]);
    applyfog(cubefacefog(materialat(pos)), 1, 0);

    glClear(GL_DEPTH_BUFFER_BIT);
    // A cube's diagonal is about 1.73 times its side, so twice worldspan reaches every corner of
    // the world from a point inside it.
    int farplane = 2 * worldspan;
    // A 90 degree view with aspect 1 makes the six faces meet without gaps or overlap;
    // computevisibility below must be given the same angles.
    setperspective(90, 1, float(farplane), !side.flipx, !side.flipy, side.transpose);
    setcameraview();

    glEnable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    drawcallcount = texbatchcount = extravertcount = extravavertcount = 0;

    computevisibility(90, 90);
    // The sky is drawn once per face: before the world when it needs limiting, otherwise after it.
    bool limited = skyneedslimit();
    if(limited) drawsky(farplane, true);
    drawworldgeometry(0, false);
    if(!limited) drawsky(farplane, false);
    drawmapmodels();

    glDisable(GL_TEXTURE_2D);
    cameraent = oldcamera;
    incubemappass = false;
}

// ---------------------------------------------------------------------------
// Environment maps

INTVARF(envmapsize, 4, 7, 9, bitpersistent);

// the glass faces keep the probe sizes they were annotated with
void var_envmapsize() { prepvamaterials(0, 0); }

// Draws each face at rendersize in the lower left of the current framebuffer and shrinks it in
// memory if the texture is smaller. The caller receives the texture name and has to keep it.
GLuint captureenvmap(const vec3 &pos, int n)
{
    int rendersize, texsize;
    envmapcapturesizes(n, aaenvmap, scr_w, scr_h, hwcubetexsize, maxtexsize, rendersize, texsize);
    GLuint tex;
    glGenTextures(1, &tex);
    glViewport(0, 0, rendersize, rendersize);
    // The buffers hold exactly three bytes per pixel with no row padding. At GL's default
    // alignment of 4, a row of 2 pixels would take 8 bytes instead of 6 and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    dynarray<unsigned char> pixels, scaled;
    pixels.ensurecapacity(rendersize * rendersize * 3);
    if(texsize < rendersize) scaled.ensurecapacity(texsize * texsize * 3);
    for(int i = 0; i < cubesides; i++)
    {
        const cubemapside &side = cubemapsides[i];
        float yaw, pitch;
        cubesideview(i, yaw, pitch);
        // Mirroring or transposing a side can reverse the winding of its triangles, so the front
        // face is chosen per side and set back to GL_CCW after the loop.
        glFrontFace(cubesideccw(side) ? GL_CCW : GL_CW);
        rendercubeface(rendersize, pos, yaw, pitch, side);
        glReadPixels(0, 0, rendersize, rendersize, GL_RGB, GL_UNSIGNED_BYTE, pixels.data);
        const unsigned char *face = pixels.data;
        if(texsize < rendersize)
        {
            gluScaleImage(GL_RGB, rendersize, rendersize, GL_UNSIGNED_BYTE, pixels.data, texsize, texsize, GL_UNSIGNED_BYTE,
                          scaled.data);
            face = scaled.data;
        }
        uploadteximage(tex, texsize, texsize, face, clamps | clampt, true, GL_RGB5, side.target, false, true);
    }
    glFrontFace(GL_CCW);
    glViewport(0, 0, scr_w, scr_h);
    pumpclient();
    return tex;
}

// the probes the rebuild collected, once its geometry is complete
static void generateenvmaps(bool envmaps)
{
    if(!envmaps || envprobes.empty()) return;
    showprogress(0, "generating environment maps...");
    // A probe of size 0 takes the envmapsize setting; at its default of 7 that asks for 2^7 = 128
    // texels a side.
    for(envprobe &p : envprobes) p.texture = captureenvmap(p.position, p.size ? p.size : envmapsize);
}
// The comma expression runs the append during static initialisation, so generateenvmaps is
// registered without any explicit start-up call.
static const bool envmapsregistered = (worldrebuilt().append(generateenvmaps), true);

// ---------------------------------------------------------------------------
// Water views

float waterclipheight(float z, float camz, int reflectclip, int mode)
{
    // reflectclip counts quarter units. With z 100 and reflectclip 8, t is 2: a mode below zero
    // gives 102 for a camera above 102 and 100 otherwise; other modes give 98, or 100 while the
    // camera is between 98 and 104.
    float t = reflectclip / 4.0f;
    if(mode < 0)
    {
        float h = z + t;
        return camz > h ? h : z;
    }
    // a camera just at the surface would see the cut
    float h = z - t;
    return camz >= h && camz <= z + 4 ? z : h;
}

waterviewplan planwaterview(float z, bool refract, float camz, const waterviewsettings &s)
{
    waterviewplan p = {};
    p.clearonly = refract && s.waterfog == 0;
    p.reflectz = z < 0 ? noreflection : z;
    p.reflect = !refract;
    // 0 is a reflection, 1 looks up through the surface from below, and -1 covers a camera at or
    // above it as well as planes below zero.
    p.refractmode = !refract ? 0 : (z >= 0 && camz < z ? 1 : -1);
    p.fadepass = s.renderpath != 0 && s.waterrefract && s.waterfade && s.fbo && z >= 0;
    if(p.refractmode == -1 && z >= 0)
    {
        if(s.renderpath != 0) p.fogpass = true;
        else if(s.refractfog) p.fogpass = p.glfogoff = true;
    }
    if(s.reflectclip && z >= 0)
    {
        float h = waterclipheight(z, camz, s.reflectclip, p.refractmode);
        // The reflected world is drawn upside down about z, so the cut is mirrored too: with z
        // 100, a height of 98 becomes 102.
        if(p.reflect) h = 2 * z - h;
        p.clip = true;
        // The plane keeps points where -height + h is not negative, that is, those below h.
        // Looking up from under water needs the opposite half, so both coefficients change sign.
        float plane[4] = { 0, 0, -1, h };
        if(p.refractmode > 0)
        {
            plane[2] = 1;
            plane[3] = -h;
        }
        memcpy(p.clipplane, plane, sizeof(plane));
    }
    // Looking down into water shows no sky, so only reflections, upward views and waterfalls draw
    // it.
    p.sky = p.reflect || p.refractmode == 1 || z < 0;
    p.caustics = p.refractmode == -1 && z >= 0 && s.caustics;
    return p;
}

void renderwaterview(float z, bool refract, bool clear)
{
    unsigned char r, g, b;
    watertint(r, g, b);
    float water[4] = { r / 256.0f, g / 256.0f, b / 256.0f, 1 };

    waterviewsettings s = { renderpath, capfbo, waterfog, waterrefract, waterfade, refractfog, reflectclip, caustics };
    waterviewplan p = planwaterview(z, refract, cameraent ? cameraent->pos.z : 0, s);
    // Returns before any pass global or fog setting is touched, so there is nothing to restore on
    // this path.
    if(p.clearonly)
    {
        glClearColor(water[0], water[1], water[2], 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }

    reflectz = p.reflectz;
    inreflectpass = p.reflect;
    refractmode = p.refractmode;
    refractfadepass = p.fadepass;
    waterfogpass = p.fogpass;

    savedfog saved;
    saved.save();
    // Exactly one fog setup applies: none, water fog starting at the camera, or air fog with its
    // colour unpacked from 0xRRGGBB.
    if(p.glfogoff) glDisable(GL_FOG);
    else if(waterfogpass) setfog(0, float(waterfog), water);
    else
    {
        float air[4] = { ((fogcolour >> 16) & 0xFF) / 255.0f, ((fogcolour >> 8) & 0xFF) / 255.0f, (fogcolour & 0xFF) / 255.0f, 1 };
        setfog(airfogstart(), float(fog), air);
    }

    if(clear)
    {
        glClearColor(water[0], water[1], water[2], 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    if(p.reflect)
    {
        // The scale acts on vertices before the translation, so height h lands at 2 * z - h: with
        // the water at 100, a point at 110 is drawn at 90.
        glPushMatrix();
        glTranslatef(0, 0, 2 * z);
        glScalef(1, 1, -1);
        // Mirroring reverses the winding, so the culled side is swapped until the matrix is
        // popped.
        glCullFace(GL_BACK);
    }
    if(p.clip)
    {
        obliqueclipmatrix(p.clipplane[0], p.clipplane[1], p.clipplane[2], p.clipplane[3], clipmatrix);
        pushprojection(clipmatrix);
    }

    drawreflectedworld(p.caustics, waterfogpass);

    if(p.sky)
    {
        if(refractfadepass) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // the sky lies beyond the water plane: it is never cut
        if(p.clip) popprojection();
        drawsky(viewfar, false);
        // The clipped projection goes back on for the remaining draws, which also keeps the stack
        // balanced for the final popprojection.
        if(p.clip) pushprojection(clipmatrix);
    }
    // the fade lives in the alpha the world and the sky wrote
    if(refractfadepass) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);

    if(reflectmms) drawreflectedmapmodels();
    rendergameobjects();

    if(waterfogpass) loadfogplane(1, z, false, 0, 0);
    if(refractmode != 0) drawgrass();
    drawdecals(0);
    drawmaterials();
    drawparticles(0);

    if(refractfadepass) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if(waterfogpass) loadfogplane(0, 0, false, 0, 0);

    if(p.clip) popprojection();
    if(p.reflect)
    {
        glPopMatrix();
        glCullFace(GL_FRONT);
    }

    // With fog merely switched off, its range and colour were never changed, so enabling it is
    // enough.
    if(p.glfogoff) glEnable(GL_FOG);
    else saved.restore();

    reflectz = noreflection;
    refractmode = 0;
    waterfogpass = refractfadepass = inreflectpass = false;
}
