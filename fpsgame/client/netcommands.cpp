// The client's network commands and the lookup that turns a command's text
// into a client number.
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"

namespace fps
{
    // Handlers for the client's console commands. Each one takes the client object as its first
    // argument, its numbers by pointer and its words as text, then either answers on the spot
    // through the console or a command result, or sends a message to the server. Commands that
    // name a player pass the text through one lookup, whose -1 means nobody and has to stop the
    // command. Several do nothing without a remote server, and some demo commands need privilege
    // level 2.
    enum { maxname = 15, maxteam = 4 };

    // A text that is wholly a number counts as a client number and never as a name: "12" gives 12
    // if it is the local player's own or below the length of remoteplayers, otherwise -1, even if
    // somebody is called "12". Other texts are compared with the names.
    int clientcom::clientnumfromtext(const char *text) const
    {
        char *end = nullptr;
        long n = strtol(text, &end, 10);
        // The test of text[0] is needed because strtol also stops at the terminator of an empty
        // text, which would then pass for client 0. "3x" stops at the x and goes on to the names.
        if(text[0] && end && !*end)
        {
            if(n == cl.localplayer->clientnumber || (n >= 0 && n < cl.remoteplayers.length)) return (int)n;
            return -1;
        }
        // The exact pass runs over everybody before case is ignored, so "Bob" finds Bob even when
        // a "bob" comes earlier.
        for(int pass = 0; pass < 2; pass++)
            for(int i = 0; i < cl.dynentcount(); i++)
            {
                dynent *e = cl.dynentat(i);
                // The cast below holds only for these kinds; boxes, barrels and other bodies in
                // the list have no name to read.
                if(!e || (e->kind != dynplayer && e->kind != dynai)) continue;
                const fpsplayer *d = static_cast<const fpsplayer *>(e);
                if(e->kind == dynai) continue; // monsters bear no player's number
                if(pass ? !strcasecmp(d->playername, text) : !strcmp(d->playername, text)) return d->clientnumber;
            }
        return -1;
    }

    void clientcom::say(clientcom *cc, char *text) { cc->sendchat(text); }

    void clientcom::sayteam(clientcom *cc, char *text)
    {
        consoleprint(lineteamchat, "%s:\f1 %s", cc->cl.displayname(cc->cl.localplayer, nullptr, ""), text);
        cc->sendgamemessage(msgteamchat, "rs", text);
    }

    void clientcom::setname(clientcom *cc, char *name)
    {
        fpsplayer &d = *cc->cl.localplayer;
        if(!name[0])
        {
            consoleinfo("your name is: %s", cc->cl.displayname(&d, nullptr, ""));
            return;
        }
        // Reached only when a name was given: asking for the current one returns above and leaves
        // the flag alone.
        cc->sentplayerinfo = false;
        sanitizetext(d.playername, name, false, maxname);
        // Sanitizing can strip a name down to nothing, so the fallback is tested on the result and
        // not on the argument.
        if(!d.playername[0]) copyfixed(d.playername, "unnamed");
    }

    void clientcom::setteamname(clientcom *cc, char *name)
    {
        fpsplayer &d = *cc->cl.localplayer;
        if(!name[0])
        {
            consoleinfo("your team is: %s", d.teamname);
            return;
        }
        cc->sentplayerinfo = false;
        sanitizetext(d.teamname, name, false, maxteam);
    }

    void clientcom::changemap(clientcom *cc, char *name) { cc->requestmap(name); }

    void clientcom::clearbans(clientcom *cc)
    {
        if(cc->isremote) cc->sendgamemessage(msgclearbans, "r");
    }

    void clientcom::kick(clientcom *cc, char *who)
    {
        if(!cc->isremote) return;
        int n = cc->clientnumfromtext(who);
        // Both a failed lookup and the player's own number end here without a message.
        if(n >= 0 && n != cc->cl.localplayer->clientnumber) cc->sendgamemessage(msgkick, "ri", n);
    }

    void clientcom::gotoplayer(clientcom *cc, char *who)
    {
        fpsplayer &me = *cc->cl.localplayer;
        // The jump sets the position outright, with no test for walls or bodies, so it is kept to
        // editors and spectators.
        if(me.lifestate != lifeediting && me.lifestate != lifespectator) return;
        int n = cc->clientnumfromtext(who);
        // The lookup accepts a number whose slot may be empty, and the player's own may lie beyond
        // the array, so all of this is tested before the record is read.
        if(n < 0 || n == me.clientnumber || n >= cc->cl.remoteplayers.length || !cc->cl.remoteplayers[n]) return;
        vec3 dir;
        yawpitchdir(me.yaw, me.pitch, 1, 0, dir);
        // Backing off 32 units along the player's own view, which is not turned, puts the target
        // straight ahead.
        me.pos = cc->cl.remoteplayers[n]->pos - dir * 32;
        // The physics position follows and the offset between the two is cleared, so nothing of
        // the old place is left to blend from.
        me.physpos = me.pos;
        me.interpdelta = vec3(0, 0, 0);
    }

