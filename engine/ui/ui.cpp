// The parts of the user interface that the text editor and the apply dialog
// bring, doing the least until they land: no text field exists, so no editor
// ever has the keyboard, and no setting waits for a restart.
#include "engine/ui/uiinternal.h"
#include "engine/core/core.h"

void addpendingchange(const char *description, int type) {}
void droppendingchanges(int typemask) {}

// a field takes no room and never commits
const char *gui::addfield(const char *name, int colour, int length, int height, const char *initial, int mode)
{
    return nullptr;
}

void markguieditors() {}
void freeunusedguieditors() {}
bool guieditorkey(int code, bool pressed, int unicode, bool &consumed) { return false; }

// the menu commands of text fields, so menus that use them still load
static void guifield(const char *name, int *length, const char *onchange) {}
SCRIPTCOMMAND(guifield, "sis");
static void guieditor(const char *name, int *length, int *height, int *mode) {}
SCRIPTCOMMAND(guieditor, "siii");
