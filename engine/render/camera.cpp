// The camera's state: which entity the frame is seen from, the fields of view
// and the camera settings, the view vectors, the projection and view
// matrices, and the debug commands of the player's position.  The driver
// places the camera each frame.
#include <math.h>
#include "engine/render/camera.h"
#include "engine/render/view.h"
#include "engine/render/glprobe.h"
#include <GL/glu.h>
#include "engine/shell/shell.h"
#include "engine/core/core.h"

// Both start null, and the functions here test them before use. They may point at the same entity;
// when they differ, isviewthirdperson reports third person.
dynent *playerent = nullptr, *cameraent = nullptr;

// the heading new entities take
float camerayaw() { return cameraent ? cameraent->yaw : 0; }
bool camerafreelook = false;
// These match the defaults of fov and hudgunfov, so the values in effect agree with the settings
// before anything changes them.
float fovnow = 100, hudgunfovnow = 65;
int zoomstart = 0;
vec3 aimpoint(0, 0, 0);
vec3 viewforward(0, 1, 0), viewside(1, 0, 0), viewup(0, 0, 1);

INTVARF(fov, 10, 100, 150, bitpersistent);
void var_fov() { fovnow = float(fov); }
INTVAR(zoomfov, 10, 35, 60, bitpersistent);
INTVAR(hudgunfov, 10, 65, 150, 0);
INTVAR(hudgunzoomfov, 10, 25, 60, 0);
INTVARF(zoom, -1, 0, 1, 0);
void var_zoom()
{
    // Any non-zero value stamps the clock, -1 as well as 1; setting zoom back to 0 leaves the old
    // stamp in place.
    if(zoom) zoomstart = realclock;
}
INTVAR(zoominvel, 0, 250, 5000, bitpersistent);
INTVAR(zoomoutvel, 0, 100, 5000, bitpersistent);
INTVAR(sensitivity, 0, 3, 10000, bitpersistent);
INTVAR(sensitivityscale, 1, 1, 10000, bitpersistent);
INTVAR(zoomsens, 1, 1, 10000, bitpersistent);
INTVAR(zoomautosens, 0, 1, 1, bitpersistent);
INTVAR(invmouse, 0, 0, 1, bitpersistent);
INTVAR(thirdperson, 0, 0, 2, 0);
INTVAR(thirdpersondistance, 10, 50, 1000, 0);

// ---------------------------------------------------------------------------
// Mouse look

static float wrapyaw(float yaw)
{
    // fmodf keeps the sign: -725 becomes -5 and the first loop lifts it to 355. The order of the
    // loops matters, since a tiny negative plus 360 can round to 360 exactly, which the second
    // loop then turns into 0.
    if(yaw >= 720 || yaw <= -720) yaw = fmodf(yaw, 360); // keeps the steps below short
    while(yaw < 0) yaw += 360;
    while(yaw >= 360) yaw -= 360;
    return yaw;
}

// Pitch is clamped while yaw wraps round; roll is left as it is.
void fixcameraangles()
{
    if(!cameraent) return;
    if(cameraent->pitch > 90) cameraent->pitch = 90;
    if(cameraent->pitch < -90) cameraent->pitch = -90;
    cameraent->yaw = wrapyaw(cameraent->yaw);
}

// ---------------------------------------------------------------------------
// View vectors and matrices

void setperspective(float fovy, float aspect, float farplane, bool mirror, bool flip, bool rotate)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if(rotate) glRotatef(90, 0, 0, 1);
    // A quarter turn combined with a y mirror amounts to swapping x and y. So rotate alone brings
    // the mirror along, and flip together with rotate cancels it.
    bool f = flip != rotate;
    if(mirror) glScalef(-1, f ? -1 : 1, 1);
    else if(f) glScalef(1, -1, 1);
    // The turn and mirrors were multiplied in before this, so they act on the already projected
    // picture and not on the scene.
    gluPerspective(fovy, aspect, 0.54, farplane);
    // setcameraview loads its identity without choosing a matrix, so it relies on modelview being
    // current.
    glMatrixMode(GL_MODELVIEW);
}

