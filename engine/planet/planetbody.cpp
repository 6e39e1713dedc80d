// The bodies of a map, in storage reserved for all of them up front: terrain
// nodes and factories point at their planet, so a body must never move.
#include "engine/planet/bodyinternal.h"

planetbodies *newplanetbodies()
{
    planetbodies *b = new planetbodies;
    b->bodies.reserve(maxplanetbodies);
    return b;
}

void deleteplanetbodies(planetbodies *b) { delete b; }

int planetbodycount(const planetbodies *b) { return b ? int(b->bodies.size()) : 0; }

bool addplanetbody(planetbodies *b, propertymap &props)
{
    if(!b || int(b->bodies.size()) >= maxplanetbodies) return false;
    b->bodies.emplace_back();
    b->bodies.back().init(props);
    return true;
}

void clearplanetbodies(planetbodies *b)
{
    if(b) b->bodies.clear();
}

void updateplanetbodies(planetbodies *b, const float light[3], const float camera[3], const float turn[4],
                        float lodexponent, float lodfactor)
{
    if(!b) return;
    for(planetbody &p : b->bodies) p.update(light, camera, turn, lodexponent, lodfactor);
}

void drawplanetbodies(planetbodies *b)
{
    if(!b) return;
    for(planetbody &p : b->bodies) p.draw();
}
