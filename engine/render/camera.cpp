// The camera of the frame: first person is the player itself; third person is
// a separate entity that starts at the player's eye and backs away from it
// with collision.  The zoom blends the field of view over a set time.
#include <math.h>
#include "engine/render/camera.h"
#include "engine/render/view.h"
#include "engine/render/glprobe.h"
#include <GL/glu.h>
#include "engine/render/frame.h"
#include "engine/physics/physics.h"
#include "engine/geometry/geometry.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

dynent *playerent = nullptr, *cameraent = nullptr;

// the heading new entities take
float camerayaw() { return cameraent ? cameraent->yaw : 0; }
bool camerafreelook = false;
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

dynent &thirdpersoncamera()
{
    static dynent *cam = new dynent;
    return *cam;
}

// ---------------------------------------------------------------------------
// Zoom

void updatezoom()
{
    if(zoom == 0)
    {
        fovnow = float(fov);
        hudgunfovnow = float(hudgunfov);
        return;
    }
    int blend;
    float from, to, gunfrom, gunto;
    if(zoom > 0)
    {
        blend = zoominvel;
        from = float(fov);
        to = float(zoomfov);
        gunfrom = float(hudgunfov);
        gunto = float(hudgunzoomfov);
    }
    else
    {
        if(fovnow >= fov)
        {
            zoom = 0;
            return;
        }
        blend = zoomoutvel;
        from = float(zoomfov);
        to = float(fov);
        gunfrom = float(hudgunzoomfov);
        gunto = float(hudgunfov);
    }
    if(blend > 0)
    {
        float t = float(blend + zoomstart - realclock) / blend;
        if(t > 0)
        {
            fovnow = t * from + (1 - t) * to;
            hudgunfovnow = t * gunfrom + (1 - t) * gunto;
            return;
        }
        // a finished blend keeps where it got to
    }
    else if(fabsf(to - fovnow) >= 1)
    {
        fovnow = to;
        hudgunfovnow = gunto;
    }
    if(zoom < 0) zoom = 0;
}

// ---------------------------------------------------------------------------
// Choosing the camera

static void copyphysicalstate(dynent &to, const dynent &from)
{
    to.pos = from.pos;
    to.velocity = from.velocity;
    to.gravityvel = from.gravityvel;
    to.yaw = from.yaw;
    to.pitch = from.pitch;
    to.roll = from.roll;
    to.topspeed = from.topspeed;
    to.hradius = from.hradius;
    to.heightbelow = from.heightbelow;
    to.heightabove = from.heightabove;
    to.xextent = from.xextent;
    to.yextent = from.yextent;
    to.boxshape = from.boxshape;
    to.airtime = from.airtime;
    to.floornormal = from.floornormal;
    to.liquidmat = from.liquidmat;
    to.motionstate = from.motionstate;
    to.inmotion = from.inmotion;
}

void setupcamera()
{
    if(gameclient) gameclient->updatecamera();
    updatezoom();
    if(!playerent)
    {
        // a module without a player still gets a view, from where the camera stands
        cameraent = &thirdpersoncamera();
        return;
    }
    bool freelook = thirdperson > 1 || (gameclient && gameclient->cameradetached());
    if(!thirdperson && !freelook)
    {
        cameraent = playerent;
        camerafreelook = false;
        return;
    }
    dynent &cam = thirdpersoncamera();
    cameraent = &cam;
    if(camerafreelook && freelook) cam.pos = playerent->pos;
    else
    {
        copyphysicalstate(cam, *playerent);
        camerafreelook = freelook;
    }
    cam.liquidmat = 0;
    cam.airtime = 0;
    cam.sidemove = 0;
    cam.motionstate = motionfall;
    cam.velocity = vec3(0, 0, 0);
    cam.gravityvel = vec3(0, 0, 0);
    cam.floornormal = vec3(0, 0, 1);
    cam.kind = dyncamera;
    cam.fwdmove = -1;
    cam.heightbelow = 2;
    // back away from the eye at the player's speed until stuck or far enough
    for(int i = 0; i < 10; i++)
        if(!moveentitystep(&cam, 10, true, thirdpersondistance)) break;
}

// ---------------------------------------------------------------------------
// Mouse look

static float wrapyaw(float yaw)
{
    if(yaw >= 720 || yaw <= -720) yaw = fmodf(yaw, 360); // keeps the steps below short
    while(yaw < 0) yaw += 360;
    while(yaw >= 360) yaw -= 360;
    return yaw;
}

void fixcameraangles()
{
    if(!cameraent) return;
    if(cameraent->pitch > 90) cameraent->pitch = 90;
    if(cameraent->pitch < -90) cameraent->pitch = -90;
    cameraent->yaw = wrapyaw(cameraent->yaw);
}

void applymouselook(int dx, int dy)
{
    if(!cameraent) return;
    float s;
    if(!zoom) s = float(sensitivity);
    else if(zoomautosens) s = float(sensitivity * zoomfov) / fov;
    else s = float(zoomsens);
    float r = s / (33 * sensitivityscale);
    cameraent->yaw += r * dx;
    cameraent->pitch -= r * (invmouse ? -dy : dy);
    fixcameraangles();
    if(cameraent != playerent && !camerafreelook && playerent)
    {
        playerent->yaw = cameraent->yaw;
        playerent->pitch = cameraent->pitch;
    }
}

// ---------------------------------------------------------------------------
// View vectors and matrices

void updatecameraaim()
{
    if(!cameraent) return;
    const dynent &c = *cameraent;
    yawpitchdir(c.yaw, c.pitch, 1, 0, viewforward);
    yawpitchdir(c.yaw, 0, 0, -1, viewside);
    yawpitchdir(c.yaw, c.pitch + 90, 1, 0, viewup);
    if(raycasthit(c.pos, viewforward, aimpoint, 0, 0x30, 0) < 0) aimpoint = c.pos + viewforward * float(2 * worldspan);
    pickviewcell(c.pos);
}

void setperspective(float fovy, float aspect, float farplane, bool mirror, bool flip, bool rotate)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if(rotate) glRotatef(90, 0, 0, 1);
    bool f = flip != rotate;
    if(mirror) glScalef(-1, f ? -1 : 1, 1);
    else if(f) glScalef(1, -1, 1);
    gluPerspective(fovy, aspect, 0.54, farplane);
    glMatrixMode(GL_MODELVIEW);
}

void setcameraview()
{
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
        cameraent->pos = to;
        cameraent->velocity = vel;
    }
    consoleinfo("B x:%g y:%g z:%g ", playerent->pos.x, playerent->pos.y, playerent->pos.z);
}
SCRIPTCOMMAND(moveme, "fff");
