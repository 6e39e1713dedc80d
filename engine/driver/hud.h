// The 2D overlay at the end of every frame: edit selection, render-target
// debug views, damage and liquid tint, damage compass, crosshair or GUI
// cursor, console, frame rate, statistics or the game's HUD, texture strip and
// command line.  Also the crosshair slots and the damage feedback.
#pragma once
#include <stdio.h>
#include "util/geom.h"

struct gltexture;

enum { crosshairslots = 4, hudstatcount = 8 };

extern float damageblendlevel;
extern float damagecompassdirs[4]; // front, right, back, left
extern gltexture *crosshairs[crosshairslots];
extern gltexture *guicursortex;
extern int statsshown[hudstatcount], statssnapshot[hudstatcount], laststatupdate;

extern int damagecompass, damagecompassfade, damagecompasssize, damagecompassalpha, damagecompassmin, damagecompassmax;
extern int damageblend, damageblendfactor, hidestats, hidehud, crosshairsize, cursorsize, crosshairfx;
extern int showfpsrange, showeditstats, statrate;

void renderhud(int w, int h, int fogmat, float fogblend, int abovemat);

// damage feedback the game module triggers
void adddamageblend(int amount);
void adddamagecompass(int damage, const vec3 &source);
// the decay of one frame
void fadedamageblend(int step);
void fadedamagecompass(int step);
// the arrow (0 front .. 3 left) of a hit at a yaw relative to the camera's
int damagecompassarrow(float relyaw);

// a null file falls back to the game module's crosshair for the slot
void setcrosshair(const char *file, int slot);
// the "loadcrosshair" lines of the saved configuration, then an empty line
void savecrosshairs(FILE *f);

// the statistics' refresh: each shown value changes at most once per statrate
void refreshhudstats(const int current[hudstatcount]);
