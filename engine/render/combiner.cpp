// Texture-environment combiners of the fixed-function path, with a cache of
// every unit's state so that repeated set-ups cost only comparisons.
#include "engine/render/combiner.h"
#include "engine/render/glprobe.h"
#include "engine/core/core.h"

// Starts at 0, so unitactive refuses every unit until initcombiners has stored a count.
INTVAR(maxtmus, 1, 0, 0, 0);
INTVAR(nolights, 1, 0, 0, 0);
INTVAR(nowater, 1, 0, 0, 0);
INTVAR(nomasks, 1, 0, 0, 0);

// Mirrors what each unit holds in GL. It is right only while every change goes through applytmu: a
// direct glTexEnv call elsewhere would leave it stale, and later sends could be skipped wrongly.
tmustate tmucache[maxtmustates];

// Texture times previous stage, the same as "T * P". GL_MODULATE reads just the first two
// arguments; the others are filled in so that the whole state is known.
const tmucombiner defaultrgbcombiner = {
    GL_MODULATE,
    { GL_TEXTURE, GL_PREVIOUS_ARB, GL_CONSTANT_ARB, GL_ZERO },
    { GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR },
    1
};
const tmucombiner defaultalphacombiner = {
    GL_MODULATE,
    { GL_TEXTURE, GL_PREVIOUS_ARB, GL_CONSTANT_ARB, GL_ZERO },
    { GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA },
    1
};

// The values are picked to fail the comparison with real ones: colours of -1 lie outside 0..1, and
// 0 is no mode, function or scale. The fourth source is -1 because GL_ZERO is itself 0, so the
// defaults' fourth source would otherwise look already sent.
tmustate unknowntmustate()
{
    tmustate t;
    t.mode = 0;
    for(float &c : t.colour) c = -1;
    tmucombiner unknown = { 0, { 0, 0, 0, GLenum(-1) }, { 0, 0, 0, 0 }, 0 };
    t.rgb = t.alpha = unknown;
    return t;
}

void resettmucache()
{
    for(tmustate &t : tmucache) t = unknowntmustate();
}

// The comma expression fills the cache during static initialisation. It must stay below tmucache,
// as objects in one source file are initialised in order of definition.
[[maybe_unused]] static bool cachestarted = (resettmucache(), true);

// ---------------------------------------------------------------------------

void parsecombiner(const char *expr, tmucombiner &c, GLenum &mode)
{
    // Index of the latest argument; while it is -1, a modifier has nothing to act on and is
    // ignored.
    int arg = -1;
    for(const char *p = expr; *p; p++)
    {
        GLenum source = 0, operand = GL_SRC_COLOR;
        switch(*p)
        {
            case 'T': case 't': source = GL_TEXTURE; break;
            case 'P': case 'p': source = GL_PREVIOUS_ARB; break;
            case 'C': case 'c': source = GL_PRIMARY_COLOR_ARB; break;
            case 'K': case 'k': source = GL_CONSTANT_ARB; break;
            case '0': source = GL_ZERO; break;
            // There is no source for one, so it is made as one minus zero through the operand.
            case '1': source = GL_ZERO; operand = GL_ONE_MINUS_SRC_COLOR; break; // the constant one

            case '~':
                if(arg >= 0 && arg < 4) c.operands[arg] = GL_ONE_MINUS_SRC_COLOR;
                continue;
            case 'A': case 'a':
                // An inversion already set is kept, so "T~a" gives one minus alpha. The reverse
                // order "Ta~" does not: the later ~ overwrites the operand with one minus colour.
                if(arg >= 0 && arg < 4)
                    c.operands[arg] = c.operands[arg] == GL_ONE_MINUS_SRC_COLOR ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
                continue;

            // Operators may stand anywhere between the arguments, and the last one wins. In "T , P
            // @ Ca" both signs choose interpolation, giving T * Ca + P * (1 - Ca).
            case '*': c.function = GL_MODULATE; continue;
            case '+': c.function = GL_ADD; continue;
            case '-': c.function = GL_SUBTRACT_ARB; continue;
            case ',': case '@': c.function = GL_INTERPOLATE_ARB; continue;
            case '.': c.function = GL_DOT3_RGB_ARB; continue;
            case '=': c.function = GL_REPLACE; continue;
            case '3': c.function = GL_MODULATE_ADD_ATI; continue;
            // Mode belongs to the whole unit, so a 4 in either the colour or the alpha expression
            // switches both to four arguments.
            case '4': c.function = GL_ADD; mode = GL_COMBINE4_NV; continue;

            case 'X': case 'x':
                // the next digit is the scale; GL takes only 1, 2 and 4, and a
                // trailing X without one changes nothing
                while(p[1] && (p[1] < '0' || p[1] > '9')) p++;
                if(!p[1]) return;
                p++;
                // In "C * T x 2" the digit is consumed here and sets the scale to 2. That also
                // keeps a 0 or 1 after the X from being read as a constant argument.
                if(*p == '1' || *p == '2' || *p == '4') c.scale = *p - '0';
                continue;

            default: continue;
        }
        // a fifth argument has nowhere to go
        if(++arg >= 4) continue;
        // Only argument characters get this far, since operators and modifiers continue the loop.
        // The count keeps rising past 3, so modifiers after a surplus argument are dropped instead
        // of changing the fourth.
        c.sources[arg] = source;
        c.operands[arg] = operand;
    }
}

