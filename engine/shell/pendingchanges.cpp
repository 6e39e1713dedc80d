// The setting changes that only take effect after a restart of the graphics
// or the sound, each listed once until a restart takes it off or the list is
// cleared; the apply dialog above follows the list through
// pendingchangeschanged.
#include <string.h>
#include "engine/shell/shell.h"
#include "engine/core/core.h"

static dynarray<settingchange> changedsettings;

eventlist<void()> pendingchangeschanged;

INTVAR(applydialog, 0, 1, 1, bitpersistent);

const dynarray<settingchange> &pendingchanges() { return changedsettings; }

void addpendingchange(const char *description, int type)
{
    if(!applydialog) return;
    for(const settingchange &c : changedsettings) if(!strcmp(c.description, description)) return;
    changedsettings.append(settingchange{ type, description });
    pendingchangeschanged.tell();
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
    pendingchangeschanged.tell();
}

void clearpendingchanges()
{
    changedsettings.shrink(0);
    pendingchangeschanged.tell();
}
