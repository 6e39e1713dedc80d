// Registering and dropping the planet's object types: the planet set makes
// the five factory types before it reads a planet file and deletes the whole
// planetary subtree when it rebuilds the planets of a map.  Also the readers
// of the factories' keys.
#include <stdlib.h>
#include <cmath>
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

int factoryint(const propertymap &props, const char *key, int def)
{
    const char *v = props.get(key);
    return v ? atoi(v) : def;
}

float factoryfloat(const propertymap &props, const char *key, float def)
{
    const char *v = props.get(key);
    if(!v) return def;
    float f = float(atof(v));
    if(std::isfinite(f)) return f;
    logwarning("%s%s is not a finite number: %g is used", props.prefix, key, def);
    return def;
}

int clampfactoryint(const propertymap &props, const char *key, int value, int lo, int hi)
{
    int kept = value < lo ? lo : (value > hi ? hi : value);
    if(kept != value)
        logwarning("%s%s of %d is out of range (%d to %d): %d is used", props.prefix, key, value, lo, hi, kept);
    return kept;
}
