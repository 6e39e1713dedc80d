// User interface: 3D and 2D GUI windows, script menus, the apply dialog and
// the text editor. Until the GUI lands this holds the entries the shell and
// the key dispatcher call; with no window shown the GUI takes no input.
#pragma once

// The GUI's drawing interface, as the server browser uses it.
struct g3d_gui
{
    virtual ~g3d_gui() {}
    virtual void openlist() = 0;
    virtual void closelist() = 0;
    virtual bool columnfull() = 0;
    virtual void addtab(const char *name, int color) = 0;
};

// Offers a key or mouse-button event (buttons as -1, -3, -4, -5) to the GUI
// windows; true when one consumed it.
bool guikey(int code, bool pressed, int unicode);
// Moves the GUI cursor while 2D windows take input; false leaves the motion
// to the camera.
bool moveguicursor(int dx, int dy);
// Once a frame: the script actions queued by GUI buttons, and closing menus.
void runmenuactions();
// A setting that needs resetgl (type 1) or resetsound (type 2).
void addpendingchange(const char *description, int type);
void droppendingchanges(int typemask);

// Drawing, once a frame: the 3D and 2D windows.
void drawguis();
// the largest fraction of the screen height a 2D window may take
void setguiheightlimit(float fraction);
// (true, false) only reports whether the cursor lies over a window
bool guimousebutton(bool down, bool primary);
// the 2D cursor in screen fractions 0..1
void guicursorpos(float &x, float &y);
