// Placing the camera (camera.cpp): once a frame before drawing, and the mouse
// look and aim of every main-loop iteration.
#pragma once

struct dynent;

// the camera entity of third person, made on first use and kept for the run
dynent &thirdpersoncamera();

// the game module's camera hook, the zoom and the choice of cameraent
void setupcamera();
// the zoom step of setupcamera, at realclock
void updatezoom();
void applymouselook(int dx, int dy);
// view vectors, aimpoint and the PVS view cell, once a main-loop iteration
void updatecameraaim();
