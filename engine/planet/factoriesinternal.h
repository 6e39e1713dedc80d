// The planet's objects and their types: planetary objects with init, update
// and draw, the factory contract on terrain nodes, the five factory classes
// a planet file can name and the type class of each.  A factory sees the node
// being built through the shared scratch grids of the terrain (its samples
// and its colour tile) and the node's planet for the radius and heights.
#pragma once
#include <map>
#include <vector>
#include "engine/planet/EngineCore/Object.h"
#include "engine/planet/noiseinternal.h"

struct terrainnode;
class planetbody;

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
    // the least and the most distance from the centre a sample can have once
    // this factory built it, from what it could have before
    virtual void heightrange(const planetbody &planet, float &lowest, float &highest) const {}
};

// Fractal relief added to every sample: carved terrain times the maximum
// height; a seed of 0 leaves the heights alone.
class CSimpleHeightMapFactory : public CPlanetaryFactory, public CFractal
{
public:
    int seed = 0;
    float octaves = 0, roughness = 0;
    explicit CSimpleHeightMapFactory(CObjectType *t) : CPlanetaryFactory(t) {}
    void init(propertymap &props) override;
    void buildnode(terrainnode *node) override;
    void heightrange(const planetbody &planet, float &lowest, float &highest) const override;

protected:
    void readfractal(propertymap &props);
    // the least and the most of a carved value, -1 up to its peak, in heights
    void carvedrange(const planetbody &planet, float &low, float &high) const;
};

// The coarse relief precomputed on six face images, the fine carving added
// per sample where the ground lies above the radius.
class CMixedHeightMapFactory : public CSimpleHeightMapFactory
{
public:
    int buffersize = 0;
    imagebuffer faces[6];
    explicit CMixedHeightMapFactory(CObjectType *t) : CSimpleHeightMapFactory(t) {}
    ~CMixedHeightMapFactory() override
    {
        for(int f = 5; f >= 0; f--) faces[f].release();
    }
    void init(propertymap &props) override;
    void buildnode(terrainnode *node) override;
    void heightrange(const planetbody &planet, float &lowest, float &highest) const override;
};

// Craters on every cell of the levels from the top to the bottom one, each
// cell's set drawn again from the seed and the cell's path.
class CSimpleCraterFactory : public CPlanetaryFactory, public CFractal
{
public:
    int seed = 0, toplevel = 0, bottomlevel = 0, craterslevel = 0;
    float depths[50] = {};
    explicit CSimpleCraterFactory(CObjectType *t) : CPlanetaryFactory(t) {}
    void init(propertymap &props) override;
    void buildnode(terrainnode *node) override;
    void heightrange(const planetbody &planet, float &lowest, float &highest) const override;
};

struct planetcolour
{
    unsigned char r, g, b, a;
};

// The colour tile from the sample heights through a list of colours, the
// first for the deepest ground and the last for the highest.
class CSimpleColorMapFactory : public CPlanetaryFactory
{
public:
    std::vector<planetcolour> colours;
    explicit CSimpleColorMapFactory(CObjectType *t) : CPlanetaryFactory(t) {}
    void init(propertymap &props) override;
    void buildnode(terrainnode *node) override;
};

struct grassitem
{
    float u, v, height;
    unsigned char face, flag;
};

// Billboards over the samples of the finest grass level that lie in a band
// of heights above the radius.
class CGrassFactory : public CPlanetaryFactory
{
public:
    glslprogram program;
    texobject texture;
    std::map<terrainnode *, std::vector<grassitem>> grass;
    explicit CGrassFactory(CObjectType *t) : CPlanetaryFactory(t) {}
    ~CGrassFactory() override;
    void init(propertymap &props) override;
    void update() override {}
    void draw() override;
    void buildnode(terrainnode *node) override;
    void freenode(terrainnode *node) override;
};

enum { grasslevel = 9 };

// an integer key of the factory's, like atoi; def when it is missing
int factoryint(const propertymap &props, const char *key, int def);
// a real key, like atof; def when it is missing
float factoryfloat(const propertymap &props, const char *key, float def);
// a value kept within lo..hi, with a WARNING naming the key when it was not
int clampfactoryint(const propertymap &props, const char *key, int value, int lo, int hi);

// Type classes: each makes objects of its class.
#define PLANETTYPECLASS(typeclass, parentclass, objectclass) \
    class typeclass : public TObjectType<typeclass, parentclass> \
    { \
    public: \
        typeclass() : TObjectType(#objectclass) { this->becomeinstance(this); } \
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
