// The key map and its bindings. Every key and mouse button event enters here
// through dispatchkey; the key map itself is built by "data/keymap.cfg".
#pragma once
#include <stdio.h>

enum { bindnormal = 0, bindspectator = 1, bindedit = 2, bindkinds = 3 };

struct keybinding
{
    int keycode;         // SDL key code, or -n for mouse button n
    char *keyname;       // owned
    char *bound[bindkinds]; // owned, never null
    bool held;           // the last event that ran an action of this key was a press
};

// Called by the event loop for every key and mouse-button event; mouse
// buttons come as -button with unicode 0.
void dispatchkey(int code, bool pressed, int unicode);

// Queues a copy of the script for the release of the key whose action is
// running; answers that key's name, or null when no key action runs.
const char *queuekeyrelease(const char *script);

// First key of that name (case-insensitive), or null.
keybinding *findkey(const char *name);

// The binding lines of the saved configuration, in key-map order.
void savebinds(FILE *f);

// At exit: frees every key's name and actions and empties the map.
void releasekeymap();
