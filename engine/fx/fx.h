// Effects: particles, decals, water and reflections, sky, glare, the depth
// effect, dynamic lights and grass. Until they land this holds the entries
// the shell calls at start-up, once a frame and on a GL reset.
#pragma once

void setupparticles();    // once at start-up, after the standard shaders
void loaddecals();        // once at start-up
void tickparticles();     // once a frame, after the camera update
void releaseparticlegl(); // resetgl
void freereflections();   // resetgl and the world reset
void freeglaretarget();   // resetgl
void freedepthfx();       // resetgl
