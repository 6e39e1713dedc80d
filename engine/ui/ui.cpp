#include "engine/ui/ui.h"

// no window exists yet, so nothing takes input and nothing is queued
bool guikey(int code, bool pressed, int unicode) { return false; }
bool moveguicursor(int dx, int dy) { return false; }
void runmenuactions() {}
void addpendingchange(const char *description, int type) {}
void droppendingchanges(int typemask) {}
