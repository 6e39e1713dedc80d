/*
 * Keeps a texture up to date by drawing content into it and blurring the result on request. A
 * refresh fits the size, drops objects that no longer match, creates what is lacking, empties the
 * content bounds and then calls the virtual steps in order: preparecontent, clearcontent,
 * drawcontent, blurpass. The bounds are shared state: the scissor box limits drawing, copying and
 * blurring, and the tile mask limits the quads of the blur. The GL names double as flags, zero
 * meaning not yet made, so deleting an object also asks for it to be made again.
 */
#include "engine/render/rendertarget.h"
#include <math.h>
#include "engine/core/core.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/shell/shell.h"

// ---------------------------------------------------------------------------
// Arithmetic

rtsizing fitrendertarget(int w, int h, int screenw, int screenh, int limit, bool recttexture, bool screensized, bool fbo)
{
    // A limit of zero or less means no limit.
    if(limit > 0)
    {
        if(w > limit) w = limit;
        if(h > limit) h = limit;
    }
    rtsizing s;
    if(recttexture)
    {
        if(w > screenw) w = screenw;
        if(h > screenh) h = screenh;
        s = rtsizing{ w, h, w, h };
    }
    else if(screensized)
    {
        // a texture up to a third larger than the window still serves it
        while(w > 1 && 3 * w / 4 > screenw) w /= 2;
        while(h > 1 && 3 * h / 4 > screenh) h /= 2;
        // For a width of 1024, a window of 800 keeps the texture, as 768 fits, and draws 800 of
        // it; a window of 640 halves it to 512 and draws all 512.
        s = rtsizing{ w, h, w < screenw ? w : screenw, h < screenh ? h : screenh };
    }
    else
    {
        if(!fbo)
        {
            // the content is drawn in the back buffer, so it must fit the window
            while(w > 1 && w > screenw) w /= 2;
            while(h > 1 && h > screenh) h /= 2;
        }
        s = rtsizing{ w, h, w, h };
    }
    return s;
}

// The low edges round down and the high edges up, so a partly covered pixel is kept. For a view
// 256 wide, -0.5..0.25 with margin 2 gives x = 64 - 2 = 62, right = 160 + 2 = 162 and w = 100. A
// box beyond the view can give a zero or negative size, which callers must test.
void boxtopixels(float x1, float y1, float x2, float y2, int vieww, int viewh, int margin, int &x, int &y, int &w, int &h)
{
    x = int(floorf((x1 + 1) / 2 * vieww)) - margin;
    y = int(floorf((y1 + 1) / 2 * viewh)) - margin;
    if(x < 0) x = 0;
    if(y < 0) y = 0;
    int right = int(ceilf((x2 + 1) / 2 * vieww)) + margin, top = int(ceilf((y2 + 1) / 2 * viewh)) + margin;
    if(right > vieww) right = vieww;
    if(top > viewh) top = viewh;
    w = right - x;
    h = top - y;
}

// A tile outside the grid moves to the nearest edge, so a box wholly outside still marks edge
// tiles.
static int clamptile(int t) { return t < 0 ? 0 : (t >= blurtilegrid ? blurtilegrid - 1 : t); }

void markblurtiles(uint32_t *tiles, int x1, int y1, int x2, int y2)
{
    x1 = clamptile(x1);
    x2 = clamptile(x2);
    y1 = clamptile(y1);
    y2 = clamptile(y2);
    if(x1 > x2) return;
    // A run of all 32 tiles is a case of its own because shifting a 32-bit value by 32 is
    // undefined. Tiles 3..5 give 7 << 3, bits 3 to 5.
    uint32_t run = (x2 - x1 == 31 ? ~0u : ((1u << (x2 - x1 + 1)) - 1)) << x1;
    for(int y = y1; y <= y2; y++) tiles[y] |= run;
}

// ---------------------------------------------------------------------------
// Bounds of the content

void rendertarget::resetcontentbounds()
{
    // The box starts inside out, low edges at 1 and high edges at -1: scissorempty holds, and the
    // first growscissor replaces the edges without a special case.
    scissorx1 = scissory1 = 1;
    scissorx2 = scissory2 = -1;
    memset(blurtiles, 0, sizeof(blurtiles));
}

