// The vertex-array particle renderers: a fixed array of particles and four
// vertices for each, rebuilt at most once a game millisecond and drawn with
// one call.  K is the kind of geometry: quads facing the camera, tapes from
// origin to destination, or trails behind the moving particle.
#pragma once
#include "engine/fx/particlesinternal.h"

// 24 bytes, laid out for the client arrays
struct partvertex
{
    float pos[3];
    float u, v;
    uint8_t colour[4];
};
static_assert(sizeof(partvertex) == 24, "partvertex is the client arrays' stride");

enum { vaquads = 0, vatapes = 1, vatrails = 2 };
// the vertex-array renderers' own bits of a particle's flags
enum { partrewrite = 0x80, partquarter = 0x0C, partrotation = 0x03 };

template<int K> struct varenderer : partrenderer
{
    partvertex *quads = nullptr;
    particlerec *slots = nullptr;
    int slotcount = 0, livecount = 0;
    int builtat = -1; // gameclock of the last step; -1 makes the next one run

    varenderer(const char *texname, int type, int gravity, int collide) : partrenderer(texname, type, gravity, collide) {}
    ~varenderer() override
    {
        delete[] quads;
        delete[] slots;
    }

    void prepare(int n) override;
    void clearparts() override
    {
        livecount = 0;
        builtat = -1;
    }
    void dropowner(dynent *owner) override;
    particlerec *spawnpart(const vec3 &origin, const vec3 &dest, int fade, int colour, float size) override;
    void step() override;
    void draw() override;
    bool hasparts() const override { return livecount > 0; }
    int partcount() const override { return livecount; }
    bool usesarrays() const override { return true; }

    // one slot's vertices; moved: the slot took the last live particle
    void stepslot(int i, bool moved, const struct vastepview &view);
    int movepart(particlerec &p, vec3 &o, const vec3 &d, int &t);
    void paintpart(particlerec &p, partvertex *vs, int blend, bool full);
};

// what every slot of a step reads of the view: the quads' corner offsets for a
// size of 1, the camera, and whether the fixed path fades under water
struct vastepview
{
    vec3 a, b, camera;
    bool underwater;
};

extern template struct varenderer<vaquads>;
extern template struct varenderer<vatapes>;
extern template struct varenderer<vatrails>;