// ---------------------------------------------------------------------------

struct gltmusink : tmusink
{
    void texenvi(GLenum pname, GLint value) override { glTexEnvi(GL_TEXTURE_ENV, pname, value); }
    void texenvfv(GLenum pname, const GLfloat *value) override { glTexEnvfv(GL_TEXTURE_ENV, pname, value); }
};
static gltmusink gloutput;
// All changes leave through this pointer, so another sink can take the place of GL.
tmusink *tmuoutput = &gloutput;

static bool unitactive(int unit) { return renderpath == pathfixed && unit >= 0 && unit < maxtmus && unit < maxtmustates; }

struct combinernames
{
    GLenum function, sources[4], operands[4], scale;
};
static const combinernames rgbnames = {
    GL_COMBINE_RGB_ARB,
    { GL_SOURCE0_RGB_ARB, GL_SOURCE1_RGB_ARB, GL_SOURCE2_RGB_ARB, GL_SOURCE3_RGB_NV },
    { GL_OPERAND0_RGB_ARB, GL_OPERAND1_RGB_ARB, GL_OPERAND2_RGB_ARB, GL_OPERAND3_RGB_NV },
    GL_RGB_SCALE_ARB
};
static const combinernames alphanames = {
    GL_COMBINE_ALPHA_ARB,
    { GL_SOURCE0_ALPHA_ARB, GL_SOURCE1_ALPHA_ARB, GL_SOURCE2_ALPHA_ARB, GL_SOURCE3_ALPHA_NV },
    { GL_OPERAND0_ALPHA_ARB, GL_OPERAND1_ALPHA_ARB, GL_OPERAND2_ALPHA_ARB, GL_OPERAND3_ALPHA_NV },
    GL_ALPHA_SCALE
};

static void sendcombiner(const tmucombiner &old, const tmucombiner &next, const combinernames &names, bool combine4)
{
    if(next.function != old.function) tmuoutput->texenvi(names.function, next.function);
    // The fourth argument's names belong to the NV_texture_env_combine4 extension, so they go out
    // only in that mode.
    int args = combine4 ? 4 : 3;
    for(int i = 0; i < args; i++)
    {
        if(next.sources[i] != old.sources[i]) tmuoutput->texenvi(names.sources[i], next.sources[i]);
        if(next.operands[i] != old.operands[i]) tmuoutput->texenvi(names.operands[i], next.operands[i]);
    }
    if(next.scale != old.scale) tmuoutput->texenvi(names.scale, next.scale);
}