void setcameraview()
{
    // GL applies these calls to a vertex from last to first: move to the camera, mirror y, stand
    // the world's z upright, then yaw, pitch and roll. At yaw 0 and pitch 0 the view looks along
    // -y, at yaw 90 along +x, and positive pitch looks up.
    glLoadIdentity();
    if(!cameraent) return;
    const dynent &c = *cameraent;
    glRotatef(c.roll, 0, 0, 1);
    glRotatef(c.pitch, -1, 0, 0);
    glRotatef(c.yaw, 0, 1, 0);
    glRotatef(-90, 1, 0, 0);
    glScalef(1, -1, 1);
    glTranslatef(-c.pos.x, -c.pos.y, -c.pos.z);
}

bool isviewthirdperson() { return cameraent != playerent || camerafreelook || inreflectpass; }

// Only the position depends on cameraent; the other vectors are handed out as last stored.
void getcameravectors(vec3 &aim, vec3 &forward, vec3 &side, vec3 &up, vec3 &campos)
{
    aim = aimpoint;
    forward = viewforward;
    side = viewside;
    up = viewup;
    campos = cameraent ? cameraent->pos : vec3(0, 0, 0);
}

// ---------------------------------------------------------------------------
// Debug commands

static void getpos()
{
    if(!playerent) return;
    consoleinfo("x:%g y:%g z:%g ", playerent->pos.x, playerent->pos.y, playerent->pos.z);
}
SCRIPTCOMMAND(getpos, "");

static const char *typename_(int type) { return gameentities ? gameentities->entitytypename(type) : ""; }

static void getdynents()
{
    // Without a game client the command ends here, so the map entities are not listed either.
    if(!gameclient) return;
    for(int i = 0, n = gameclient->dynentcount(); i < n; i++)
    {
        const dynent *d = gameclient->dynentat(i);
        if(!d) continue;
        // the seam hands out no player names
        consoleinfo("dyn: %d (%s,%s,%s) - x:%g y:%g z:%g ", d->kind, typename_(i), typename_(d->kind), "", d->pos.x,
                    d->pos.y, d->pos.z);
    }
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++)
    {
        mapentity &e = *ents[i];
        const char *info = gameentities ? gameentities->entityinfotext(e) : "";
        consoleinfo("ext: %d/%d-%d (%s,%s,%s) - x:%g y:%g z:%g ", e.entkind, e.entattrs[0], e.entattrs[1], typename_(i),
                    typename_(e.entkind), info ? info : "", e.entpos.x, e.entpos.y, e.entpos.z);
    }
}
SCRIPTCOMMAND(getdynents, "");

static void moveme(float *x, float *y, float *z)
{
    if(!playerent) return;
    // The velocity is ten times the jump: from x 10 to x 12 it is 20. It has to be worked out
    // before pos is overwritten below.
    vec3 to(*x, *y, *z), vel = (to - playerent->pos) * 10;
    consoleinfo("A x:%g y:%g z:%g d(x:%g y:%g z:%g) ", to.x, to.y, to.z, vel.x, vel.y, vel.z);
    playerent->wasblocked = false;
    playerent->inmotion = true;
    playerent->pos = to;
    playerent->velocity = vel;
    // the next physics frame starts from physpos: the jump must stay
    playerent->physpos = to;
    playerent->interpdelta = vec3(0, 0, 0);
    if(cameraent)
    {
        // The camera may be an entity of its own and would otherwise stay behind; if it is the
        // player, this only repeats the same values.
        cameraent->pos = to;
        cameraent->velocity = vel;
    }
    consoleinfo("B x:%g y:%g z:%g ", playerent->pos.x, playerent->pos.y, playerent->pos.z);
}
SCRIPTCOMMAND(moveme, "fff");
