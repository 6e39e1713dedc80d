// The particles' part of every frame: the tick after the camera (the emission
// timer, the lens flares, the labels of edit mode and the particle entities)
// and the drawing in each view, which changes the blend, fog and array state
// only where consecutive renderers differ.
#include <string.h>
#include "engine/fx/particlesinternal.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

// ---------------------------------------------------------------------------
// The tick

void stepemissiontimer(int clock)
{
    // lastemittime is always a multiple of the period, so the test asks whether the clock has
    // entered a later period.
    if(clock - lastemittime < emitmillis)
    {
        emitnow = false;
        return;
    }
    // With a period of 17, a tick at clock 100 emits and stores 85, so the next emission is due at
    // 102 rather than 117. However many periods a slow frame skips, it yields a single emission.
    emitnow = true;
    // aligned to the period however late the frame is
    lastemittime = clock - clock % emitmillis;
}

void emiteditlabels()
{
    dynarray<mapentity *> &ents = mapentities();
    // selectedents holds indices into the entity list, and one outside its present length is
    // skipped.
    for(int i : selectedents)
        if(i >= 0 && i < ents.length) emittext(ents[i]->entpos, entlabel(*ents[i]), 13, 1);
    // splashparticles makes no test of the pass or the timer, so both are checked here. The labels
    // need no such test, as emittext refuses by itself.
    bool sparks = !inshadowpass && inmainview() && emitnow;
    for(mapentity *e : ents)
    {
        if(e->entkind == entnone) continue;
        emittext(e->entpos, entlabel(*e), 11, 1);
        if(sparks) splashparticles(slotbase, 0x3232FF, 150, 2, 40, e->entpos, 0.32f * particlesize / 100);
    }
}

// The emission timer must step first, because emitnow decides whether timed emitters act for the
// rest of the frame. In edit mode the labels replace the particle entities' own emission.
void tickparticles()
{
    stepemissiontimer(gameclock);
    flares().newframe(gameclock);
    if(!ineditmode && flarelights) flares().collectlights();
    if(ineditmode)
    {
        emiteditlabels();
        return;
    }
    for(mapentity *e : mapentities())
        if(e->entkind == entparticles && cameradistance(e->entpos) <= maxparticledistance) emitentityparticles(*e);
}

// ---------------------------------------------------------------------------
// The listing of debugparticles

static void flagletters(const partrenderer &r, fixedstring &out)
{
    // Emptied first because the letters are appended. Each brings its own comma, so the caller can
    // print the gravity straight after them, as in "(g,2)".
    out[0] = '\0';
    if(r.type & partglare) appendfixed(out, "g,");
    if(r.type & partalpha) appendfixed(out, "l,");
    if(r.type & partinverse) appendfixed(out, "m,");
    if(r.type & partrandom) appendfixed(out, "r,");
    if(r.type & parttracked) appendfixed(out, "t,");
    if(r.collide) appendfixed(out, "c,");
}

// the file part of a renderer's picture, "" without one
static const char *picturefile(const partrenderer &r)
{
    if(!r.texname) return "";
    const char *slash = strrchr(r.texname, '/');
    return slash ? slash + 1 : r.texname;
}

void formatrendererline(int slot, fixedstring &line)
{
    const partrenderer &r = *partrenderers[slot];
    fixedstring letters;
    flagletters(r, letters);
    formatfixed(line, "%d\t%s(%s%d) %s", r.partcount(), parttypenames[r.kindindex()], letters, r.gravity,
                picturefile(r));
}

static void drawlisting()
{
    // The font's line height is the unit of the whole listing: the view is 40 lines by 40, and
    // slot 0 starts ten lines down. The fallback of 1 avoids an empty projection when no font is
    // set.
    int h = currentfont ? currentfont->lineheight : 1;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 40 * h, 40 * h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    if(renderpath != pathfixed) shader::activate(stdshaders[stddefault]);
    fixedstring line;
    for(int i = 0; i < rendererslots; i++)
    {
        formatrendererline(i, line);
        drawtextat(line, h, h * (10 + i), 255, 255, 255, 255, -1, -1);
    }
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// ---------------------------------------------------------------------------
// Drawing

enum { statearrays = 1, stateblend = partinverse | partalpha };

static void setclientarrays(bool on)
{
    GLenum arrays[3] = { GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY };
    for(GLenum a : arrays)
    {
        if(on) glEnableClientState(a);
        else glDisableClientState(a);
    }
}

static void setblend(int state)
{
    // Alpha wins if a type carries both bits. Inverse particles darken the screen by their colour,
    // and those with neither bit add light to it.
    if(state & partalpha) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else if(state & partinverse) glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    else glBlendFunc(GL_SRC_ALPHA, GL_ONE);
}

// what a renderer wants of the state: its blend bits, and the arrays
int rendererstate(const partrenderer &r) { return (r.type & stateblend) | (r.usesarrays() ? statearrays : 0); }

// Steps the renderers of this pass before drawing any, then draws those that have particles in
// table order. GL is left untouched if there are none, hence the set-up inside the loop.
void drawparticles(int timestep)
{
    bool extraview = inglarepass || !inmainview();
    if(debugparticles && !extraview) drawlisting();
    if(inglarepass && !particleglare) return;
    for(partrenderer *r : partrenderers)
        if(!inglarepass || (r->type & partglare)) r->step();

    // added particles fade to black fog, blended ones to the scene's
    static const float black[4] = { 0, 0, 0, 1 };
    float scenefog[4];
    // Matches what the set-up below establishes: alpha blending, the scene's fog and no client
    // arrays. The first renderer's differences are measured against it, so the two must be changed
    // together.
    int state = partalpha;
    bool begun = false;
    for(partrenderer *r : partrenderers)
    {
        if((inglarepass && !(r->type & partglare)) || !r->hasparts()) continue;
        if(!begun)
        {
            begun = true;
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            float c = inglarepass ? float(particleglare) : 1;
            queueenvparam("colorscale", paramvertex, 4, c, c, c, 1);
            if(particleshader && renderpath != pathfixed) shader::activate(particleshader);
            glGetFloatv(GL_FOG_COLOR, scenefog);
        }
        // The exclusive or leaves just the bits that differ from the previous renderer. Going from
        // an additive one to an alpha one with the same array use switches the fog and the blend
        // but not the arrays.
        int want = rendererstate(*r), changed = want ^ state;
        if(changed & statearrays) setclientarrays((want & statearrays) != 0);
        if(changed & partalpha) glFogfv(GL_FOG_COLOR, want & partalpha ? scenefog : black);
        if(changed & stateblend) setblend(want);
        state = want;
        r->draw();
    }
    if(!begun) return;
    // Leaves additive blending as the resting state, which is already in force when the last
    // renderer had neither blend bit. The fog needs restoring in the opposite case, when the last
    // one was not alpha blended.
    if(state & stateblend) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if(!(state & partalpha)) glFogfv(GL_FOG_COLOR, scenefog);
    if(state & statearrays) setclientarrays(false);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}
