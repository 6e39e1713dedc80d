// Text fields: a window item that shows a named editor in a box, takes the
// keyboard when it is clicked and hands back the row's text once Enter is
// pressed or the cursor leaves it; with the menu commands that put fields
// into script menus.
#include "engine/ui/texteditorinternal.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include <math.h>
#include <stdlib.h>

// the editor's limits and box by the field's length and height
static void sizefield(texteditor &e, int length, int height)
{
    int lh = guilineheight(), cw = guicellwidth();
    e.wraps = length < 0;
    e.maxcols = length < 0 ? -1 : length;
    e.maxrows = height <= 0 ? 1 : -1;
    e.boxwidth = cw * abs(length);
    if(e.wraps && e.rows.length == 1)
    {
        // a wrapping one-row field grows with its text
        int w, h;
        measuretext(e.rows[0].str(), w, h, e.boxwidth);
        e.boxheight = h;
    }
    else e.boxheight = height > 0 ? lh * height : lh;
}

// the pointer held on a focused field puts the cursor there, or the mark
// while dragging
static void pointinfield(texteditor &e, int penx, int peny, bool dragged)
{
    int cw = guicellwidth();
    int y = int(floorf(layout.hity - peny)), x = int(floorf(layout.hitx - (penx + cw / 2)));
    int wrapwidth = e.wraps ? e.boxwidth : -1;
    for(int i = e.toprow, top = 0; i < e.rows.length && top <= e.boxheight; i++)
    {
        int h = e.rowheight(i);
        if(y >= top && y <= top + h)
        {
            int index = textindexat(e.rows[i].str(), x, y - top, wrapwidth);
            if(dragged)
            {
                e.markcol = index;
                e.markrow = i;
            }
            else
            {
                e.cursorcol = index;
                e.cursorrow = i;
            }
            return;
        }
        top += h;
    }
}

static void endedit(texteditor &e)
{
    e.inuse = e.mode != editorfield;
    guis.textinputstate = inputidle;
}

// The drawing pass of a field at the pen: a press focuses it, the edit goes
// on, ends or commits, and the box is drawn; the committed text or null.
const char *gui::drawfield(texteditor *e, const char *name, int colour, const char *initial, int mode, int w, int h)
{
    const guilayout &l = layout;
    bool under = hititem(w, h) != 0;
    if(under && (guis.clickflags & guipressed))
    {
        e = findeditor(name, mode, true, initial);
        e->markcol = -1;
        e->markrow = e->cursorrow;
        guis.textinputstate = inputediting;
    }
    bool focused = guis.textinputstate != inputidle && e == focusededitor();
    if(under && focused && (guis.clickflags & guiheld))
        pointinfield(*e, l.penx, l.peny, (guis.clickflags & guidragged) != 0);
    const char *committed = nullptr;
    if(focused && guis.textinputstate == inputcancel) endedit(*e);
    else if(focused && (guis.textinputstate == inputcommit || (guis.textinputstate == inputediting && !under)))
    {
        committed = e->currentrow().str();
        endedit(*e);
    }
    else guis.fieldshown = true;

    e->draw(l.penx + guicellwidth() / 2, l.peny, colour, focused && under);
    guibackend &d = guidraw();
    d.untextured(true);
    if(focused) d.colour(1, 0, 0, 1);
    else d.colour(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f, 1);
    d.lineloop(float(l.penx), float(l.peny), float(w), float(h));
    d.untextured(false);
    return committed;
}

const char *gui::addfield(const char *name, int colour, int length, int height, const char *initial, int mode)
{
    texteditor *e = findeditor(name, mode, false, initial);
    int cw = guicellwidth(), lh = guilineheight();
    if(guis.sizingpass && initial && e->mode == editorfield)
    {
        // a field follows its initial text, except while it is being edited
        bool editing = e == focusededitor() && guis.textinputstate != inputidle;
        if(!editing && (e->rows.empty() || strcmp(e->rows[0].str(), initial))) e->settext(initial);
    }
    // both passes size the box the same way, so two fields of one editor
    // with different sizes still replay their layout
    sizefield(*e, length, height);
    int w = cw + e->boxwidth, h = e->boxheight;
    bool multirow = e->maxrows != 1, aroundlist = multirow && layout.vertical();
    if(aroundlist) openlist();

    const char *committed = nullptr;
    if(!guis.sizingpass && shown()) committed = drawfield(e, name, colour, initial, mode, w, h);
    placeitem(w, h);

    if(multirow && lh > 0)
    {
        int n = e->rows.length - e->boxheight / lh;
        if(n > 0)
        {
            int top = e->toprow;
            addslider(e->toprow, n, 0, colour, nullptr);
            if(e->toprow != top) e->cursorrow = e->toprow;
        }
    }
    if(aroundlist) closelist();
    return committed;
}

// ---------------------------------------------------------------------------
// Menu commands

enum { fieldcolour = 0xFFFFFF, defaultfieldlength = 12 };

static void guifield(const char *name, int *length, const char *onchange)
{
    if(!buildingwindow) return;
    ident *id = findident(name);
    const char *shown = id && id->kind == kindalias && id->body ? id->body : "";
    const char *text = buildingwindow->addfield(name, fieldcolour, *length ? *length : int(defaultfieldlength), 0,
                                                shown, editorfield);
    if(!text) return;
    // the editor goes at the end of the frame: the alias takes a copy now
    definealias(name, dupstring(text));
    if(onchange[0]) runscriptint(onchange);
}
SCRIPTCOMMAND(guifield, "sis");

static void guieditor(const char *name, int *length, int *height, int *mode)
{
    if(!buildingwindow) return;
    buildingwindow->addfield(name, fieldcolour, *length ? *length : int(defaultfieldlength), *height, nullptr,
                             *mode < 1 ? int(editorpermanent) : *mode);
}
SCRIPTCOMMAND(guieditor, "siii");
