// Placing the camera each frame: the game module's hook, the zoom blend, the
// choice of the camera entity (the player, or a third-person camera backed
// away from the eye with collision), mouse look and the aim under the
// crosshair.  The camera's state and settings are the renderer's.
#include <math.h>
#include "engine/driver/driver.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/geometry/geometry.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"
#include "engine/shell/gamemodule.h"
#include "engine/core/core.h"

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
// Mouse look and aim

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
