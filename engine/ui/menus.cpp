// Script menus: menus defined by name with a script, the stack of open menus
// of which the top one is shown, and the queue of actions that the menus'
// widgets fill while a window is built and the main loop runs afterwards.  No
// script action ever runs in the middle of a window's passes.
#include "engine/ui/uiinternal.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

// The bottom of the stack comes first, so last() is the menu on show. newgui updates an existing
// menu in place, so these pointers survive a redefinition.
dynarray<menu *> openmenus;
vec3 menuanchor;
int menuopentime = 0, menuselectedtab = 1;
g3d_gui *buildingwindow = nullptr;
dynarray<char *> pendingactions;
bool closerequest = false, actioncloses = true;

INTVAR(menudistance, 16, 40, 256, bitpersistent);
INTVAR(menuautoclose, 32, 120, 4096, bitpersistent);

static hashmap<const char *, menu> &menutable()
{
    // The keys are pointers, so the text behind each one must live as long as its entry; newgui
    // supplies a copy that doubles as the menu's name.
    static hashmap<const char *, menu> table(1024);
    return table;
}

menu *findmenu(const char *name) { return menutable().lookup(name); }

void menu::buildgui(g3d_gui *window, bool sizingpass)
{
    // Kept and put back at the end, so that a build started inside another hands the widgets back
    // to the outer window.
    g3d_gui *outer = buildingwindow;
    buildingwindow = window;
    window->beginwindow(menuopentime, 0.03f, &menuselectedtab, true);
    window->addtab(caption ? caption : name, 0xFFDD88);
    // a script that redefines its own menu leaves the text it runs from alive
    building++;
    runscriptint(script);
    // building counts nested builds. Only when the outermost one ends is no script text still
    // being read, so the retired copies can go.
    if(--building == 0)
    {
        for(char *s : retired) delete[] s;
        retired.shrink(0);
    }
    window->endwindow();
    buildingwindow = outer;
}

static void newgui(const char *name, const char *script, const char *caption)
{
    menu *m = findmenu(name);
    if(!m)
    {
        char *key = dupstring(name);
        m = menutable().lookup(key, true);
        m->name = key;
    }
    if(m->building) m->retired.append(m->script);
    else delete[] m->script;
    m->script = dupstring(script);
    delete[] m->caption;
    m->caption = caption[0] ? dupstring(caption) : nullptr;
}
SCRIPTCOMMAND(newgui, "sss");

void menuorigin(vec3 &out)
{
    if(!cameraent)
    {
        out = vec3(0, 0, 0);
        return;
    }
    // Only yaw counts, so looking up or down does not move the menu. The result is then lowered,
    // by 13 for a heightbelow of 14.
    vec3 dir;
    yawpitchdir(cameraent->yaw, 0, 1, 0, dir);
    out = dir * float(menudistance) + cameraent->pos;
    if(playerent) out.z -= playerent->heightbelow - 1;
}

static void menureopened()
{
    menuselectedtab = 1;
    menuopentime = realclock;
}

void pushmenu(menu *m, int index)
{
    if(openmenus.empty())
    {
        menuorigin(menuanchor);
        centreguicursor();
    }
    // An index inside the stack slips the menu in below the top, so the menu on show stays and
    // nothing restarts: with two open, index 1 puts it between them. Other values, -1 included,
    // put it on top.
    if(index < 0 || index >= openmenus.length)
    {
        openmenus.append(m);
        menureopened();
        return;
    }
    openmenus.insertat(index, m);
}

void showgui(const char *name)
{
    menu *m = findmenu(name);
    if(!m) return;
    // A menu that is already open is uncovered, not pushed twice: with a, b and c open, showing b
    // pops c.
    int i = openmenus.find(m);
    if(i < 0)
    {
        pushmenu(m, -1);
        return;
    }
    while(openmenus.length > i + 1) openmenus.pop()->popped();
    menureopened();
}
SCRIPTCOMMANDN("showgui", showgui, "s");

int closemenus(int count)
{
    // Zero or less, or more than are open, closes them all.
    if(count <= 0 || count > openmenus.length) count = openmenus.length;
    for(int i = 0; i < count; i++) openmenus.pop()->popped();
    if(!openmenus.empty()) menureopened();
    return count;
}

static void cleargui(int *count) { returnint(closemenus(*count)); }
SCRIPTCOMMAND(cleargui, "i");

void placemenus()
{
    if(openmenus.empty()) return;
    vec3 cam = cameraent ? cameraent->pos : vec3(0, 0, 0);
    if(!gui2d && cam.distanceto(menuanchor) > menuautoclose)
    {
        closemenus(0);
        return;
    }
    placegui(openmenus.last(), &menuanchor, place2d | placefollow);
}

void queueaction(const char *script) { pendingactions.append(dupstring(script)); }

void queuevarchange(const char *name, int value, const char *onchange)
{
    ident *id = findident(name);
    if(!id) return;
    fixedstring statement;
    if(id->isvariable()) formatfixed(statement, "%s %d", name, value);
    else if(id->kind == kindalias) formatfixed(statement, "%s = %d", name, value);
    else return;
    // The change is queued ahead of onchange, so that script already sees the new value.
    queueaction(statement);
    if(onchange && onchange[0]) queueaction(onchange);
}

int identintvalue(const char *name)
{
    ident *id = findident(name);
    if(!id) return 0;
    switch(id->kind)
    {
        case kindint: return *id->intstorage;
        case kindfloat: return int(*id->floatstorage);
        case kindstring: return *id->stringstorage ? atoi(*id->stringstorage) : 0;
        case kindalias: return id->body ? atoi(id->body) : 0;
        default: return 0;
    }
}

void runmenuactions()
{
    // Compared after the actions: if they changed how many menus are open, as a showgui of a
    // submenu does, the close request is dropped and the new stack stays.
    int open = openmenus.length;
    // actions may queue more; they run in this call too
    for(int i = 0; i < pendingactions.length; i++) runscriptint(pendingactions[i]);
    for(char *a : pendingactions) delete[] a;
    pendingactions.shrink(0);
    if(closerequest && openmenus.length == open) closemenus(0);
    closerequest = false;
}
