#include "engine/ui/ui.h"

// no window exists yet, so nothing takes input and nothing is queued
bool guikey(int code, bool pressed, int unicode) { return false; }
bool moveguicursor(int dx, int dy) { return false; }
void runmenuactions() {}
void addpendingchange(const char *description, int type) {}
void droppendingchanges(int typemask) {}

// no window to draw, none under the cursor
void drawguis() {}
void setguiheightlimit(float fraction) {}
bool guimousebutton(bool down, bool primary) { return false; }
void guicursorpos(float &x, float &y)
{
    x = 0.5f;
    y = 0.5f;
}
