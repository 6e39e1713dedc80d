// User interface: windows in the world and on the screen, rebuilt every frame
// by their owners' callbacks, the script menus on top of them, the apply
// dialog and the text editor.  Every client queues its windows with placegui
// while drawguis asks for them; nothing of a window survives the frame.
#pragma once
#include "util/geom.h"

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

// The window a callback describes its content to.  Sizes are in font pixels:
// a line is the font's line height, a cell its default character width.
struct g3d_gui
{
    virtual ~g3d_gui() {}
    // opentime is a realclock value (the window zooms open for 300 ms); the
    // selected-tab number may be null for a window without tabs
    virtual void beginwindow(int opentime, float scale, int *selectedtab, bool takesinput) = 0;
    virtual void endwindow() = 0;
    virtual int addtext(const char *text, int colour, const char *icon) = 0;
    virtual int addbutton(const char *text, int colour, const char *icon) = 0;
    // levels > 0: the size of the list that many levels out
    virtual void fillbox(int colour, int widthlevels, int heightlevels) = 0;
    virtual void openlist() {}
    virtual void closelist() {}
    virtual void setautotab(bool allowed) = 0;
    // the current tab's column holds guiautotab lines
    virtual bool columnfull() { return false; }
    // colour 0 keeps the current tab colour
    virtual void addtab(const char *name, int colour) = 0;
    virtual int addtitle(const char *text, int colour, const char *icon) = 0;
    virtual int addimage(gltexture *picture, float size, bool overlaid) = 0;
    virtual int addslotpreview(gltexture *picture, float size, int rotation, int xoffset, int yoffset, gltexture *glow,
                               const vec3 &glowcolour) = 0;
    // writes a dragged value back
    virtual void addslider(int &value, int minvalue, int maxvalue, int colour, const char *label) = 0;
    virtual void addseparator() = 0;
    virtual void addmeter(float fraction) = 0;
    virtual void minacross(int cells) = 0;
    virtual void gap(int cells) = 0;
    // the committed text or null; it belongs to the editor, so copy it at once
    virtual const char *addfield(const char *name, int colour, int length, int height, const char *initial, int mode) = 0;
    virtual void sharehits(bool on) = 0;

    // printf into 260 characters, then addtext / addbutton
    int formattedtext(const char *format, int colour, const char *icon, ...) __attribute__((format(printf, 2, 5)));
    int formattedbutton(const char *format, int colour, const char *icon, ...) __attribute__((format(printf, 2, 5)));
};

// The texture coordinates of the corners (0,0), (1,0), (1,1), (0,1) of a slot's
// picture of w x h pixels turned by the slot's rotation 0..5 and shifted by its
// offsets; divx and divy stretch a picture that is not square.
void slotpicturecoords(int rotation, int xoffset, int yoffset, float w, float h, float divx, float divy, float tc[8]);

// A window's content: buildgui runs twice a frame, sizing first, and must
// call beginwindow, add the same items in the same order, then endwindow.
struct g3d_callback
{
    virtual ~g3d_callback() {}
    virtual void buildgui(g3d_gui *window, bool sizingpass) = 0;
};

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

