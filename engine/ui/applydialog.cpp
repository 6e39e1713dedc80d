// The apply dialog: settings that only take effect after resetgl or
// resetsound are listed in a menu of its own at the bottom of the menu
// stack, which offers to restart what they need.  The dialog is on the stack
// exactly while something is listed; closing it forgets the list.
#include "engine/ui/uiinternal.h"
#include "engine/core/core.h"

enum { changegraphics = 1, changesound = 2 };
enum { dialogtextcolour = 0xDDFFDD, dialogbuttoncolour = 0xFFFFFF };

struct settingchange
{
    int type;                // changegraphics and/or changesound
    const char *description; // a literal of the caller, not copied
};

static dynarray<settingchange> changedsettings;

INTVAR(applydialog, 0, 1, 1, bitpersistent);

struct applymenu : menu
{
    void buildgui(g3d_gui *window, bool sizingpass) override;
    void popped() override { changedsettings.shrink(0); }
};

static applymenu applychangesmenu;

void applymenu::buildgui(g3d_gui *window, bool sizingpass)
{
    if(openmenus.empty()) return;
    window->beginwindow(menuopentime, 0.03f, nullptr, true);
    window->addtext("the following settings have changed:", dialogtextcolour, "info");
    for(const settingchange &c : changedsettings) window->addtext(c.description, dialogtextcolour, "info");
    window->addseparator();
    window->addtext("apply changes now?", dialogtextcolour, "info");
    if(window->addbutton("yes", dialogbuttoncolour, "action") & guireleased)
    {
        int types = 0;
        for(const settingchange &c : changedsettings) types |= c.type;
        // graphics first; each restart takes its entries off the list
        if(types & changegraphics) queueaction("resetgl");
        if(types & changesound) queueaction("resetsound");
        closerequest = true;
    }
    if(window->addbutton("no", dialogbuttoncolour, "action") & guireleased) closerequest = true;
    window->endwindow();
}

static bool dialogopen() { return openmenus.find(&applychangesmenu) >= 0; }

void addpendingchange(const char *description, int type)
{
    if(!applydialog) return;
    for(const settingchange &c : changedsettings) if(!strcmp(c.description, description)) return;
    changedsettings.append(settingchange{ type, description });
    if(!dialogopen()) pushmenu(&applychangesmenu, 0);
}

void droppendingchanges(int typemask)
{
    int kept = 0;
    for(int i = 0; i < changedsettings.length; i++)
    {
        settingchange c = changedsettings[i];
        c.type &= ~typemask;
        if(c.type) changedsettings[kept++] = c;
    }
    changedsettings.shrink(kept);
    int at = openmenus.find(&applychangesmenu);
    if(kept || at < 0) return;
    openmenus.removeat(at);
    applychangesmenu.popped();
}
