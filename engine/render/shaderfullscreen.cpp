// Post-processing: the user's full-screen shader over the finished frame, with
// an optional chain of ever smaller copies for effects such as bloom, and the
// separable Gaussian blur that render targets use.
#include <ctype.h>
#include <math.h>
#include "engine/render/shader.h"
#include "engine/render/glprobe.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

// Runs the chosen full-screen shader over the finished frame and prepares kernels and shaders for
// separable blurs. The frame is copied into the first texture of a chain; with a companion scale
// shader, further copies are each drawn from the one before, and the final pass reads them on
// successive texture units. Length and step of the chain are set together with the shader
// pointers, and the drawing code relies on them matching. The textures are built on the first draw
// and rebuilt when the frame size changes.
enum { chaintextures = 7, chainframebuffers = 6 };

static shaderentry *fullscreenshader = nullptr, *scaleshader = nullptr, *initshader = nullptr;
static int chainlength = chaintextures, chainstep = 1;
static float fullscreenparams[4] = { 0, 0, 0, 0 };
static GLuint chaintex[chaintextures], chainfb[chainframebuffers];
static int chainw = 0, chainh = 0;

// Reads the shape from the end of the name: one digit is the length, two are length and step.
// "bloom42" gives 4 copies 2 apart, the last in texture (4 - 1) * 2 = 6; "bloom44" would need
// texture 12 and falls back to 7 and 1.
void fullscreenchainshape(const char *name, bool scaled, int &n, int &step)
{
    n = chaintextures;
    step = 1;
    int len = (int)strlen(name);
    if(!scaled || !len || !isdigit((unsigned char)name[len - 1])) return;
    if(len >= 2 && isdigit((unsigned char)name[len - 2]))
    {
        n = name[len - 2] - '0';
        step = name[len - 1] - '0';
    }
    else n = name[len - 1] - '0';
    // the chain has 7 textures and 6 framebuffers: anything else takes the plain chain
    if(n < 1 || step < 1 || (n - 1) * step > chaintextures - 1)
    {
        n = chaintextures;
        step = 1;
    }
}

static void setfullscreenshader(const char *name, int *x, int *y, int *z, int *w)
{
    // An empty name, or a card without rectangle textures, turns the effect off; an unknown name
    // further down leaves the earlier shader running.
    if(!caprecttex || !*name)
    {
        fullscreenshader = scaleshader = initshader = nullptr;
        return;
    }
    shaderentry *s = findshader(name);
    if(!s)
    {
        consoleprint(lineerror, "no such fullscreen shader: %s", name);
        return;
    }
    fullscreenshader = s;
    fixedstring companion;
    formatfixed(companion, "%s_scale", name);
    scaleshader = findshader(companion);
    formatfixed(companion, "%s_init", name);
    initshader = findshader(companion);
    fullscreenchainshape(name, scaleshader != nullptr, chainlength, chainstep);
    consoleprint(lineinfo, "now rendering with: %s", name);
    fullscreenparams[0] = *x / 255.0f;
    fullscreenparams[1] = *y / 255.0f;
    fullscreenparams[2] = *z / 255.0f;
    fullscreenparams[3] = *w / 255.0f;
}
SCRIPTCOMMAND(setfullscreenshader, "siiii");

void freefullscreenshader()
{
    if(chaintex[0]) glDeleteTextures(chaintextures, chaintex);
    if(chainfb[0] && pglDeleteFramebuffersEXT) pglDeleteFramebuffersEXT(chainframebuffers, chainfb);
    memset(chaintex, 0, sizeof(chaintex));
    memset(chainfb, 0, sizeof(chainfb));
    chainw = chainh = 0;
    fullscreenshader = scaleshader = initshader = nullptr;
}

static void makechain(int w, int h)
{
    if(!chaintex[0])
    {
        glGenTextures(chaintextures, chaintex);
        if(capfbo) pglGenFramebuffersEXT(chainframebuffers, chainfb);
    }
    for(int j = 0; j < chaintextures; j++)
    {
        // Each level halves the frame: 1024x768 gives 16x12 at level 6. Sides that would shift
        // down to 0 are kept at 1.
        int tw = w >> j, th = h >> j;
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, chaintex[j]);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGB, tw > 0 ? tw : 1, th > 0 ? th : 1, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    }
    if(capfbo)
    {
        for(int k = 0; k < chainframebuffers; k++)
        {
            pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, chainfb[k]);
            // Framebuffer k draws into texture k + 1, since texture 0 is filled by copying the
            // screen; hence one framebuffer fewer than textures.
            pglFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, chaintex[k + 1], 0);
        }
        pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    chainw = w;
    chainh = h;
}

static void bindpassshader(shaderentry *s)
{
    if(renderpath == pathfixed || !s->isvalid()) return;
    shader::useprograms(s->detailshader());
    shader::commitenvparams(currentshader, nullptr);
}

void drawfullscreenpass(int w, int h, shaderentry *s)
{
    bindpassshader(s);
    glViewport(0, 0, w, h);
    // the companions read a source one step larger than they draw
    bool companion = s == scaleshader || s == initshader;
    // Rectangle textures take texel coordinates, not 0..1: a companion drawing 256 wide with step
    // 2 reads 256 << 2 = 1024 texels.
    float tw = float(companion ? w << chainstep : w), th = float(companion ? h << chainstep : h);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex3f(-1, -1, 0);
    glTexCoord2f(tw, 0); glVertex3f(1, -1, 0);
    glTexCoord2f(tw, th); glVertex3f(1, 1, 0);
    glTexCoord2f(0, th); glVertex3f(-1, 1, 0);
    glEnd();
}

