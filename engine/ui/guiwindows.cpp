// The window manager: windows queued for one frame, sized and then drawn by
// their callbacks, the 2D cursor, and where mouse buttons, the wheel and keys
// go.  Screen windows win the cursor over world windows and nearer windows
// over farther ones; the farthest is drawn first.
#include "engine/ui/uiinternal.h"
#include "engine/core/core.h"
#include "engine/editor/editor.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

guimanager guis;

INTVAR(guiautotab, 6, 16, 40, bitpersistent);
INTVAR(guiclicktab, 0, 0, 1, bitpersistent);
// How many lengths of viewforward one wheel step moves a world window.
INTVAR(guipushdist, 1, 4, 64, bitpersistent);
INTVAR(guifollow, 0, 1, 1, bitpersistent);
INTVAR(gui2d, 0, 1, 1, bitpersistent);

// Falls back to the world origin while there is no camera entity, so distances can still be
// computed.
static vec3 camerapos() { return cameraent ? cameraent->pos : vec3(0, 0, 0); }

// Only queues the window; its content is built later by drawguis. The origin pointer is kept as
// well as a copy, because the wheel moves windows by writing through it between frames, so it must
// stay valid until the next drawguis empties the queues.
void placegui(g3d_callback *content, vec3 *origin, int flags)
{
    bool screen = (flags & placescreen) || ((flags & place2d) && gui2d);
    // Following changes the owner's own origin, before it is copied and measured, and applies to
    // world windows only.
    if(!screen && (flags & placefollow) && guifollow && playerent)
        origin->z = playerent->pos.z - (playerent->heightbelow - 1);
    gui &g = (screen ? guis.screenwindows : guis.worldwindows).appendnew();
    g.origin = *origin;
    g.originref = origin;
    g.content = content;
    g.onscreen = screen;
    g.camdistance = camerapos().distanceto(*origin);
}

static int nearerfirst(const gui &a, const gui &b)
{
    return a.camdistance < b.camdistance ? -1 : (a.camdistance > b.camdistance ? 1 : 0);
}

static void sizewindows(dynarray<gui> &windows)
{
    for(int i = 0; i < windows.length; i++) windows[i].content->buildgui(&windows[i], true);
}

static void drawwindows(dynarray<gui> &windows)
{
    // Runs backwards because the sort puts the nearest window at index 0, and nearer windows have
    // to be painted over farther ones.
    for(int i = windows.length - 1; i >= 0; i--) windows[i].content->buildgui(&windows[i], false);
}

static void drawpass()
{
    if(guis.screenwindows.empty() && guis.worldwindows.empty()) return;
    guibackend &b = guidraw();
    b.beginwindows();
    if(!guis.worldwindows.empty())
    {
        // World windows come first so that screen windows end up on top of them.
        b.beginworld();
        drawwindows(guis.worldwindows);
        b.endworld();
    }
    if(!guis.screenwindows.empty())
    {
        b.beginscreen();
        drawwindows(guis.screenwindows);
        b.endscreen();
    }
    b.endwindows();
}

// text input and key repeat follow whether a field has the keyboard
static void switchtextinput(int previousstate)
{
    // A field that was not built this frame gives up the keyboard, so closing its window cannot
    // leave text input on.
    if(!guis.fieldshown) guis.textinputstate = inputidle;
    bool active = guis.textinputstate != inputidle;
    // Acts only when input starts or stops, not on each frame.
    if(active == (previousstate != inputidle)) return;
    guidraw().textinput(active);
    // Edit mode wants key repeat too, so leaving a field there must not switch it off.
    setkeyrepeat(active || ineditmode);
}

void drawguis()
{
    // Points into the window queues, so it is cleared before they are emptied and refilled.
    guis.pointedwindow = nullptr;
    // The press and release flags have gathered since the last frame; a button still down adds
    // guiheld to them for this one.
    if(guis.primaryheld) guis.clickflags |= guiheld;
    layout.listframes.shrink(0);
    guis.screenwindows.shrink(0);
    guis.worldwindows.shrink(0);

    drawtexturegui();
    placemenus();
    if(gameclient) gameclient->addgameguis();

    // Sorting moves the windows in memory, so it has to be finished before the passes hand out
    // their addresses.
    guis.screenwindows.sortby<nearerfirst>();
    guis.worldwindows.sortby<nearerfirst>();

    markguieditors();
    // Remembered before the passes, as building the windows can change the state.
    int previousstate = guis.textinputstate;

    guis.fieldshown = false;
    guis.cursorcapture = false;
    // Both queues are sized in full before anything is drawn.
    guis.sizingpass = true;
    sizewindows(guis.screenwindows);
    sizewindows(guis.worldwindows);
    guis.sizingpass = false;

    drawpass();

    freeunusedguieditors();
    switchtextinput(previousstate);
    // Cleared at the end so that each click is seen by the windows of one frame only.
    guis.clickflags = 0;
}

