// The camera: which entity the frame is seen from, mouse look, the field of
// view with its zoom blend, the projection and view matrices and the view
// vectors with the world point under the crosshair.  Angles are degrees.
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

// the camera entity of third person, made on first use and kept for the run
dynent &thirdpersoncamera();

// the game module's camera hook, the zoom and the choice of cameraent
void setupcamera();
// the zoom step of setupcamera, at realclock
void updatezoom();
void applymouselook(int dx, int dy);
// view vectors, aimpoint and the PVS view cell, once a main-loop iteration
void updatecameraaim();
void fixcameraangles();

void setperspective(float fovy, float aspect, float farplane, bool mirror, bool flip, bool rotate);
void setcameraview();

bool isviewthirdperson();
void getcameravectors(vec3 &aim, vec3 &forward, vec3 &side, vec3 &up, vec3 &campos);

// the camera's heading in degrees (0 without a camera)
float camerayaw();
