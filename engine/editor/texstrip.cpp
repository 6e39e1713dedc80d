// The strip of textures at the right edge of the HUD after a texture edit:
// the current choice large, three neighbours of the list above and below it,
// fading out in the last second.
#include "engine/editor/editorinternal.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

// Draws a column of texture pictures for as long as texstriptime, which edittex sets to 5000, has
// time left. Each frame drawtexturestrip takes framestep off that time and sets up a projection
// 1800 units high. It then has layouttexturestrip pick slots from texmru around curtexindex, and
// drawstripplace paints the places that got one.
enum { stripheight = 1800, stripmargin = 50, stripgap = 10, stripsize = 220, stripcurrent = 285, stripframe = 5 };

void layouttexturestrip(int virtualwidth, texstripplace places[texstripplaces])
{
    int y = stripmargin, count = texslotcount();
    for(int i = 0; i < texstripplaces; i++)
    {
        // The middle place takes curtexindex itself. At index 0 the places above it get negative
        // k, so slot -1: they stay blank but keep their room, and the middle never shifts.
        int s = i == texstripplaces / 2 ? stripcurrent : stripsize, k = curtexindex + i - texstripplaces / 2;
        places[i].slot = k >= 0 && k < count && k < texmru.length ? texmru[k] : -1;
        places[i].x = virtualwidth - s - stripmargin;
        places[i].y = y;
        places[i].size = s;
        y += s + stripgap;
    }
}

// tc holds four coordinate pairs in corner order, from top left clockwise, or is null for a plain
// quad.
static void stripquad(float x, float y, float s, const float *tc)
{
    const float xs[4] = {x, x + s, x + s, x}, ys[4] = {y, y, y + s, y + s};
    glBegin(GL_QUADS);
    for(int i = 0; i < 4; i++)
    {
        if(tc) glTexCoord2f(tc[2 * i], tc[2 * i + 1]);
        glVertex2f(xs[i], ys[i]);
    }
    glEnd();
    extravertcount += 4;
}

static void drawstripplace(const texstripplace &p, float alpha)
{
    texslot &slot = texslotbyindex(p.slot, true);
    gltexture *t = slot.images.length && slot.images[0].texture ? slot.images[0].texture : placeholdertex,
              *glow = slotglowtexture(slot);
    // Sizes that are not positive become 1, so neither ratio below divides by zero; 512 by 256
    // gives 1 and 0.5.
    float w = float(t->imagew > 0 ? t->imagew : 1), h = float(t->imageh > 0 ? t->imageh : 1), tc[8];
    slotpicturecoords(slot.rotation, slot.xoffset, slot.yoffset, w, h, w / h < 1 ? w / h : 1, h / w < 1 ? h / w : 1, tc);
    glBindTexture(GL_TEXTURE_2D, t->texid);
    // The black quad shows as a 5 unit frame around the smaller picture.
    glColor4f(0, 0, 0, alpha);
    stripquad(p.x, p.y, p.size, nullptr);
    float x = float(p.x + stripframe), y = float(p.y + stripframe), s = float(p.size - 2 * stripframe);
    glColor4f(1, 1, 1, alpha);
    stripquad(x, y, s, tc);
    if(!glow) return;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, glow->texid);
    glColor4f(slot.glowcolor.x, slot.glowcolor.y, slot.glowcolor.z, alpha);
    stripquad(x, y, s, tc);
    // The next place needs ordinary blending again after the additive glow.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void drawtexturestrip(int w, int h)
{
    // the time stops at 0 rather than counting down for the rest of the run
    if(texstriptime > 0) texstriptime -= framestep;
    if(texstriptime <= 0 || !ineditmode || h <= 0) return;
    // A 1920 by 1080 window gives 3200 units.
    int virtualwidth = w * stripheight / h;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, virtualwidth, stripheight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    static shaderentry *rgbonly = findshader("rgbonly");
    shader::activate(rgbonly ? rgbonly : stdshaders[stddefault]);
    // With 250 left, alpha is 0.25.
    float alpha = texstriptime < 1000 ? texstriptime / 1000.0f : 1;
    texstripplace places[texstripplaces];
    layouttexturestrip(virtualwidth, places);
    for(const texstripplace &p : places)
        if(p.slot >= 0) drawstripplace(p, alpha);
    shader::activate(stdshaders[stddefault]);
}