static float clampunit(float v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }

void rendertarget::growscissor(float x1, float y1, float x2, float y2)
{
    x1 = clampunit(x1);
    y1 = clampunit(y1);
    x2 = clampunit(x2);
    y2 = clampunit(y2);
    if(x1 < scissorx1) scissorx1 = x1;
    if(y1 < scissory1) scissory1 = y1;
    if(x2 > scissorx2) scissorx2 = x2;
    if(y2 > scissory2) scissory2 = y2;
}

bool rendertarget::contentrect(int margin, int &x, int &y, int &w, int &h) const
{
    if(scissorempty())
    {
        // When the view fills the texture there is nothing to cut, and the outputs stay unset. A
        // smaller view is returned whole, which keeps work off the unused rest of the texture.
        if(vieww >= texturew && viewh >= textureh) return false;
        x = y = 0;
        w = vieww;
        h = viewh;
        return true;
    }
    boxtopixels(scissorx1, scissory1, scissorx2, scissory2, vieww, viewh, margin, x, y, w, h);
    return true;
}

bool rendertarget::blurrect(int &x, int &y, int &w, int &h) { return contentrect(0, x, y, w, h); }
// The margin makes the drawn area wider than the blurred one, since a blur also reads texels
// outside the rectangle it writes.
bool rendertarget::drawrect(int &x, int &y, int &w, int &h) { return contentrect(2 * blursize, x, y, w, h); }

bool rendertarget::wantsblurfb() const { return swapsafterblur() && !rtsharefb; }

template<class T> static void exchange(T &a, T &b)
{
    T t = a;
    a = b;
    b = t;
}

void rendertarget::exchangeforblur(bool sharedfb)
{
    exchange(rendertex, blurtex);
    // A shared framebuffer still has the old texture attached, so the caller must attach rendertex
    // again. Separate framebuffers trade places together with their textures and need no new
    // attachment.
    if(sharedfb) return;
    exchange(renderfb, blurfb);
    exchange(renderdb, blurdb);
}

// ---------------------------------------------------------------------------
// Formats

const GLenum *rendertarget::colourformatlist() const
{
    static const GLenum formats[] = { GL_RGB, GL_RGB8, 0 };
    return formats;
}

const GLenum *rendertarget::depthformatlist() const
{
    static const GLenum formats[] = { GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT32, 0 };
    return formats;
}

static bool framebuffercomplete() { return pglCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT; }

// ---------------------------------------------------------------------------
// GL objects

void rendertarget::deleteblurtarget()
{
    // Framebuffers and renderbuffers get names only where capfbo is set, so these tests also keep
    // the extension calls from being made without it.
    if(blurfb) pglDeleteFramebuffersEXT(1, &blurfb);
    if(blurtex) glDeleteTextures(1, &blurtex);
    if(blurdb) pglDeleteRenderbuffersEXT(1, &blurdb);
    blurfb = blurtex = blurdb = 0;
    // A zero size makes the next blurpass with a radius compute its kernel again.
    blursize = 0;
    blursigma = 0;
}

void rendertarget::deleteall()
{
    if(renderfb) pglDeleteFramebuffersEXT(1, &renderfb);
    if(renderdb) pglDeleteRenderbuffersEXT(1, &renderdb);
    if(rendertex) glDeleteTextures(1, &rendertex);
    renderfb = renderdb = rendertex = 0;
    texturew = textureh = 0;
    deleteblurtarget();
}

void rendertarget::cleanup(bool full)
{
    deleteall();
    // Without full the colour format survives, and the next creation tries that one alone instead
    // of walking the list.
    if(full) colourformat = depthformat = 0;
}