// The unit number only picks the cache entry. glTexEnv acts on the active texture unit, so the
// caller must have selected the same one beforehand.
void applytmu(int unit, const tmustate &next)
{
    if(!unitactive(unit)) return;
    tmustate &old = tmucache[unit];
    if(next.mode != old.mode) tmuoutput->texenvi(GL_TEXTURE_ENV_MODE, next.mode);
    if(memcmp(next.colour, old.colour, sizeof(next.colour))) tmuoutput->texenvfv(GL_TEXTURE_ENV_COLOR, next.colour);
    bool combine4 = next.mode == GL_COMBINE4_NV;
    sendcombiner(old.rgb, next.rgb, rgbnames, combine4);
    sendcombiner(old.alpha, next.alpha, alphanames, combine4);
    old = next;
}

void configuretmu(int unit, const char *rgbexpr, const char *alphaexpr)
{
    if(!unitactive(unit)) return;
    tmustate t = tmucache[unit];
    // Set before parsing, so that a four-argument mode from an earlier set-up does not linger
    // while a 4 in either expression can still switch to it.
    t.mode = GL_COMBINE_ARB;
    // The parser starts from the cached combiner, so whatever the expression omits, such as the
    // scale, carries over from the last set-up. A null expression takes the defaults instead.
    if(rgbexpr) parsecombiner(rgbexpr, t.rgb, t.mode);
    else t.rgb = defaultrgbcombiner;
    if(alphaexpr) parsecombiner(alphaexpr, t.alpha, t.mode);
    else t.alpha = defaultalphacombiner;
    applytmu(unit, t);
}

// Back to plain modulation. Functions and arguments are copied from the cache unchanged, so even
// from the unknown state only the mode and the two scales are sent.
void cleartmu(int unit)
{
    if(!unitactive(unit)) return;
    tmustate t = tmucache[unit];
    t.mode = GL_MODULATE;
    t.rgb.scale = t.alpha.scale = 1;
    applytmu(unit, t);
}

void settmucolour(int unit, float r, float g, float b, float a)
{
    if(!unitactive(unit)) return;
    tmustate t = tmucache[unit];
    t.colour[0] = r;
    t.colour[1] = g;
    t.colour[2] = b;
    t.colour[3] = a;
    applytmu(unit, t);
}

void settmuscale(int unit, int rgbscale, int alphascale)
{
    if(!unitactive(unit)) return;
    tmustate t = tmucache[unit];
    // Zero means leave this scale as it is.
    if(rgbscale) t.rgb.scale = rgbscale;
    if(alphascale) t.alpha.scale = alphascale;
    applytmu(unit, t);
}

// The render path must be chosen before this runs, because cleartmu does nothing on the others.
void initcombiners()
{
    if(capenvcombine)
    {
        if(capmultitex)
        {
            GLint units = 1;
            glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
            // Must be stored before the loop, since unitactive checks against it. The count is
            // held to 1..8, the size of the cache.
            maxtmus = units < 1 ? 1 : (units > maxtmustates ? maxtmustates : units);
            for(int i = 0; i < maxtmus; i++)
            {
                // The unit has to be active in GL before cleartmu sends to it; afterwards unit 0
                // is selected again.
                pglActiveTextureARB(GL_TEXTURE0_ARB + i);
                cleartmu(i);
            }
            pglActiveTextureARB(GL_TEXTURE0_ARB);
        }
        else
        {
            maxtmus = 1;
            cleartmu(0);
        }
    }
    if(renderpath != pathfixed) return;
    // A count of 0, left when combiners are not supported, passes both tests, so it loses caustics
    // as well as everything in the block below.
    if(maxtmus <= 3) tunevar("caustics", 0);
    if(maxtmus <= 1)
    {
        nomasks = nowater = nolights = 1;
        tunevar("lightmodels", 0);
        tunevar("refractfog", 0);
    }
}
