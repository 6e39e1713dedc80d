#include "engine/fx/fx.h"

// no effect exists yet: nothing to prepare, advance or release
void setupparticles() {}
void loaddecals() {}
void tickparticles() {}
void releaseparticlegl() {}
void freereflections() {}
void freeglaretarget() {}
void freedepthfx() {}
