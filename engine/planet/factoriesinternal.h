// The planet's objects and their types: planetary objects with init, update
// and draw, the factory contract on terrain nodes, the five factory classes
// a planet file can name and the type class of each.  The factories carry
// their fields; what they do to a node comes with the terrain.
#pragma once
#include <map>
#include <vector>
#include "engine/planet/EngineCore/Object.h"
#include "engine/planet/noiseinternal.h"

struct terrainnode;

class CPlanetaryObject : public CObjectBase
{
public:
    explicit CPlanetaryObject(CObjectType *t) : CObjectBase(t) {}
    virtual void init(propertymap &props) {}
    virtual void update() {}
    virtual void draw() {}
};

class CPlanetaryFactory : public CPlanetaryObject
{
public:
    explicit CPlanetaryFactory(CObjectType *t) : CPlanetaryObject(t) {}
    virtual bool affects(terrainnode *node) { return true; }
    virtual void buildnode(terrainnode *node) {}
    virtual void freenode(terrainnode *node) {}
};

class CSimpleHeightMapFactory : public CPlanetaryFactory, public CFractal
{
public:
    int seed = 0;
    float octaves = 0, roughness = 0;
    explicit CSimpleHeightMapFactory(CObjectType *t) : CPlanetaryFactory(t) {}
};

class CMixedHeightMapFactory : public CSimpleHeightMapFactory
{
public:
    int buffersize = 0;
    imagebuffer faces[6];
    explicit CMixedHeightMapFactory(CObjectType *t) : CSimpleHeightMapFactory(t) {}
};

class CSimpleCraterFactory : public CPlanetaryFactory, public CFractal
{
public:
    int seed = 0, toplevel = 0, bottomlevel = 0, craterslevel = 0;
    float depths[50] = {};
    explicit CSimpleCraterFactory(CObjectType *t) : CPlanetaryFactory(t) {}
};

struct planetcolour
{
    unsigned char r, g, b, a;
};

class CSimpleColorMapFactory : public CPlanetaryFactory
{
public:
    std::vector<planetcolour> colours;
    explicit CSimpleColorMapFactory(CObjectType *t) : CPlanetaryFactory(t) {}
};

struct grassitem
{
    float u, v, height;
    unsigned char face, flag;
};

class CGrassFactory : public CPlanetaryFactory
{
public:
    glslprogram program;
    texobject texture;
    std::map<terrainnode *, std::vector<grassitem>> grass;
    explicit CGrassFactory(CObjectType *t) : CPlanetaryFactory(t) {}
};

// Type classes: each makes objects of its class.
#define PLANETTYPECLASS(typeclass, parentclass, objectclass) \
    class typeclass : public TObjectType<typeclass, parentclass> \
    { \
    public: \
        typeclass() : TObjectType(#objectclass) {} \
        CObjectBase *createobject() override { return new objectclass(this); } \
    };

PLANETTYPECLASS(CPlanetaryObjectType, CObjectType, CPlanetaryObject)
PLANETTYPECLASS(CPlanetaryFactoryType, CPlanetaryObjectType, CPlanetaryFactory)
PLANETTYPECLASS(CSimpleHeightMapFactoryType, CPlanetaryFactoryType, CSimpleHeightMapFactory)
PLANETTYPECLASS(CMixedHeightMapFactoryType, CSimpleHeightMapFactoryType, CMixedHeightMapFactory)
PLANETTYPECLASS(CSimpleCraterFactoryType, CPlanetaryFactoryType, CSimpleCraterFactory)
PLANETTYPECLASS(CSimpleColorMapFactoryType, CPlanetaryFactoryType, CSimpleColorMapFactory)
PLANETTYPECLASS(CGrassFactoryType, CPlanetaryFactoryType, CGrassFactory)
#undef PLANETTYPECLASS
