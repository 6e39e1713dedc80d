// Registering and dropping the planet's object types: the planet set makes
// the five factory types before it reads a planet file and deletes the whole
// planetary subtree when it rebuilds the planets of a map.
#include "engine/planet/factoriesinternal.h"

void registerfactorytypes()
{
    // instance() makes a missing type, and the parents it needs, on demand
    CSimpleHeightMapFactoryType::instance();
    CSimpleCraterFactoryType::instance();
    CSimpleColorMapFactoryType::instance();
    CGrassFactoryType::instance();
    CMixedHeightMapFactoryType::instance();
}

void releaseplanettypes()
{
    // the factory types go with it, each clearing its own instance
    delete CPlanetaryObjectType::instanceptr;
}
