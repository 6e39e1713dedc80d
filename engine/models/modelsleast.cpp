// Ray hits on map models: until the models carry their triangle hierarchy,
// no ray meets a model.
#include "engine/models/models.h"

bool modelrayhit(const mapentity &e, const vec3 &o, const vec3 &ray, float maxdist, int mode, float &dist)
{
    return false;
}
