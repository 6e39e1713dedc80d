// The apply dialog: the shell's list of settings that only take effect after
// resetgl or resetsound, in a menu of its own at the bottom of the menu stack,
// which offers to restart what they need.  The dialog is on the stack exactly
// while something is listed; closing it forgets the list.
#include "engine/ui/uiinternal.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

enum { dialogtextcolour = 0xDDFFDD, dialogbuttoncolour = 0xFFFFFF };

struct applymenu : menu
{
    void buildgui(g3d_gui *window, bool sizingpass) override;
    void popped() override { clearpendingchanges(); }
};

static applymenu applychangesmenu;

void applymenu::buildgui(g3d_gui *window, bool sizingpass)
{
    if(openmenus.empty()) return;
    window->beginwindow(menuopentime, 0.03f, nullptr, true);
    window->addtext("the following settings have changed:", dialogtextcolour, "info");
    const dynarray<settingchange> &changedsettings = pendingchanges();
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

// a change listed brings the dialog in at the bottom, the last one dropped takes it away
static void followpendingchanges()
{
    int at = openmenus.find(&applychangesmenu);
    if(pendingchanges().length)
    {
        if(at < 0) pushmenu(&applychangesmenu, 0);
        return;
    }
    if(at < 0) return;
    openmenus.removeat(at);
    applychangesmenu.popped();
}
[[maybe_unused]] static bool dialogfollowsset = (pendingchangeschanged.add(followpendingchanges), true);
