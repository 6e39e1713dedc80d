// One planet: a sphere of six terrain quadtrees shaped by its factories under
// an optional atmosphere.  For now a body is an empty record: its set-up,
// update and drawing do nothing yet, so a map's planets are counted, kept in
// their reserved room and handed every frame's values, and nothing is drawn.
#pragma once
#include <vector>
#include "engine/planet/factoriesinternal.h"

class planetbody
{
public:
    planetbody() {}
    // a planet is never copied once it is made: a copy starts empty
    planetbody(const planetbody &) {}
    planetbody &operator=(const planetbody &) = delete;
    ~planetbody() {}

    // from the planet's keys under the map's current prefix
    void init(propertymap &props) {}
    void update(const float light[3], const float camera[3], const float turn[4], float lodexponent,
                float lodfactor)
    {
    }
    void draw() {}
};

struct planetbodies
{
    std::vector<planetbody> bodies;
};
