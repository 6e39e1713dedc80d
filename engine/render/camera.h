// The camera: which entity the frame is seen from, its settings, the field of
// view in effect, the projection and view matrices and the view vectors with
// the world point under the crosshair.  Angles are degrees.  The driver
// places it each frame (mouse look, zoom, third person).
#pragma once
#include "util/geom.h"

struct dynent;

extern dynent *playerent, *cameraent;
extern bool camerafreelook;        // the third-person camera turns on its own
extern float fovnow, hudgunfovnow; // fields of view in effect
extern int zoomstart;              // realclock when zoom was last set to non-zero
extern vec3 aimpoint;              // world point under the crosshair
extern vec3 viewforward, viewside, viewup;

extern int fov, zoomfov, hudgunfov, hudgunzoomfov, zoom, zoominvel, zoomoutvel;
extern int sensitivity, sensitivityscale, zoomsens, zoomautosens, invmouse;
extern int thirdperson, thirdpersondistance;

// pitch within -90..90, yaw within 0..360
void fixcameraangles();

void setperspective(float fovy, float aspect, float farplane, bool mirror, bool flip, bool rotate);
void setcameraview();

bool isviewthirdperson();
void getcameravectors(vec3 &aim, vec3 &forward, vec3 &side, vec3 &up, vec3 &campos);

// the camera's heading in degrees (0 without a camera)
float camerayaw();
