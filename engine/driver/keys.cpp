// The key map, the three bindings of every key and the dispatch of key and
// mouse-button events to the GUI, the command line or the bindings.
#include "engine/driver/keys.h"
#include "engine/driver/cmdline.h"
#include "engine/core/core.h"
#include "engine/shell/gamemodule.h"
#include "engine/ui/ui.h"
#include "engine/physics/physics.h"
#include "engine/editor/editor.h"
#include "util/text.h"
#include <SDL.h>
#include <string.h>
#include <strings.h>
#include <stdlib.h>

namespace
{
    // Each key lives in its own record so that pointers to it (pending
    // releases, the running key, findkey) survive the map growing while an
    // action runs.
    dynarray<keybinding *> keys;

    struct pendingrelease
    {
        keybinding *key;
        char *script; // owned
    };
    dynarray<pendingrelease> pending;

    keybinding *runningkey = nullptr;
    char *runningaction = nullptr;

    keybinding *findkeycode(int code)
    {
        for(int i = 0; i < keys.length; i++) if(keys[i]->keycode == code) return keys[i];
        return nullptr;
    }

    const char *const bindcommands[bindkinds] = { "bind", "specbind", "editbind" };

    void runkeyaction(keybinding *k, bool pressed)
    {
        // a new press forgets what the last one queued; a release runs it
        for(int i = 0; i < pending.length;)
        {
            if(pending[i].key != k) { i++; continue; }
            char *script = pending[i].script;
            pending.removeat(i);
            if(!pressed) runscriptint(script);
            delete[] script;
        }
        if(pressed)
        {
            bool spectator = gameclient && gameclient->localplayerlifestate() == lifespectator;
            int kind = ineditmode ? bindedit : (spectator ? bindspectator : bindnormal);
            if(!k->bound[kind][0]) kind = bindnormal;
            char *action = k->bound[kind];
            keybinding *outerkey = runningkey;
            char *outeraction = runningaction;
            runningkey = k;
            runningaction = action;
            runscriptint(action);
            runningkey = outerkey;
            runningaction = outeraction;
            // the action rebound its own key: its old text was kept for us
            if(k->bound[kind] != action && action != outeraction) delete[] action;
        }
        k->held = pressed;
    }

    void setbinding(const char *keyname, const char *action, int kind)
    {
        if(overridemode)
        {
            consoleprint(lineerror, "cannot override %s \"%s\"", bindcommands[kind], keyname);
            return;
        }
        keybinding *k = findkey(keyname);
        if(!k)
        {
            consoleprint(lineerror, "unknown key \"%s\"", keyname);
            return;
        }
        // the running action is still being read: runkeyaction frees it afterwards
        if(k->bound[kind] != runningaction) delete[] k->bound[kind];
        k->bound[kind] = dupstring(action);
    }

    void getbinding(const char *keyname, int kind)
    {
        keybinding *k = findkey(keyname);
        result(k ? k->bound[kind] : "");
    }

    void keymap(const char *code, const char *name)
    {
        if(overridemode)
        {
            consoleprint(lineerror, "cannot override keymap %s", code);
            return;
        }
        keybinding *k = new keybinding;
        k->keycode = atoi(code);
        k->keyname = dupstring(name);
        for(int i = 0; i < bindkinds; i++) k->bound[i] = dupstring("");
        k->held = false;
        keys.append(k);
    }
    SCRIPTCOMMAND(keymap, "ss");

    void bind(const char *key, const char *action) { setbinding(key, action, bindnormal); }
    void specbind(const char *key, const char *action) { setbinding(key, action, bindspectator); }
    void editbind(const char *key, const char *action) { setbinding(key, action, bindedit); }
    SCRIPTCOMMAND(bind, "ss");
    SCRIPTCOMMAND(specbind, "ss");
    SCRIPTCOMMAND(editbind, "ss");

    void getbind(const char *key) { getbinding(key, bindnormal); }
    void getspecbind(const char *key) { getbinding(key, bindspectator); }
    void geteditbind(const char *key) { getbinding(key, bindedit); }
    SCRIPTCOMMAND(getbind, "s");
    SCRIPTCOMMAND(getspecbind, "s");
    SCRIPTCOMMAND(geteditbind, "s");

    void onrelease(const char *script) { queuekeyrelease(script); }
    SCRIPTCOMMAND(onrelease, "s");

    // Test hook: queues a key event in SDL's own queue, so that it takes the
    // whole way through the event loop like a real key.
    void pushkeyevent(int *code, int *pressed, int *unicode)
    {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        if(*code < 0)
        {
            e.type = *pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = Uint8(-*code);
            e.button.state = *pressed ? SDL_PRESSED : SDL_RELEASED;
        }
        else
        {
            e.type = *pressed ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = *pressed ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = SDLKey(*code);
            e.key.keysym.unicode = Uint16(*unicode);
        }
        SDL_PushEvent(&e);
    }
    SCRIPTCOMMAND(pushkeyevent, "iii");

    // Test hook: queues a relative mouse motion the same way, for the GUI
    // cursor and the mouse look.
    void pushmotionevent(int *dx, int *dy)
    {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = Sint16(*dx);
        e.motion.yrel = Sint16(*dy);
        SDL_PushEvent(&e);
    }
    SCRIPTCOMMAND(pushmotionevent, "ii");
}

keybinding *findkey(const char *name)
{
    for(int i = 0; i < keys.length; i++) if(!strcasecmp(keys[i]->keyname, name)) return keys[i];
    return nullptr;
}

[[maybe_unused]] static bool keyreleasehookset = (keyreleasehook = queuekeyrelease, true);

const char *queuekeyrelease(const char *script)
{
    if(!runningkey) return nullptr;
    pendingrelease &p = pending.appendnew();
    p.key = runningkey;
    p.script = dupstring(script);
    return runningkey->keyname;
}

void dispatchkey(int code, bool pressed, int unicode)
{
    keybinding *k = findkeycode(code);
    // a key whose press ran an action also gets its release, whatever opened since
    if(k && k->held)
    {
        runkeyaction(k, pressed);
        return;
    }
    if(guikey(code, pressed, unicode)) return;
    if(commandlineopen())
    {
        editcommandline(code, pressed, unicode);
        return;
    }
    if(k) runkeyaction(k, pressed);
}

void savebinds(FILE *f)
{
    for(int i = 0; i < keys.length; i++)
    {
        keybinding &k = *keys[i];
        for(int kind = 0; kind < bindkinds; kind++)
            if(k.bound[kind][0]) fprintf(f, "%s \"%s\" [%s]\n", bindcommands[kind], k.keyname, k.bound[kind]);
    }
}

void releasekeymap()
{
    for(int i = 0; i < pending.length; i++) delete[] pending[i].script;
    pending.shrink(0);
    for(int i = 0; i < keys.length; i++)
    {
        keybinding *k = keys[i];
        delete[] k->keyname;
        // quit from a key action lands here while its text is still being read
        for(int kind = 0; kind < bindkinds; kind++) if(k->bound[kind] != runningaction) delete[] k->bound[kind];
        if(k != runningkey) delete k;
    }
    keys.shrink(0);
}