    void clientcom::spectator(clientcom *cc, int *value, char *who)
    {
        if(!cc->isremote) return;
        // Without a name the command applies to the player who typed it.
        int n = who[0] ? cc->clientnumfromtext(who) : cc->cl.localplayer->clientnumber;
        if(n >= 0) cc->sendgamemessage(msgspectator, "rii", n, *value);
    }

    void clientcom::mastermode(clientcom *cc, int *mode)
    {
        if(cc->isremote) cc->sendgamemessage(msgmastermode, "ri", *mode);
    }

    void clientcom::setmaster(clientcom *cc, char *arg)
    {
        if(!cc->isremote || !arg[0]) return;
        // Exactly one digit is sent as a number with an empty text, so "0" sends 0. Anything
        // longer, "12" included, goes as text along with a 1.
        if(arg[0] >= '0' && arg[0] <= '9' && !arg[1]) cc->sendgamemessage(msgsetmaster, "ris", arg[0] - '0', "");
        else cc->sendgamemessage(msgsetmaster, "ris", 1, arg);
    }

    void clientcom::approve(clientcom *cc, char *who)
    {
        if(!cc->isremote) return;
        int n = cc->clientnumfromtext(who);
        if(n >= 0) cc->sendgamemessage(msgapprove, "ri", n);
    }

    void clientcom::setteam(clientcom *cc, char *who, char *team)
    {
        if(!cc->isremote) return;
        int n = cc->clientnumfromtext(who);
        if(n >= 0 && n != cc->cl.localplayer->clientnumber) cc->sendgamemessage(msgsetteam, "ris", n, team);
    }

    // the upload of a map is in transfer.cpp
    void clientcom::getmap(clientcom *cc)
    {
        if(!iscoopedit(cc->cl.playmode))
        {
            consoleprint(lineerror, "\"getmap\" only works in coopedit mode");
            return;
        }
        consoleinfo("getting map...");
        cc->sendgamemessage(msggetmap, "r");
    }

    void clientcom::listdemos(clientcom *cc)
    {
        consoleinfo("listing demos...");
        cc->sendgamemessage(msglistdemos, "r");
    }

    void clientcom::getdemo(clientcom *cc, int *n)
    {
        // Zero or less changes only the line printed; the number is sent as it was given.
        if(*n <= 0) consoleinfo("getting demo...");
        else consoleinfo("getting demo %d...", *n);
        cc->sendgamemessage(msggetdemo, "ri", *n);
    }

    void clientcom::recorddemo(clientcom *cc, int *on)
    {
        if(cc->cl.localplayer->privilegelevel == 2) cc->sendgamemessage(msgrecorddemo, "ri", *on);
    }

    void clientcom::stopdemo(clientcom *cc)
    {
        // A local demo ends without any privilege; only the server's recording asks for level 2.
        if(!cc->isremote) cc->endlocaldemo();
        else if(cc->cl.localplayer->privilegelevel == 2) cc->sendgamemessage(msgstopdemo, "r");
    }

    void clientcom::cleardemos(clientcom *cc, int *n)
    {
        if(cc->cl.localplayer->privilegelevel == 2) cc->sendgamemessage(msgcleardemos, "ri", *n);
    }

    void clientcom::getmode(clientcom *cc) { returnint(cc->cl.playmode); }
    void clientcom::getname(clientcom *cc) { result(cc->cl.localplayer->playername); }
    void clientcom::getteam(clientcom *cc) { result(cc->cl.localplayer->teamname); }

    void clientcom::getclientfocus(clientcom *cc)
    {
        fpsclient &cl = cc->cl;
        // Slots may be empty. The first player in slot order whose body the line from the player
        // to the aim point crosses is the answer, and one beyond the aim point does not count.
        for(const fpsplayer *d : cl.remoteplayers)
            if(d && segmenthitsent(d, cl.localplayer->pos, cl.aimpoint))
            {
                returnint(d->clientnumber);
                return;
            }
        returnint(-1);
    }

    void clientcom::getclientname(clientcom *cc, int *n)
    {
        fpsclient &cl = cc->cl;
        if(*n == cl.localplayer->clientnumber) result(cl.localplayer->playername);
        else if(*n >= 0 && *n < cl.remoteplayers.length && cl.remoteplayers[*n]) result(cl.remoteplayers[*n]->playername);
        else result("");
    }

    void clientcom::getclientnum(clientcom *cc, char *who)
    {
        returnint(who[0] ? cc->clientnumfromtext(who) : cc->cl.localplayer->clientnumber);
    }

    void clientcom::listclients(clientcom *cc, int *withlocal)
    {
        dynarray<char> list;
        auto add = [&](int n) {
            // The separator depends on what is already in the list, so numbers 0, 2 and 5 give "0
            // 2 5" whether or not the local player leads.
            fixedstring num;
            int len = formatfixed(num, list.length ? " %d" : "%d", n);
            list.appendn(num, len);
        };
        if(*withlocal) add(cc->cl.localplayer->clientnumber);
        for(const fpsplayer *d : cc->cl.remoteplayers) if(d) add(d->clientnumber);
        // The pieces are appended by length without their terminators, so the list needs its own
        // before it is read as a string.
        list.append(0);
        result(list.data);
    }
}
