// Edit mode and the cube selection: the editor's settings and their hooks,
// the switch into and out of edit mode, and the commands that cancel, turn,
// push and extend the selection.  The cursor that spans and moves it each
// frame is cursor.cpp's.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/core/core.h"

static_assert(sizeof(selection) == 13 * sizeof(int), "a selection is 13 ints");
static_assert(sizeof(boxheader) == 8 * sizeof(int), "a box header is the last 8 ints of a selection");

selection cursel, prevsel;
bool selactive = false, hmapselactive = false;
int editgrid = 8, curface = 0, hmapfacing = 0;
ivec3 curcube, curcorner, dragcube, dragcorner;
vec3 movedest, movehandle;

const int rowaxis[3] = {1, 2, 0}, colaxis[3] = {2, 0, 1};

INTVARF(dragging, 0, 0, 1, 0);
INTVARF(moving, 0, 0, 1, 0);
INTVARF(gridpower, 0, 3, 12, 0);
INTVAR(passthroughsel, 0, 0, 1, 0);
INTVAR(editing, 1, 0, 0, 0); // read-only: only the switch below sets it
INTVAR(selectcorners, 0, 0, 1, 0);
INTVARF(hmapedit, 0, 0, 1, 0);
INTVAR(gridlookup, 0, 0, 1, 0);
INTVAR(passthroughcube, 0, 1, 1, 0);
INTVAR(undomegs, 0, 5, 100, bitpersistent);
INTVAR(brushx, 0, 32, 64, 0);
INTVAR(brushy, 0, 32, 64, 0);
INTVAR(bypassheightmapcheck, 0, 0, 1, bitpersistent);
INTVAR(invalidcubeguard, 0, 1, 1, 0);
INTVAR(selectionsurf, 0, 0, 1, 0);
INTVAR(allfaces, 0, 0, 1, 0);
INTVAR(thumbtime, 0, 50, 1000, 0);
INTVAR(texgui2d, 0, 1, 1, bitpersistent);

void var_dragging()
{
    // before the first cursor update there is no cell to start from
    if(!dragging || curcorner.x < 0) return;
    dragcube = curcube;
    dragcorner = curcorner;
    cursel.boxgrid = editgrid;
    cursel.boxfacing = curface;
}

void var_moving()
{
    if(!moving) return;
    moving = pointinselection(cursel, vec3(curcube + ivec3(1, 1, 1))) ? 1 : 0;
    // the cursor grabs the box on its next frame
    if(moving) selactive = false;
}

void var_gridpower()
{
    if(dragging) return;
    editgrid = 1 << gridpower;
    // no cell as large as the world: the selection must fit beside the cursor
    if(editgrid >= worldspan) editgrid = worldspan / 2;
    cancelsel();
}

void var_hmapedit() { hmapfacing = cursel.boxfacing; }

void invalidateprevsel() { prevsel.boxfacing = -1; }

// the variables the switch and the cancel reset, stored without their hooks
static void dropselectionstate()
{
    selactive = false;
    passthroughsel = hmapedit = dragging = moving = 0;
    invalidateprevsel();
}

void cubecancel() { dropselectionstate(); }

void cancelsel()
{
    cubecancel();
    entcancel();
}

// ---------------------------------------------------------------------------
// Edit mode

void switcheditmode(bool force)
{
    dynent *p = playerent;
    if(p && p->lifestate != lifealive && p->lifestate != lifedead && p->lifestate != lifeediting) return;
    if(ineditmode)
    {
        ineditmode = false;
        if(p)
        {
            p->lifestate = p->preeditstate;
            p->pos.z -= p->heightbelow;
            findspawnspot(p, false);
        }
    }
    else
    {
        // the module is asked even when forced: it may never allow editing
        if(!gameclientcom || !gameclientcom->edittoggleallowed()) return;
        ineditmode = true;
        if(gameclient) gameclient->prepareedit();
        if(p)
        {
            p->preeditstate = p->lifestate;
            p->lifestate = lifeediting;
        }
    }
    dropselectionstate();
    entcancel();
    setkeyrepeat(ineditmode);
    entediting = editing = ineditmode ? 1 : 0;
    if(identknown("fullbright") && getintvar("fullbright")) resetlighting();
    if(!force && gameclientcom) gameclientcom->editmodechanged(ineditmode);
}

struct cmd_edittoggle : ident
{
    cmd_edittoggle() : ident(kindcommand, "edittoggle", run, "") { registerident("edittoggle", this); }
    static void run() { switcheditmode(false); }
};
static cmd_edittoggle edittogglecommand;

// ---------------------------------------------------------------------------
// Selection commands

void reorient()
{
    int d = curface >> 1;
    cursel.subx = cursel.suby = 0;
    cursel.subxsize = 2 * cursel.boxextent[rowaxis[d]];
    cursel.subysize = 2 * cursel.boxextent[colaxis[d]];
    cursel.boxfacing = curface;
}
SCRIPTCOMMAND(reorient, "");

static void cubecancelcmd() { cubecancel(); }
SCRIPTCOMMANDN("cubecancel", cubecancelcmd, "");
static void cancelselcmd() { cancelsel(); }
SCRIPTCOMMANDN("cancelsel", cancelselcmd, "");
static void entcancelcmd() { entcancel(); }
SCRIPTCOMMANDN("entcancel", entcancelcmd, "");

static void pastehilite()
{
    ivec3 extent;
    if(!localclipextent(extent)) return;
    cursel.boxextent = extent;
    reorient();
    selactive = true;
}
SCRIPTCOMMAND(pastehilite, "");

// into the surface behind the cursor face: toward -x for a +x face
static void pushsel(int *n)
{
    if(editguard(moving != 0)) return;
    int d = curface >> 1, s = curface & 1 ? -1 : 1, delta = s * *n * cursel.boxgrid;
    cursel.boxorigin[d] += delta;
    if(selectionsurf == 1 && playerent) playerent->pos[d] += float(delta);
}
SCRIPTCOMMAND(pushsel, "i");

static void selextend()
{
    // before the first cursor update the box has no grid yet
    if(editguard(true) || cursel.boxgrid <= 0) return;
    for(int k = 0; k < 3; k++)
    {
        int &o = cursel.boxorigin[k], &e = cursel.boxextent[k], g = cursel.boxgrid;
        if(curcube[k] < o)
        {
            e += (o - curcube[k]) / g;
            o = curcube[k];
        }
        else if(curcube[k] >= o + g * e) e = (curcube[k] - o) / g + 1;
    }
}
SCRIPTCOMMAND(selextend, "");

struct cmd_havesel : ident
{
    cmd_havesel() : ident(kindcommand, "havesel", run, "") { registerident("havesel", this); }
    static void run() { returnint(selactive ? selcubecount : 0); }
};
static cmd_havesel haveselcommand;