void rendertarget::makeblurtarget()
{
    if(!capfbo) return;
    if(!blurtex)
    {
        glGenTextures(1, &blurtex);
        // Uses the format and size found for rendertex, so createtargetobjects must have run
        // before.
        uploadteximage(blurtex, texturew, textureh, nullptr, clamps | clampt, false, colourformat, target, false, true);
    }
    // A target that needs no blur framebuffer leaves before the binding is touched. blurpass
    // relies on this, as it then goes on with the framebuffer already bound.
    if(!wantsblurfb()) return;
    if(!blurfb) pglGenFramebuffersEXT(1, &blurfb);
    pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, blurfb);
    pglFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, blurtex, 0);
    if(!blurdb) pglGenRenderbuffersEXT(1, &blurdb);
    pglBindRenderbufferEXT(GL_RENDERBUFFER_EXT, blurdb);
    // The depth storage takes the size of the texture, as both are attached to one framebuffer.
    pglRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, depthformat, texturew, textureh);
    pglFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, blurdb);
    pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// the texture, the framebuffer and its depth buffer, each format walk from the
// start of its list
static void createtargetobjects(rendertarget &t, int w, int h, GLenum wanted)
{
    if(capfbo)
    {
        if(!t.renderfb) pglGenFramebuffersEXT(1, &t.renderfb);
        // Bound before the walks, because attaching and checking for completeness act on the bound
        // framebuffer.
        pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t.renderfb);
    }
    glGenTextures(1, &t.rendertex);
    t.target = wanted;
    bool filter = t.usesfiltering();
    GLenum found = walkformats(t.colourformatlist(), t.colourformat, capfbo, [&](GLenum format) {
        uploadteximage(t.rendertex, w, h, nullptr, clamps | clampt, false, format, t.target, false, filter);
        if(!capfbo) return true;
        pglFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, t.target, t.rendertex, 0);
        return framebuffercomplete();
    });
    // A failed walk leaves the format at 0, so the next creation starts from the head of the list
    // again.
    if(!t.colourformat) t.colourformat = found;
    if(capfbo && !found && !t.warnedcolour)
    {
        consoleprint(lineerror, "no colour format gives a complete framebuffer for the %s target", t.targetname);
        t.warnedcolour = true;
    }
    if(capfbo)
    {
        // a new depth buffer has no storage yet, whatever was found before
        if(!t.renderdb)
        {
            pglGenRenderbuffersEXT(1, &t.renderdb);
            t.depthformat = 0;
        }
        if(!t.depthformat)
        {
            pglBindRenderbufferEXT(GL_RENDERBUFFER_EXT, t.renderdb);
            t.depthformat = walkformats(t.depthformatlist(), 0, true, [&](GLenum format) {
                pglRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, w, h);
                pglFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, t.renderdb);
                return framebuffercomplete();
            });
            if(!t.depthformat && !t.warneddepth)
            {
                consoleprint(lineerror, "no depth format gives a complete framebuffer for the %s target", t.targetname);
                t.warneddepth = true;
            }
        }
        pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    t.texturew = w;
    t.textureh = h;
}

void rendertarget::refresh(int w, int h, int radius, float sigma)
{
    rtsizing fit = fitrendertarget(w, h, scr_w, scr_h, hwtexsize, usesrecttexture(), screensized(), capfbo);
    w = fit.texw;
    h = fit.texh;
    vieww = fit.vieww;
    viewh = fit.viewh;

    GLenum wanted = usesrecttexture() ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    // the blur framebuffer only counts once a blur has made its texture, so a
    // target that is never blurred is not made again every frame
    bool blurfbwrong = capfbo && (blurfb ? !wantsblurfb() : blurtex && wantsblurfb());
    // Everything goes at once, which zeroes rendertex and so leads to the creation below.
    if(texturew != w || textureh != h || target != wanted || blurfbwrong) deleteall();

    if(!usesfiltering())
    {
        if(blurtex) deleteblurtarget();
        radius = 0;
    }

    if(!rendertex) createtargetobjects(*this, w, h, wanted);

    // Must come before preparecontent, so that bounds grown there are still in place for drawrect
    // and the blur.
    resetcontentbounds();
    if(!preparecontent()) return;

    // Without framebuffer objects the view sits in the window's top-right corner: a 512 x 512 view
    // in a 1024 x 768 window starts at 512, 256, counted from the bottom left.
    int cornerx = scr_w - vieww, cornery = scr_h - viewh;
    if(capfbo)
    {
        // The blur texture has to exist before the exchange, or rendertex would become 0.
        if(radius > 0 && !blurtex) makeblurtarget();
        if(swapsafterblur() && radius > 0) exchangeforblur(rtsharefb != 0);
        pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, renderfb);
        if(swapsafterblur() && radius > 0 && rtsharefb)
            pglFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, rendertex, 0);
        glViewport(0, 0, vieww, viewh);
    }
    else glViewport(cornerx, cornery, vieww, viewh);

    // Called before the scissor test is switched on below, so clearing is not held to the
    // content's rectangle.
    clearcontent();

    int x = 0, y = 0, sw = vieww, sh = viewh;
    bool drawn;
    if(rtscissor && drawrect(x, y, sw, sh) && sw > 0 && sh > 0)
    {
        if(capfbo) glScissor(x, y, sw, sh);
        else glScissor(cornerx + x, cornery + y, sw, sh);
        glEnable(GL_SCISSOR_TEST);
        drawn = drawcontent();
        glDisable(GL_SCISSOR_TEST);
    }
    else
    {
        // drawrect may have changed these before it returned false or gave an empty size, so the
        // whole view is set again.
        x = y = 0;
        sw = vieww;
        sh = viewh;
        drawn = drawcontent();
    }

    if(drawn)
    {
        if(!capfbo)
        {
            glBindTexture(target, rendertex);
            // Copies just the drawn rectangle, to the same place in the texture as it had within
            // the corner.
            glCopyTexSubImage2D(target, 0, x, y, cornerx + x, cornery + y, sw, sh);
        }
        if(radius > 0) blurpass(radius, sigma);
    }

    if(capfbo) pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glViewport(0, 0, scr_w, scr_h);
}

