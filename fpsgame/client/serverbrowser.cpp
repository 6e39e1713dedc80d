// The shooter's columns of the server browser: ping, players, map, mode,
// master mode, host and description, from the attributes its servers put in
// their information replies. A server of another protocol shows only its
// host and which way its protocol differs.
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/ui/ui.h"

namespace fps
{
    // Fills the server browser one column at a time: begin opens a list and writes the title,
    // serverlistcell adds one button per server, and end closes the list. A cell goes to
    // compatiblecell or othercell, depending on whether the server's reply carries our protocol
    // number. Both return the button's hit state, from which serverlistcell reports a click.
    enum { browsercolumns = 7, titlecolour = 0xFFFF80, cellcolour = 0xFFFFDD };
    // The order is fixed by the column numbers in compatiblecell and othercell, so a title moved
    // here needs its case moved too.
    static const char *const columntitles[browsercolumns] = { "ping ", "players ", "map ", "mode ",
                                                              "master ", "host ", "description " };

    bool fpsclient::serverlistcolumnbegin(g3d_gui *gui, int column)
    {
        // False tells the caller that no list was opened, so serverlistcolumnend must not follow
        // it.
        if(column < 0 || column >= browsercolumns) return false;
        gui->openlist();
        gui->addtext(columntitles[column], titlecolour, column == 0 ? "server" : nullptr);
        gui->sharehits(true);
        return true;
    }

    void fpsclient::serverlistcolumnend(g3d_gui *gui, int column)
    {
        // Undoes the sharing turned on in serverlistcolumnbegin before its list is closed.
        gui->sharehits(false);
        gui->closelist();
    }

    static bool compatible(int ping, const dynarray<int> &attrs)
    {
        // A negative ping means no answer yet. The length is tested before the protocol number in
        // attribute 0 is read.
        return ping >= 0 && attrs.length > 0 && attrs[0] == protocolversion;
    }

    static int compatiblecell(g3d_gui *gui, int column, const char *host, const char *text, const char *map, int ping,
                              const dynarray<int> &attrs, int players)
    {
        switch(column)
        {
            case 0: return gui->formattedbutton("%d ", cellcolour, "server", ping);
            case 1:
                // The fourth attribute is the player limit, giving for example "3/16". A shorter
                // reply shows the count alone.
                if(attrs.length > 3) return gui->formattedbutton("%d/%d ", cellcolour, nullptr, players, attrs[3]);
                return gui->formattedbutton("%d ", cellcolour, nullptr, players);
            case 2: return gui->formattedbutton("%.25s ", cellcolour, nullptr, map);
            case 3:
            {
                // The number comes from the server, so it is checked for presence and range before
                // it selects a name. An unknown mode leaves the cell blank.
                bool known = attrs.length > 1 && attrs[1] >= firstgamemode && attrs[1] <= lastgamemode;
                return gui->formattedbutton("%s ", cellcolour, nullptr, known ? modename(attrs[1]) : "");
            }
            case 4:
            {
                bool known = attrs.length > 4 && attrs[4] >= 0 && attrs[4] < mastermodecount;
                return gui->formattedbutton("%s ", cellcolour, nullptr, known ? mastermodenames[attrs[4]] : "");
            }
            case 5: return gui->formattedbutton("%s ", cellcolour, nullptr, host);
            default: return gui->formattedbutton("%.25s", cellcolour, nullptr, text);
        }
    }

    static int othercell(g3d_gui *gui, int column, const char *host, const char *text, int ping,
                         const dynarray<int> &attrs)
    {
        // Host and last column carry the information here; the others get a blank button, so that
        // the rows stay aligned and can still be clicked.
        if(column == 5) return gui->formattedbutton("%s ", cellcolour, nullptr, host);
        if(column < 6) return gui->addbutton(" ", cellcolour, column == 0 ? "server" : nullptr);
        // still waiting: the browser's own text
        if(ping < 0) return gui->addbutton(text, cellcolour, nullptr);
        // An answer without attributes is "unknown". Otherwise a lower number than ours is
        // "older", and what remains is "newer", since an equal one went to compatiblecell.
        const char *way = attrs.empty() ? "unknown" : attrs[0] < protocolversion ? "older" : "newer";
        return gui->formattedbutton("[%s protocol] ", cellcolour, nullptr, way);
    }

    bool fpsclient::serverlistcell(g3d_gui *gui, int column, const char *host, const char *text, const char *map,
                                   int ping, const dynarray<int> &attrs, int players)
    {
        if(column < 0 || column >= browsercolumns) return false;
        int hit = compatible(ping, attrs) ? compatiblecell(gui, column, host, text, map, ping, attrs, players)
                                          : othercell(gui, column, host, text, ping, attrs);
        // Only the release of the button counts as choosing the server; hovering or pressing alone
        // gives false.
        return (hit & guireleased) != 0;
    }
}
