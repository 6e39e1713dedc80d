// Fixed-function texture combiners: what a texture unit computes on render
// path 0, written as a short expression ("C * T x 2", "T , P @ Ca") and sent
// to GL only where it differs from what the unit already has.
#pragma once
#include "engine/render/glprobe.h"

// fixed-function limits, read-only to scripts (set by initcombiners)
extern int maxtmus, nolights, nowater, nomasks;

enum { maxtmustates = 8 };

struct tmucombiner
{
    GLenum function;
    GLenum sources[4], operands[4];
    int scale;

    bool operator==(const tmucombiner &o) const
    {
        if(function != o.function || scale != o.scale) return false;
        for(int i = 0; i < 4; i++) if(sources[i] != o.sources[i] || operands[i] != o.operands[i]) return false;
        return true;
    }
};

struct tmustate
{
    GLenum mode;
    float colour[4];
    tmucombiner rgb, alpha;
};

extern tmustate tmucache[maxtmustates];

// The expression into the combiner; '4' also switches mode to GL_COMBINE4_NV.
// Fields the expression does not name keep their values.
void parsecombiner(const char *expr, tmucombiner &c, GLenum &mode);

extern const tmucombiner defaultrgbcombiner, defaultalphacombiner;
// the state that differs from every real one: the cache starts there
tmustate unknowntmustate();
void resettmucache();

// Where state changes go; the real one calls glTexEnv, tests record them.
struct tmusink
{
    virtual ~tmusink() {}
    virtual void texenvi(GLenum pname, GLint value) = 0;
    virtual void texenvfv(GLenum pname, const GLfloat *value) = 0;
};
extern tmusink *tmuoutput;

// Sends what differs between the unit's cache and the new state, then caches it;
// nothing on the shader paths or for units at or above maxtmus.
void applytmu(int unit, const tmustate &next);

void configuretmu(int unit, const char *rgbexpr, const char *alphaexpr);
void cleartmu(int unit);
void settmucolour(int unit, float r, float g, float b, float a);
void settmuscale(int unit, int rgbscale, int alphascale);
void initcombiners();