// ---------------------------------------------------------------------------
// Blur

void rendertarget::tilebox(const tilerect &r, float &x1, float &y1, float &x2, float &y2)
{
    // x1 and y1 of a tile rectangle are exclusive, so they already name the far edge: tiles 8..23
    // have x0 8 and x1 24 and give -0.5..0.5.
    x1 = r.x0 * 2.0f / blurtilegrid - 1;
    y1 = r.y0 * 2.0f / blurtilegrid - 1;
    x2 = r.x1 * 2.0f / blurtilegrid - 1;
    y2 = r.y1 * 2.0f / blurtilegrid - 1;
}

void rendertarget::drawtexquad()
{
    bool rect = target == GL_TEXTURE_RECTANGLE_ARB;
    // Rectangle textures are addressed in pixels, others in fractions: a view of 800 in a texture
    // of 1024 ends at 0.78125.
    float tw = rect ? float(vieww) : float(vieww) / texturew, th = rect ? float(viewh) : float(viewh) / textureh;
    glBegin(GL_QUADS);
    auto quad = [&](float x1, float y1, float x2, float y2) {
        float s1 = (x1 + 1) / 2 * tw, s2 = (x2 + 1) / 2 * tw, t1 = (y1 + 1) / 2 * th, t2 = (y2 + 1) / 2 * th;
        glTexCoord2f(s1, t1); glVertex2f(x1, y1);
        glTexCoord2f(s2, t1); glVertex2f(x2, y1);
        glTexCoord2f(s2, t2); glVertex2f(x2, y2);
        glTexCoord2f(s1, t2); glVertex2f(x1, y2);
    };
    // Tiles are used only with a non-empty box; otherwise one quad covers the view, and a scissor
    // rectangle may still trim it.
    if(blurtile && !scissorempty())
        mergeblurtiles(blurtiles, [&](const tilerect &r) {
            float x1, y1, x2, y2;
            tilebox(r, x1, y1, x2, y2);
            quad(x1, y1, x2, y2);
        });
    else quad(-1, -1, 1, 1);
    glEnd();
}

