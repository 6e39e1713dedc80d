// User interface: windows in the world and on the screen, rebuilt every frame
// by their owners' callbacks, the script menus on top of them, the apply
// dialog, the text editor and the editor's texture browser.  Every client queues its windows with placegui
// while drawguis asks for them; nothing of a window survives the frame.
#pragma once
#include "util/geom.h"
#include "engine/shell/shell.h"

struct gltexture;

// Hit flags of buttons, titles, pictures and slot previews: 0 when the item is
// not under the cursor (or lies on a tab that is not shown), else guihover
// plus the frame's button events.
enum
{
    guipressed = 1,  // the primary button went down this frame
    guireleased = 2, // it went up this frame: a click
    guiheld = 4,     // it is held down
    guihover = 8,    // the item is under the cursor
    guidragged = 16  // held, and moved more than 2 units from where it went down
};

// placegui flags
enum { place2d = 1, placefollow = 2, placescreen = 4 };

// ---------------------------------------------------------------------------
// Windows (placement, the passes, the cursor and input)

// Queues a window for this frame; the origin must live until drawguis has
// returned, and the GUI may move it (wheel, follow, restacking).
void placegui(g3d_callback *content, vec3 *origin, int flags);
// Once a frame before the HUD: asks every client for its windows and draws them.
void drawguis();
// Offers a key or mouse-button event (buttons as -1 .. -5) to the windows and
// fields; true when consumed.
bool guikey(int code, bool pressed, int unicode);
// A mouse button for the windows; (true, false) only asks whether the cursor is
// on the GUI and changes nothing.
bool guimousebutton(bool down, bool primary);
// Moves the 2D cursor while a screen window takes input; false leaves the
// motion to the camera.
bool moveguicursor(int dx, int dy);
// the 2D cursor in screen fractions, (0.5, 0.5) without screen windows
void guicursorpos(float &x, float &y);
void centreguicursor();
// the largest fraction of the screen height a 2D window may take
void setguiheightlimit(float fraction);

// ---------------------------------------------------------------------------
// Script menus

// opens a menu by name (or returns to it when it is on the stack)
void showgui(const char *name);
// pops count menus from the top, all for 0 or more than are open; the number popped
int closemenus(int count);
// the point menudistance ahead of the camera at the player's feet, where menus
// and other windows stand
void menuorigin(vec3 &out);
// windows beyond this distance from where they were opened close
extern int menuautoclose;
// Once a frame from the main loop: the actions that menu widgets queued.
void runmenuactions();

