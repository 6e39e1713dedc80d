// One frame, in the order the drawing parts rely on.  Passes of parts that are
// not built yet are called in their places and draw nothing.
#include <math.h>
#include <string.h>
#include "engine/driver/driver.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/geometry/geometry.h"
#include "engine/fx/fx.h"
#include "engine/ui/ui.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"
#include "engine/editor/editor.h"

// ---------------------------------------------------------------------------
// The medium at the camera

void findliquidsurface(const vec3 &pos, int mat, float &surface, int &abovemat)
{
    ivec3 p(pos);
    // Climbs the column at fixed x and y one cube at a time. It expects mat to be the volume
    // material at pos; otherwise the first lookup ends the loop with the camera's own height as
    // the surface.
    for(;;)
    {
        const cube &c = findcubeat(p.x, p.y, p.z, 0);
        int m = cubematerial(c) & matvolume;
        if(m != mat)
        {
            surface = float(p.z);
            abovemat = m == materialwater || m == materiallava ? m : materialair;
            return;
        }
        // The lookup leaves the found cube's origin and size behind, so the next probe is the
        // floor of whatever lies on top: a cube at z 64 of size 32 gives 96. This must be read
        // before another lookup replaces them.
        int next = lastfoundpos.z + lastfoundsize;
        if(next >= worldspan)
        {
            // the column reaches the top of the world: air above
            surface = float(worldspan);
            abovemat = materialair;
            return;
        }
        p.z = next;
    }
}

// Works in one-unit bands below the surface. With surface 100, s is 98.9: at camz 99.9 or higher
// the fog is the upper medium's, at 99.4 the liquid's at blend 0.5, and from 98.9 down the
// liquid's at full blend.
fogmedium fogmediumat(int mat, float surface, int abovemat, float camz, bool caustics, bool shaderpath)
{
    fogmedium f;
    f.abovemat = abovemat;
    float s = surface - 1.1f;
    if(camz >= s + 1) f.fogmat = abovemat;
    else
    {
        f.fogmat = mat;
        f.fogblend = s + 1 - camz < 1 ? s + 1 - camz : 1;
    }
    if(caustics && f.fogmat == materialwater)
    {
        // Caustics begin where the fog blend is complete. On the shader path they fade in over the
        // next unit down, so s 98.9 and camz 98.4 give 0.5; otherwise they switch straight to 1.
        if(camz >= s) f.caustics = 0;
        else if(shaderpath) f.caustics = s - camz < 1 ? s - camz : 1;
        else f.caustics = 1;
    }
    return f;
}

static fogmedium camerafog()
{
    // With no camera entity, or outside water and lava, the defaults stand: air fog, full blend,
    // no caustics.
    if(!cameraent) return fogmedium();
    const vec3 &pos = cameraent->pos;
    int mat = materialat(pos) & matvolume;
    if(mat != materialwater && mat != materiallava) return fogmedium();
    float surface;
    int above;
    findliquidsurface(pos, mat, surface, above);
    return fogmediumat(mat, surface, above, pos.z, caustics != 0, renderpath != pathfixed);
}

// ---------------------------------------------------------------------------

static void readviewmatrices()
{
    // Reads back what GL holds, so the projection and camera view must both be set before this
    // runs.
    glGetFloatv(GL_MODELVIEW_MATRIX, viewmatrices.modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, viewmatrices.projection);
    computeviewmatrices(viewmatrices);
}

void renderframe(int w, int h)
{
    if(renderpath != pathfixed) shader::activate(stdshaders[stddefault]);
    setupcamera();
    tickdynlights();

    viewaspect = float(w) / h;
    // Turns the horizontal angle into the vertical one; dividing by 360 halves it on the way to
    // radians. A fovnow of 90 at aspect 2 gives about 53 degrees.
    viewfovy = 2 * atan2f(tanf(fovnow * float(M_PI) / 360), viewaspect) * 180 / float(M_PI);
    fogmedium medium = camerafog();
    applyfog(medium.fogmat, medium.fogblend, medium.abovemat);
    if(medium.fogmat != materialair)
    {
        // the view wobbles in a liquid, fully when another liquid lies above
        bool liquidabove = medium.abovemat == materialwater || medium.abovemat == materiallava;
        float k = liquidabove ? 1 : medium.fogblend, t = gameclock / 1000.0f;
        // At full strength the angle swings by 2 degrees and the aspect by 0.1 in opposite phase,
        // repeating about every 6.3 seconds. Both must change before the projection is set.
        viewfovy += 2 * k * sinf(t);
        viewaspect += 0.1f * k * sinf(t + float(M_PI));
    }

    // Twice the span exceeds the world cube's diagonal, about 1.73 spans, so the far plane cuts
    // off nothing for a camera inside it.
    viewfar = 2 * worldspan;
    setperspective(viewfovy, viewaspect, float(viewfar), false, false, false);
    setcameraview();
    readviewmatrices();

    glEnable(GL_TEXTURE_2D);
    bool wire = wireframe && ineditmode;
    glPolygonMode(GL_FRONT_AND_BACK, wire ? GL_LINE : GL_FILL);

    drawcallcount = texbatchcount = 0;
    extravertcount = extravavertcount = 0;

    if(!capfbo)
    {
        // These captures run before the clear below. A frame that finds the flag unset skips them
        // and sets it for the next.
        if(rttearlyok)
        {
            captureglare();
            capturedepthfx();
            capturereflections();
        }
        else rttearlyok = true;
    }

    computevisibility(fovnow, viewfovy);
    if(shadowmap && !capfbo) drawshadowmap();

    // Until the sky draws the background the colour is cleared too, to the
    // fog colour that applyfog made the clear colour.
    GLbitfield clearbits = GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT;
    if(capstencil) clearbits |= GL_STENCIL_BUFFER_BIT;
    glClear(clearbits);

    // Asked once and kept, so exactly one of the two sky calls runs in a frame.
    bool skyfirst = skyneedslimit();
    if(skyfirst) drawsky(viewfar, true);
    drawworldgeometry(medium.caustics, false);
    if(ineditmode && !wireframe && outline) drawwireoutline();
    pickreflections();
    if(!skyfirst) drawsky(viewfar, false);
    drawmapmodels();
    if(gameclient) gameclient->drawgameobjects();
    if(!inshadowpass) particlesuppressed = true;

    if(capfbo)
    {
        captureglare();
        capturedepthfx();
        capturereflections();
    }

    drawdecals(framestep);
    drawwater();
    drawgrass();
    drawmaterials();
    drawparticles(framestep);

    if(cameraent && cameraent == playerent && !camerafreelook && !inreflectpass)
    {
        setperspective(hudgunfovnow, viewaspect, float(viewfar), false, false, false);
        if(gameclient) gameclient->drawviewmodel();
        // Puts the world's projection back after the view model's own field of view, for the
        // passes that follow.
        setperspective(viewfovy, viewaspect, float(viewfar), false, false, false);
    }

    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    blendglare();
    drawfullscreenshader(w, h);

    shader::activate(stdshaders[stddefault]);
    drawguis();
    glDisable(GL_TEXTURE_2D);
    shader::activate(stdshaders[stdnotexture]);

    renderhud(w, h, medium.fogmat, medium.fogblend, medium.abovemat);

    // Restores the culling and fog switched off for the overlay passes, since the next frame's
    // world passes start from this state.
    glEnable(GL_CULL_FACE);
    glEnable(GL_FOG);
    particlesuppressed = false;
}