static bool screencaptured() { return !guis.screenwindows.empty() && guis.cursorcapture; }

static bool worldpointed() { return guis.pointedwindow && !guis.pointedwindow->onscreen; }

bool guimousebutton(bool down, bool primary)
{
    if(primary)
    {
        if(down)
        {
            guis.pressx = layout.hitx;
            guis.pressy = layout.hity;
            guis.primaryheld = true;
            // Flags are added, not assigned, so a press and a release that arrive between two
            // frames both survive.
            guis.clickflags |= guipressed;
        }
        else
        {
            guis.primaryheld = false;
            guis.clickflags |= guireleased;
        }
    }
    else if(!down && guis.pointedwindow) closemenus(1);
    // Tells the caller whether the interface takes the click, judged by the windows of the last
    // drawn frame.
    return screencaptured() || worldpointed();
}

// restacking of screen windows: their owners' origins rotate, so the sort of
// the next frame brings the wanted window to the front
static void rotatescreenorigins(int k, bool tofront)
{
    dynarray<gui> &w = guis.screenwindows;
    int n = w.length;
    vec3 forward = viewforward;
    if(tofront)
    {
        // With windows A, B, C at origins a, b, c from near to far, A gets b, B gets c and C gets
        // a, which makes the farthest window the nearest.
        vec3 first = *w[0].originref;
        for(int i = 0; i < n - 1; i++) *w[i].originref = *w[i + 1].originref;
        *w[n - 1].originref = first;
        // Windows sharing one origin would not change order by rotation alone, so the new front
        // window is pulled a step towards the camera.
        if(n >= 2 && camerapos().distanceto(*w[n - 1].originref) >= camerapos().distanceto(*w[0].originref))
            *w[n - 1].originref -= forward;
    }
    else
    {
        // Window k takes the farthest origin and those behind it each move one place nearer;
        // windows in front of k stay put. For k = 0, A gets c, B gets a and C gets b.
        vec3 last = *w[n - 1].originref;
        for(int j = n - 1; j > k; j--) *w[j].originref = *w[j - 1].originref;
        *w[k].originref = last;
        if(n >= 2 && camerapos().distanceto(*w[n - 1].originref) >= camerapos().distanceto(*w[k].originref))
            *w[k].originref += forward;
    }
}

static void wheel(bool up)
{
    gui &g = *guis.pointedwindow;
    if(!g.onscreen)
    {
        vec3 push = viewforward * float(guipushdist);
        if(up) *g.originref += push;
        else *g.originref -= push;
        return;
    }
    // Wheel up sends the pointed window to the back, wheel down brings the farthest to the front.
    // The index comes from pointer arithmetic, which holds only for a window in screenwindows.
    rotatescreenorigins(int(&g - guis.screenwindows.data), !up);
}

bool guikey(int code, bool pressed, int unicode)
{
    if(code == -1)
    {
        // The button state is recorded even when no window takes the click, and the key then goes
        // on to the editors.
        guimousebutton(pressed, true);
        if(screencaptured() || worldpointed()) return true;
    }
    else if(code == -3 && guimousebutton(pressed, false)) return true;

    bool consumed = false;
    if(guieditorkey(code, pressed, unicode, consumed)) return consumed;

    if(!guis.pointedwindow || (code != -4 && code != -5)) return false;
    // The release of a wheel step is consumed as well, but only the press moves anything.
    if(pressed) wheel(code == -4);
    return true;
}

void guicursorpos(float &x, float &y)
{
    if(guis.screenwindows.empty())
    {
        x = y = 0.5f;
        return;
    }
    x = guis.cursorx;
    y = guis.cursory;
}

static float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

bool moveguicursor(int dx, int dy)
{
    if(!screencaptured()) return false;
    int w, h;
    guidraw().screensize(w, h);
    // Scaled by height over width so that equal mouse motion covers equal pixels both ways: at
    // 1600 by 900, 50 units move 0.05625 across and 0.1 down, 90 pixels each.
    if(w > 0) guis.cursorx = clamp01(guis.cursorx + float(dx) * h / (w * 500.0f));
    guis.cursory = clamp01(guis.cursory + dy / 500.0f);
    return true;
}

void setguiheightlimit(float fraction) { guis.heightlimit = fraction; }

void centreguicursor()
{
    guis.cursorx = 0.5f;
    guis.cursory = 0.5f;
}
