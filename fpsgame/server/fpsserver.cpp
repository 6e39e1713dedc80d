// The shooter server's options and the igameserver answers that only name
// things.
#include <stdlib.h>
#include <string.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"

namespace fps
{
    // Suicide is recognised by both references naming the same record, so it costs a point in
    // every mode. Team names count only in team modes: two players on "good" give -1 there but 1
    // elsewhere.
    int defaultfragscore(const fpsserver &server, const servclient &victim, const servclient &killer)
    {
        if(&victim == &killer) return -1;
        if(isteammode(server.currentmode) && !strcmp(victim.teamname, killer.teamname)) return -1;
        return 1;
    }

    int servmode::fragscore(servclient &victim, servclient &killer) { return defaultfragscore(server, victim, killer); }

    // The value follows the letter directly, so "-nArena" sets the description to "Arena". False
    // means the option was not taken here.
    bool fpsserver::handleoption(char *option)
    {
        if(option[0] != '-') return false;
        char *value = option + 2;
        switch(option[1])
        {
            // A nonzero value leaves bits 0 and 1 set and clears bit 12 of the default mask; "-o0"
            // or a bare "-o" changes nothing.
            case 'o':
                // open and veto only, and every claim waits for approval
                if(atoi(value)) allowedmastermodes = 3;
                return true;
            case 'p':
                // The copy has to come first, since value points into the very argument that is
                // wiped next.
                copyfixed(adminpassword, value);
                // the password must not stay readable in the process list
                memset(value, 0, strlen(value));
                return true;
            case 'n': copyfixed(description, value); return true;
            default: return false;
        }
    }

    void fpsserver::startup()
    {
        servermapname[0] = 0;
        serveritems.shrink(0);
    }

    void fpsserver::localclientjoined(int n)
    {
        servclient *ci = (servclient *)getclientdata(n);
        if(!ci) return;
        ci->clientnumber = n;
        ci->islocal = true;
        // The list only borrows the record, which freeclientdata deletes.
        clients.append(ci);
    }

    void fpsserver::localclientleft(int n)
    {
        servclient *ci = (servclient *)getclientdata(n);
        if(!ci) return;
        // The mode hears of the departure while the record is still listed.
        if(activemode) activemode->playerleft(*ci, true);
        clients.removeall(ci);
    }

    bool fpsserver::listingcompatible(const char *host, const char *desc, const char *map, int ping,
                                      const dynarray<int> &attrs, int players) const
    {
        // The length test comes first so that an empty attribute list is never indexed.
        return attrs.length > 0 && attrs[0] == protocolversion;
    }

    // a master on this machine unless -m names another
    const char *fpsserver::defaultmasterserver() const { return "localhost/masterserver/"; }

    void fpsserver::broadcasttext(const char *text) { sendformatted(-1, channelmessages, "ris", msgservertext, text); }

    // Searches the joined clients only, so a record not yet appended to the list gives null.
    servclient *fpsserver::clientrecord(int n) const
    {
        for(servclient *ci : clients) if(ci->clientnumber == n) return ci;
        return nullptr;
    }
}
