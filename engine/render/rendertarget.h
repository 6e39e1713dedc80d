// Off-screen render targets: a texture that part of the scene is drawn into
// each frame, optionally blurred.  With framebuffer objects a target has its
// own framebuffer and depth renderbuffer; without them it borrows the
// top-right corner of the back buffer and copies the result out.  Drawing and
// blurring keep to the area the content covers: a scissor box in -1..1 and a
// mask of 32 x 32 tiles, both grown by the content's owner.
#pragma once
#include <stdint.h>
#include <string.h>
#include "engine/render/glprobe.h"

enum { blurtilegrid = 32, blurtilewords = blurtilegrid + 1, blurkernelsize = 8 };

// ---------------------------------------------------------------------------
// The arithmetic of a target, free of GL

// sizes of a refresh: the texture as created and the part of it drawn
struct rtsizing
{
    int texw, texh, vieww, viewh;
};
// The request w x h fitted to the card (limit) and, where the target lives
// in the window or must match it, to the window.
rtsizing fitrendertarget(int w, int h, int screenw, int screenh, int limit, bool recttexture, bool screensized, bool fbo);

// The box x1..x2, y1..y2 (in -1..1) in whole pixels of a vieww x viewh view,
// grown by margin pixels on every side and cut to the view.
void boxtopixels(float x1, float y1, float x2, float y2, int vieww, int viewh, int margin, int &x, int &y, int &w, int &h);

// tiles x0..x1 - 1 of rows y0..y1 - 1
struct tilerect
{
    int x0, y0, x1, y1;
};

// Marks tiles (x1..x2, y1..y2), both ends included and cut to the grid.
void markblurtiles(uint32_t *tiles, int x1, int y1, int x2, int y2);

// The marked tiles as rectangles: each run of a row reaches down over the
// following rows that hold all of it.  The mask is left as it was.
template<class F> void mergeblurtiles(const uint32_t *tiles, F emit)
{
    uint32_t work[blurtilewords];
    memcpy(work, tiles, sizeof(work));
    work[blurtilegrid] = 0; // ends every downward scan
    for(int y = 0; y < blurtilegrid; y++)
        while(work[y])
        {
            int x0 = __builtin_ctz(work[y]), x1 = x0;
            while(x1 < blurtilegrid && (work[y] >> x1) & 1) x1++;
            uint32_t run = x1 - x0 >= 32 ? ~0u : ((1u << (x1 - x0)) - 1) << x0;
            int y1 = y + 1;
            while((work[y1] & run) == run) work[y1++] &= ~run;
            work[y] &= ~run;
            emit(tilerect{ x0, y, x1, y1 });
        }
}

// The walk over a zero-ended list of formats.  attempt (format) makes the
// texture or buffer in that format and says whether the framebuffer is now
// complete.  A known format is tried alone; without framebuffer objects the
// first entry is taken untried.  The result is the format that worked (or
// the known one), 0 when none did.
template<class F> GLenum walkformats(const GLenum *list, GLenum known, bool fbo, F attempt)
{
    for(const GLenum *f = list; *f; f++)
    {
        GLenum use = known ? known : *f;
        bool complete = attempt(use);
        if(!fbo || complete || known) return use;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The target

struct rendertarget
{
    int texturew = 0, textureh = 0;
    int vieww = 0, viewh = 0;
    GLenum colourformat = 0, depthformat = 0;
    GLenum target = GL_TEXTURE_2D;
    GLuint rendertex = 0, renderfb = 0, renderdb = 0;
    GLuint blurtex = 0, blurfb = 0, blurdb = 0;
    int blursize = 0;
    float blursigma = 0;
    float blurweights[blurkernelsize] = {}, bluroffsets[blurkernelsize] = {};
    float scissorx1 = 1, scissory1 = 1, scissorx2 = -1, scissory2 = -1;
    uint32_t blurtiles[blurtilewords] = {};
    const char *targetname;           // for the console
    bool warnedcolour = false, warneddepth = false; // each failure is told once

    explicit rendertarget(const char *name) : targetname(name) {}
    // GL objects go only through cleanup
    virtual ~rendertarget() {}

    virtual const GLenum *colourformatlist() const;
    virtual const GLenum *depthformatlist() const;
    virtual void drawtexquad();
    virtual bool swapsafterblur() const { return false; }
    virtual bool drawcontent() { return true; }
    virtual bool preparecontent() { return true; }
    virtual void blurpass(int radius, float sigma);
    virtual bool drawrect(int &x, int &y, int &w, int &h);
    virtual bool blurrect(int &x, int &y, int &w, int &h);
    // the rectangle one pass of the blur (0 across, 1 down) redraws, false for the whole view; the blur
    // rectangle unless the target knows better, which may leave it empty when the pass has nothing to do
    virtual bool blurpassrect(int pass, int &x, int &y, int &w, int &h) { return blurrect(x, y, w, h) && w > 0 && h > 0; }
    virtual void clearcontent() {}
    virtual bool screensized() const { return false; }
    virtual bool usesrecttexture() const { return false; }
    virtual bool usesfiltering() const { return true; }
    virtual void drawdebugoverlay(int w, int h) {}
    virtual bool debugflipped() const { return true; }

    void refresh(int w, int h, int radius, float sigma);
    void cleanup(bool full);
    void makeblurtarget();
    void showdebug();

    // the content's bounds, emptied by every refresh
    bool scissorempty() const { return scissorx1 >= scissorx2 || scissory1 >= scissory2; }
    void resetcontentbounds();
    // grows the box by x1..x2, y1..y2, cut to -1..1
    void growscissor(float x1, float y1, float x2, float y2);
    // the base rectangles: the box in pixels, or the whole view when it is
    // empty (false when that is the whole texture)
    bool contentrect(int margin, int &x, int &y, int &w, int &h) const;
    // a swapping target's exchange before drawing: the texture drawn last time
    // becomes the blur texture, and with it its framebuffer unless they share one
    void exchangeforblur(bool sharedfb);
    // a blur framebuffer is wanted exactly when the target swaps and does not share
    bool wantsblurfb() const;

protected:
    // the rectangle of a tile in -1..1 box units
    static void tilebox(const tilerect &r, float &x1, float &y1, float &x2, float &y2);
    // draws the outline or the fill of a box (-1..1) in a w x h debug view
    void debugbox(float x1, float y1, float x2, float y2, int w, int h, bool filled) const;
    void deleteblurtarget();
    void deleteall();
};