void rendertarget::blurpass(int radius, float sigma)
{
    if(capfbo && !blurtex) makeblurtarget();
    int cornerx = capfbo ? 0 : scr_w - vieww, cornery = capfbo ? 0 : scr_h - viewh;

    // The kernel is kept between frames and computed again only when the radius or sigma changes.
    if(radius != blursize || (radius > 0 && sigma != blursigma))
    {
        computeblurkernel(radius, sigma, blurweights, bluroffsets);
        blursize = radius;
        blursigma = sigma;
    }

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    bool rect = target == GL_TEXTURE_RECTANGLE_ARB, shared = !swapsafterblur() || rtsharefb;
    bool scissor = false;
    for(int pass = 0; pass < 2; pass++)
    {
        int x = 0, y = 0, w = vieww, h = viewh;
        bool cut = rtscissor && blurpassrect(pass, x, y, w, h);
        // False means the whole view, so the outputs are reset. True with an empty rectangle skips
        // the pass altogether.
        if(!cut)
        {
            x = y = 0;
            w = vieww;
            h = viewh;
        }
        else if(w <= 0 || h <= 0) continue;
        if(cut) glScissor(cornerx + x, cornery + y, w, h);
        if(cut != scissor)
        {
            if(cut) glEnable(GL_SCISSOR_TEST);
            else glDisable(GL_SCISSOR_TEST);
            scissor = cut;
        }
        // The size passed is that of the blurred direction, width across and height down; a
        // rectangle texture passes 1, as its coordinates are pixels.
        bindblurshader(pass, rect ? 1 : (pass ? textureh : texturew), blursize, blurweights, bluroffsets, target);
        if(capfbo)
        {
            // across into the blur texture, then back down into the render texture
            GLuint dst = pass ? rendertex : blurtex, src = pass ? blurtex : rendertex;
            // When shared, one framebuffer changes its attachment for each pass, and the second
            // pass leaves rendertex attached again.
            if(shared) pglFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, target, dst, 0);
            else pglBindFramebufferEXT(GL_FRAMEBUFFER_EXT, pass ? renderfb : blurfb);
            glBindTexture(target, src);
            drawtexquad();
        }
        else
        {
            glBindTexture(target, rendertex);
            drawtexquad();
            // Copying after each pass lets the second one read the first one's result from the
            // same texture.
            glCopyTexSubImage2D(target, 0, x, y, cornerx + x, cornery + y, w, h);
        }
    }

    if(scissor) glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

// ---------------------------------------------------------------------------
// Debug view

void rendertarget::debugbox(float x1, float y1, float x2, float y2, int w, int h, bool filled) const
{
    float px1 = (x1 + 1) / 2 * w, px2 = (x2 + 1) / 2 * w;
    float py1 = (y1 + 1) / 2 * h, py2 = (y2 + 1) / 2 * h;
    // the view's top row is the texture's top in a flipped view
    if(debugflipped())
    {
        py1 = h - py1;
        py2 = h - py2;
    }
    // The corners go round the box, an order that suits both the filled quad and the line loop.
    glBegin(filled ? GL_QUADS : GL_LINE_LOOP);
    glVertex2f(px1, py1);
    glVertex2f(px2, py1);
    glVertex2f(px2, py2);
    glVertex2f(px1, py2);
    glEnd();
}

void rendertarget::showdebug()
{
    if(!rendertex) return;
    // c is half the shorter window side and a follows the window's shape: 1024 x 768 gives 384 x
    // 288.
    int c = (scr_w < scr_h ? scr_w : scr_h) / 2, a = c * scr_h / scr_w;
    bool rect = target == GL_TEXTURE_RECTANGLE_ARB;
    shader::activate(stdshaders[rect ? stdrect : stddefault]);
    glColor3f(1, 1, 1);
    glEnable(target);
    glBindTexture(target, rendertex);
    float tw = rect ? float(vieww) : float(vieww) / texturew, th = rect ? float(viewh) : float(viewh) / textureh;
    // Texture coordinate 0 is the bottom row of what was drawn, so a flipped view puts th at the
    // top to appear upright.
    float top = debugflipped() ? th : 0, bottom = debugflipped() ? 0 : th;
    glBegin(GL_QUADS);
    glTexCoord2f(0, top); glVertex2f(0, 0);
    glTexCoord2f(tw, top); glVertex2f(float(c), 0);
    glTexCoord2f(tw, bottom); glVertex2f(float(c), float(a));
    glTexCoord2f(0, bottom); glVertex2f(0, float(a));
    glEnd();
    // The overlay gets plain untextured drawing and the same c x a size, so boxes drawn with
    // debugbox line up with the picture.
    shader::activate(stdshaders[stdnotexture]);
    glDisable(target);
    drawdebugoverlay(c, a);
}