// with framebuffer objects the smaller copies are drawn straight into the chain
static void drawchainoffscreen(int cw, int ch)
{
    for(int i = 1; i < chainlength; i++)
    {
        // The first pass reads texture 0, which the caller has left bound. With step 2, pass 3
        // reads texture 4 and draws through framebuffer 5 into texture 6.
        if(i > 1) glBindTexture(GL_TEXTURE_RECTANGLE_ARB, chaintex[(i - 1) * chainstep]);
        pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, chainfb[i * chainstep - 1]);
        cw >>= chainstep;
        ch >>= chainstep;
        drawfullscreenpass(cw, ch, i == 1 && initshader ? initshader : scaleshader);
    }
    pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void drawfullscreenshader(int w, int h)
{
    if(!fullscreenshader || renderpath == pathfixed) return;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    if(w != chainw || h != chainh) makechain(w, h);

    // Both parameters are just stored here; the commit inside the next pass sends them. The clock
    // goes out in seconds despite its name.
    queueenvparamv("fsparams", parampixel, 0, fullscreenparams);
    float t = gameclock / 1000.0f;
    queueenvparam("millis", paramvertex, 1, t, t, t, 0);

    int cw = w, ch = h;
    for(int i = 0; i < chainlength; i++)
    {
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, chaintex[i * chainstep]);
        // Without framebuffer objects the window is the scratch space: a smaller copy is drawn
        // into its lower left corner and fetched from there on the next turn. The final pass
        // paints over it.
        glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, 0, 0, cw, ch);
        if(i >= chainlength - 1 || !scaleshader) break;
        if(capfbo)
        {
            drawchainoffscreen(cw, ch);
            break;
        }
        cw >>= chainstep;
        ch >>= chainstep;
        drawfullscreenpass(cw, ch, !i && initshader ? initshader : scaleshader);
    }

    // Counting down leaves unit 0 active for the calls that follow.
    if(scaleshader) for(int i = chainlength - 1; i >= 0; i--)
    {
        pglActiveTextureARB(GL_TEXTURE0_ARB + i);
        glEnable(GL_TEXTURE_RECTANGLE_ARB);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, chaintex[i * chainstep]);
    }
    drawfullscreenpass(w, h, fullscreenshader);
    if(scaleshader)
    {
        for(int i = chainlength - 1; i >= 0; i--)
        {
            pglActiveTextureARB(GL_TEXTURE0_ARB + i);
            glDisable(GL_TEXTURE_RECTANGLE_ARB);
        }
    }
    if(pglActiveTextureARB) pglActiveTextureARB(GL_TEXTURE0_ARB);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

// ---------------------------------------------------------------------------
// Blur

void computeblurkernel(int radius, float sigma, float *weights, float *offsets)
{
    // Both arrays need room for 8 entries; a radius outside 1..7 leaves them untouched.
    if(radius < 1 || radius > 7) return;
    float spread = sigma * 2 * radius;
    weights[0] = 1 / spread;
    float total = 1 / spread, previous = 0;
    for(int i = 0; i < radius; i++)
    {
        float near = float(exp(-(2 * i) * (2 * i) / (2 * spread * spread)) / spread);
        float far = float(exp(-(2 * i + 1) * (2 * i + 1) / (2 * spread * spread)) / spread);
        // Two taps are merged into one linearly filtered fetch, placed closer to the heavier one.
        // Radius 1 with sigma 0.5 gives spread 1, near 1 and far 0.607, so the weight is 1.607 and
        // the position 1.378.
        float weight = near + far, pos = (2 * i + 1) + far / weight;
        weights[i + 1] = weight;
        offsets[i + 1] = pos - previous;
        // The weight counts on both sides of the centre, so after the division weights[0] plus
        // twice the others adds up to 1.
        total += 2 * weight;
        previous = pos;
    }
    for(int i = 0; i <= radius; i++) weights[i] /= total;
    for(int i = radius + 1; i < 8; i++) weights[i] = offsets[i] = 0;
}

void bindblurshader(int direction, int size, int radius, const float *weights, const float *offsets, GLenum target)
{
    if(radius < 1 || radius > 7) return;
    bool rect = target == GL_TEXTURE_RECTANGLE_ARB;
    static shaderentry *found[2][7][2];
    shaderentry *&s = found[rect][radius - 1][direction ? 1 : 0];
    // Found shaders are kept for the rest of the run; a missing one is looked up again on each
    // call. Vertical radius 3 on a rectangle target asks for "blury3rect".
    if(!s)
    {
        fixedstring name;
        formatfixed(name, "blur%c%d%s", direction ? 'y' : 'x', radius, rect ? "rect" : "");
        s = findshader(name);
    }
    if(s) bindpassshader(s);
    // Targets other than rectangles use 0..1 coordinates, so a step in texels is divided by the
    // size: 1.5 of 256 becomes about 0.0059.
    float scale = rect || size <= 0 ? 1.0f : float(size);
    sendlocalparam("weights", parampixel, 0, weights[0], weights[1], weights[2], weights[3]);
    sendlocalparam("weights2", parampixel, 2, weights[4], weights[5], weights[6], weights[7]);
    // The first step has to land in the component of the blur axis: y for vertical, x for
    // horizontal, where the first two values trade places.
    if(direction) sendlocalparam("offsets", parampixel, 1, offsets[0] / scale, offsets[1] / scale, offsets[2] / scale, offsets[3] / scale);
    else sendlocalparam("offsets", parampixel, 1, offsets[1] / scale, offsets[0] / scale, offsets[2] / scale, offsets[3] / scale);
    sendlocalparam("offsets2", parampixel, 3, offsets[4] / scale, offsets[5] / scale, offsets[6] / scale, offsets[7] / scale);
}
