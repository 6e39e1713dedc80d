// The message dispatcher: every packet a client sends arrives here. Each
// message is checked against what its sender may send, read within its
// bounds, applied, answered, and copied into the sender's relay for the
// others. A message cut short by the end of its packet is never acted on:
// the host drops its sender with "end of packet" once the packet is read.
#include <string.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "fpsgame/guntable.h"
#include "engine/net/net.h"

namespace fps
{
    // what only the server writes; a client sending one is dropped. 24 and
    // 80 as well: every client's reader refuses them, so relaying either
    // would drop all the others
    static const int serveronlymsgs[] = {
        0, 29, 31, 10, 11, 12, 9, 14, 16, 17, 30, 22, 28, 5, 52, 26, 33, 59, 58, 61, 63, 64, 65, 66, 67, 68, 69,
        71, 73, 74, 48, 81, 82, 79, 85, msgreserved24, msgflagreset
    };

    enum { textbuffer = 5000, chatlength = 259, namelength = 15, teamlength = 4 };
    enum { maxrelaybytes = 65536 };            // one client's relay in one flush period
    enum { budgetinterval = 100, budgetburst = 20 }; // 10 orders a second, 20 at once
    enum { eventqueuelimit = 100 };            // a queue this long takes one more event

    int fpsserver::acceptsmessage(int type, const servclient *ci) const
    {
        if(ci && ci->islocal) return type;
        if(type >= msgentityedit && type <= msggetmap && !iscoopedit(currentmode)) return -1;
        if(ci) for(int t : serveronlymsgs) if(t == type) return -1;
        return type;
    }

    void fpsserver::relay(servclient &ci, const unsigned char *bytes, int length)
    {
        if(ci.islocal || length <= 0 || ci.relaybytes.length + length > maxrelaybytes) return;
        ci.relaybytes.appendn(bytes, length);
    }

    bool fpsserver::withinbudget(servclient &ci)
    {
        if(ci.islocal) return true;
        // floodstamp runs ahead of the clock by what the client spent
        if(clockminus(ci.floodstamp, lastrealclock) < 0) ci.floodstamp = lastrealclock;
        if(clockminus(ci.floodstamp, lastrealclock) > (budgetburst - 1) * budgetinterval) return false;
        ci.floodstamp = clockplus(ci.floodstamp, budgetinterval);
        return true;
    }

    // one message being handled: its sender, its packet and where it began
    struct message
    {
        fpsserver &server;
        servclient &ci;
        bytebuffer &p;
        int type, start;
        // one ping answer and one team answer a packet, however many messages ask
        bool &answeredping, &answeredteam;

        bool remote() const { return !ci.islocal; }
        bool cut() const { return p.overread(); }
        bool mayact() const { return !ci.isspectator() || ci.privilegelevel > privnone; }
        // the message as received
        void relay() const { server.relay(ci, p.data + start, p.pos - start); }
        bool withinbudget() const { return server.withinbudget(ci); }
    };
    // false ends the reading of the packet
    typedef bool (*handler)(message &m);

    // the others' copy of a message in a form the server writes
    struct rewritten
    {
        unsigned char bytes[600];
        bytebuffer b;
        explicit rewritten(int type) : b(bytes, sizeof(bytes)) { packint(b, type); }
        void relay(const message &m) { m.server.relay(m.ci, bytes, b.length()); }
    };

    static bool playerinfo(message &m)
    {
        fpsserver &s = m.server;
        servclient &ci = m.ci;
        char name[textbuffer], team[textbuffer];
        unpackstring(name, m.p, textbuffer);
        unpackstring(team, m.p, textbuffer);
        if(m.cut()) return false;
        sanitizetext(name, name, false, namelength);
        if(!name[0]) strcpy(name, "unnamed");
        sanitizetext(team, team, false, teamlength);
        bool named = ci.playername[0] != 0;
        copyfixed(ci.playername, name);
        if(m.remote() && !named) s.restorescore(ci);
        const char *chosen = team;
        if(m.remote() && s.activemode && !s.activemode->mayswitchteam(ci, ci.teamname, team) && isteammode(s.currentmode))
        {
            chosen = s.pickteam(ci);
            if(!m.answeredteam) sendformatted(ci.clientnumber, channelmessages, "riis", msgsetteam, ci.clientnumber, chosen);
            m.answeredteam = true;
        }
        rewritten r(msgplayerinfo);
        packstring(name, r.b);
        packstring(chosen, r.b);
        r.relay(m);
        if(s.activemode && ci.lifestate == clientalive && strcmp(chosen, ci.teamname))
            s.activemode->teamswitched(ci, ci.teamname, chosen);
        copybounded(ci.teamname, chosen, teamlength + 1);
        return true;
    }

    static bool position(message &m)
    {
        servclient &ci = m.ci;
        positionmsg pos = unpackposition(m.p);
        if(pos.clientnum < 0 || pos.clientnum >= clientslotcount() || pos.clientnum != ci.clientnumber)
        {
            dropclient(ci.clientnumber, 2);
            return false;
        }
        if(m.cut()) return false;
        vec3 old = ci.position;
        ci.position = vec3(pos.pos[0] / 16.0f, pos.pos[1] / 16.0f, pos.pos[2] / 16.0f);
        if(m.remote() && (ci.lifestate == clientalive || ci.lifestate == clientediting))
        {
            // between flushes only the latest position counts
            ci.positionbytes.shrink(0);
            ci.positionbytes.appendn(m.p.data + m.start, m.p.pos - m.start);
        }
        if(m.server.activemode && ci.lifestate == clientalive) m.server.activemode->playermoved(ci, old, ci.position);
        return true;
    }

    static bool chat(message &m)
    {
        char text[textbuffer];
        unpackstring(text, m.p, textbuffer);
        if(m.cut()) return false;
        if(!m.withinbudget()) return true;
        sanitizetext(text, text, true, chatlength);
        rewritten r(msgchat);
        packstring(text, r.b);
        r.relay(m);
        return true;
    }

    // ---- timed events, queued for the event processor

    static bool mayqueue(const servclient &ci) { return !ci.isspectator() && ci.eventqueue.length <= eventqueuelimit; }

    static gameevent &queueevent(servclient &ci, int kind)
    {
        gameevent &e = ci.eventqueue.appendnew();
        memset((void *)&e, 0, sizeof(e));
        e.kind = kind;
        return e;
    }

    // The match time of a shot or explosion the client timed by its own clock.
    // Both clocks run on and wrap: the offset between them is taken modulo 2^32.
    static int eventtime(const fpsserver &s, servclient &ci, int clienttime)
    {
        if(!ci.timesynced || (ci.eventqueue.empty() && clockminus(s.matchtime, ci.lastshottime) >= ci.state.gunwaittime))
        {
            ci.timesynced = true;
            ci.timeoffset = clockminus(s.matchtime, clienttime);
            return s.matchtime;
        }
        return clockplus(clienttime, ci.timeoffset);
    }

    // The hit records after a shot or explosion. However large the count,
    // the loop ends where the packet does.
    static void readhits(message &m, bool explosion)
    {
        int count = unpackint(m.p);
        for(int i = 0; i < count && !m.cut(); i++)
        {
            hitrecord h = unpackhitrecord(m.p);
            if(m.cut() || !mayqueue(m.ci)) continue;
            gameevent &e = queueevent(m.ci, eventhit);
            e.target = h.target;
            e.lifenumber = h.lifenumber;
            if(explosion) e.distance = h.value / 16.0f;
            else e.rays = h.value;
            e.dir = vec3(h.dir[0] / 100.0f, h.dir[1] / 100.0f, h.dir[2] / 100.0f);
        }
    }

    // a message cut short takes back the events it queued
    static bool finishevents(message &m, int mark)
    {
        if(!m.cut()) return true;
        m.ci.eventqueue.shrink(mark);
        return false;
    }

    static bool fire(message &m)
    {
        servclient &ci = m.ci;
        int clienttime = unpackint(m.p), gun = unpackint(m.p);
        int wire[6];
        for(int &v : wire) v = unpackint(m.p);
        int mark = ci.eventqueue.length;
        if(!m.cut() && mayqueue(ci))
        {
            int time = eventtime(m.server, ci, clienttime);
            gameevent &e = queueevent(ci, eventshot);
            e.time = time;
            e.id = clienttime;
            e.gun = gun;
            e.from = vec3(wire[0] / 16.0f, wire[1] / 16.0f, wire[2] / 16.0f);
            e.to = vec3(wire[3] / 16.0f, wire[4] / 16.0f, wire[5] / 16.0f);
        }
        readhits(m, false);
        return finishevents(m, mark);
    }

    static bool detonate(message &m)
    {
        servclient &ci = m.ci;
        int clienttime = unpackint(m.p), gun = unpackint(m.p), id = unpackint(m.p);
        int mark = ci.eventqueue.length;
        if(!m.cut() && mayqueue(ci))
        {
            int time = eventtime(m.server, ci, clienttime);
            gameevent &e = queueevent(ci, eventexplosion);
            e.time = time;
            e.id = id;
            e.gun = gun;
        }
        readhits(m, true);
        return finishevents(m, mark);
    }

    static bool selfkill(message &m)
    {
        if(mayqueue(m.ci)) queueevent(m.ci, eventsuicide);
        return true;
    }

    static bool itemgrab(message &m)
    {
        int index = unpackint(m.p);
        if(m.cut()) return false;
        if(mayqueue(m.ci)) queueevent(m.ci, eventpickup).id = index;
        return true;
    }

    // ---- lives

    static bool spawnrequest(message &m)
    {
        fpsserver &s = m.server;
        servclient &ci = m.ci;
        if(ci.lifestate != clientdead || ci.spawnedat >= 0) return true;
        if(s.activemode && !s.activemode->mayspawn(ci, false)) return true;
        if(ci.deathtime) s.resetlife(ci);
        s.givespawn(ci);
        return true;
    }

    static bool respawned(message &m)
    {
        fpsserver &s = m.server;
        servclient &ci = m.ci;
        int life = unpackint(m.p), gun = unpackint(m.p);
        if(m.cut()) return false;
        if(ci.lifestate != clientalive && ci.lifestate != clientdead) return true;
        if(life != ci.lifenumber || ci.spawnedat < 0) return true;
        ci.spawnedat = -1;
        ci.lifestate = clientalive;
        // clients index their gun table with it
        if(isplayergun(gun)) ci.state.selectedgun = gun;
        if(s.activemode) s.activemode->playerspawned(ci);
        rewritten r(msgrespawned);
        s.writestate(ci, r.b);
        r.relay(m);
        return true;
    }

    static bool weaponswitch(message &m)
    {
        int gun = unpackint(m.p);
        if(m.cut()) return false;
        if(m.ci.lifestate != clientalive || !isplayergun(gun)) return true;
        m.ci.state.selectedgun = gun;
        m.relay();
        return true;
    }

    // ---- maps and items

    static bool mapchoice(message &m)
    {
        char name[textbuffer];
        unpackstring(name, m.p, textbuffer);
        int mode = unpackint(m.p);
        if(m.cut()) return false;
        if(m.type == msgloadmap && !m.server.awaitingmap) return true;
        if(!m.withinbudget()) return true;
        m.server.suggestmap(m.ci, name, mode);
        return true;
    }

    // one pair of an item list; indices stay below the world's entity bound
    static void setmapitem(fpsserver &s, int index, int type)
    {
        while(s.serveritems.length <= index) s.serveritems.appendnew().type = type;
        serveritem &item = s.serveritems[index];
        item.type = type;
        item.countdown = 0;
        item.spawned = true;
        if(s.currentmode >= 0 && (type == itemhealthboost || type == itemquaddamage))
        {
            item.spawned = false;
            item.countdown = s.itemrespawndelay(type);
        }
    }

    // Every later welcome carries the list, so a list that names an entity the
    // map does not have is refused whole; the next client is asked for its own.
    // Without its own copy of the map the server knows only the world's bound.
    // The local client's list comes from the world it has loaded.
    static bool mapitems(message &m)
    {
        fpsserver &s = m.server;
        bool take = s.itemsunknown && m.mayact();
        int bound = m.remote() && s.mapentities >= 0 ? s.mapentities - 1 : maxentityindex, first = m.p.pos;
        bool fits = true;
        // the list ends at its first negative index; one past the world's bound ends it
        // too, one past the map's is read to the end; either refuses the list
        for(;;)
        {
            int index = unpackint(m.p);
            if(m.cut() || index < 0) break;
            unpackint(m.p);
            if(index > bound) fits = false;
            if(index > maxentityindex) break;
        }
        if(m.cut()) return false;
        if(!take || !fits) return true;
        m.p.pos = first;
        for(int index; (index = unpackint(m.p)) >= 0;) setmapitem(s, index, unpackint(m.p));
        s.itemsunknown = false;
        return true;
    }

    static bool newmap(message &m)
    {
        fpsserver &s = m.server;
        int size = unpackint(m.p);
        if(m.cut()) return false;
        if(!m.withinbudget() || !m.mayact()) return true;
        if(size >= 0)
        {
            s.servermapname[0] = 0;
            s.serveritems.shrink(0);
            s.itemsunknown = false;
            if(s.activemode) s.activemode->restart(true);
        }
        m.relay();
        return true;
    }

    static bool getmap(message &m)
    {
        fpsserver &s = m.server;
        int n = m.ci.clientnumber;
        // each answer may be a megabyte
        if(!m.withinbudget() || !s.mayrequestfile(m.ci)) return true;
        if(!s.uploadedmap)
        {
            sendformatted(n, channelmessages, "ris", msgservertext, "no map to send");
            return true;
        }
        sendformatted(n, channelmessages, "ris", msgservertext, "server sending map...");
        sendfiledata(n, channelfiles, s.uploadedmap, "ri", msgmapfile);
        return true;
    }

    static bool endlevel(message &m)
    {
        if(issingleplayermode(m.server.currentmode)) m.server.endmatch();
        return true;
    }

    // ---- editing

    static bool edittoggle(message &m)
    {
        fpsserver &s = m.server;
        servclient &ci = m.ci;
        int on = unpackint(m.p);
        if(m.cut()) return false;
        if(m.remote() && !iscoopedit(s.currentmode)) return true;
        if(!m.withinbudget()) return true;
        if(on)
        {
            if(ci.lifestate != clientalive && ci.lifestate != clientdead) return true;
            if(s.activemode) s.activemode->playerleft(ci, false);
            ci.stashedstate = ci.lifestate;
            ci.lifestate = clientediting;
            ci.eventqueue.shrink(0);
            ci.rocketids.count = ci.grenadeids.count = 0;
        }
        else
        {
            if(ci.lifestate != clientediting) return true;
            if(s.activemode) s.activemode->playerjoined(ci);
            ci.lifestate = ci.stashedstate;
        }
        m.relay();
        return true;
    }

    // ---- privileges, master modes, teams

    static bool mastermode(message &m)
    {
        int mode = unpackint(m.p);
        if(m.cut()) return false;
        if(m.withinbudget()) m.server.setmastermode(m.ci, mode);
        return true;
    }

    static bool kick(message &m)
    {
        int n = unpackint(m.p);
        if(m.cut()) return false;
        if(m.withinbudget()) m.server.kick(m.ci, n);
        return true;
    }

    static bool clearbans(message &m)
    {
        if(m.withinbudget()) m.server.clearbans(m.ci);
        return true;
    }

    static bool spectator(message &m)
    {
        int n = unpackint(m.p), on = unpackint(m.p);
        if(m.cut()) return false;
        if(m.withinbudget()) m.server.setspectator(m.ci, n, on != 0);
        return true;
    }

    static bool setmaster(message &m)
    {
        int on = unpackint(m.p);
        char password[textbuffer];
        unpackstring(password, m.p, textbuffer);
        if(!m.cut() && m.withinbudget()) m.server.claimprivilege(m.ci, on != 0, password);
        memset(password, 0, sizeof(password));
        return !m.cut();
    }

    static bool setteam(message &m)
    {
        int n = unpackint(m.p);
        char team[textbuffer];
        unpackstring(team, m.p, textbuffer);
        if(m.cut()) return false;
        if(m.withinbudget()) m.server.setteam(m.ci, n, team);
        return true;
    }

    static bool approve(message &m)
    {
        int n = unpackint(m.p);
        if(m.cut()) return false;
        if(m.withinbudget()) m.server.approve(m.ci, n);
        return true;
    }

    static bool teamchat(message &m)
    {
        fpsserver &s = m.server;
        servclient &ci = m.ci;
        char text[textbuffer];
        unpackstring(text, m.p, textbuffer);
        if(m.cut()) return false;
        if(!m.withinbudget() || ci.isspectator()) return true;
        sanitizetext(text, text, true, chatlength);
        if(!isteammode(s.currentmode) || !ci.teamname[0]) return true;
        for(const servclient *other : s.clients)
        {
            if(other == &ci || other->isspectator() || strcmp(other->teamname, ci.teamname)) continue;
            sendformatted(other->clientnumber, channelmessages, "riis", msgteamchat, ci.clientnumber, text);
        }
        return true;
    }

    // ---- pings

    static bool pingout(message &m)
    {
        int time = unpackint(m.p);
        if(m.cut()) return false;
        if(m.answeredping) return true;
        m.answeredping = true;
        sendformatted(m.ci.clientnumber, channelmessages, "i2", msgpingback, time);
        return true;
    }

    static bool pingreport(message &m)
    {
        unpackint(m.p);
        if(m.cut()) return false;
        m.relay();
        return true;
    }

    // ---- the capture and capture-the-flag modes

    // steps over count entries of four integers; false when the packet ends first,
    // which also ends the loop after as many entries as its bytes can hold
    static bool skiplist(message &m, int count)
    {
        for(int i = 0; i < count && !m.cut(); i++) for(int k = 0; k < 4; k++) unpackint(m.p);
        return !m.cut();
    }

    // A list of a value and a point in 1/16 each, as bases and flags come: a
    // list cut short is refused whole, so it leaves no entries behind; add(index,
    // value, point) takes each entry when take holds. False when refused.
    template<class F> static bool readpointlist(message &m, bool take, F add)
    {
        int count = unpackint(m.p), first = m.p.pos;
        if(!skiplist(m, count)) return false;
        if(!take) return true;
        m.p.pos = first;
        for(int i = 0; i < count; i++)
        {
            int value = unpackint(m.p), x = unpackint(m.p), y = unpackint(m.p), z = unpackint(m.p);
            add(i, value, vec3(x / 16.0f, y / 16.0f, z / 16.0f));
        }
        return true;
    }

    static bool baselist(message &m)
    {
        fpsserver &s = m.server;
        bool take = s.activemode == &s.capturemode && m.mayact();
        if(!readpointlist(m, take, [&](int, int ammo, const vec3 &at) { s.capturemode.addbase(ammo, at); })) return false;
        if(take) s.capturemode.baselistdone();
        return true;
    }

    static bool repammo(message &m)
    {
        fpsserver &s = m.server;
        if(s.activemode == &s.capturemode && !m.ci.isspectator()) s.capturemode.requestammo(m.ci);
        return true;
    }

    static bool flaglist(message &m)
    {
        fpsserver &s = m.server;
        bool take = s.activemode == &s.ctfmode && m.mayact();
        if(!readpointlist(m, take, [&](int i, int team, const vec3 &at) { s.ctfmode.addflag(i, team, at); })) return false;
        if(take) s.ctfmode.flaglistdone();
        return true;
    }

    static bool flagtake(message &m)
    {
        fpsserver &s = m.server;
        int flag = unpackint(m.p);
        if(m.cut()) return false;
        if(s.activemode == &s.ctfmode && !m.ci.isspectator()) s.ctfmode.takeflag(m.ci, flag);
        return true;
    }

    // server-only: only the local client's own copies arrive here, and are dropped
    static bool basestate(message &m)
    {
        char text[textbuffer];
        unpackint(m.p);
        unpackstring(text, m.p, textbuffer);
        unpackstring(text, m.p, textbuffer);
        unpackint(m.p);
        unpackint(m.p);
        return !m.cut();
    }

    static bool teamscore(message &m)
    {
        char text[textbuffer];
        unpackstring(text, m.p, textbuffer);
        unpackint(m.p);
        return !m.cut();
    }

    // ---- demos

    static bool isadmin(const servclient &ci) { return ci.privilegelevel == privadmin; }

    static bool listdemos(message &m)
    {
        if(m.mayact()) m.server.listdemos(m.ci);
        return true;
    }

    static bool getdemo(message &m)
    {
        int n = unpackint(m.p);
        if(m.cut()) return false;
        if(m.mayact() && m.server.mayrequestfile(m.ci)) m.server.senddemo(m.ci, n);
        return true;
    }

    static bool recorddemo(message &m)
    {
        int on = unpackint(m.p);
        if(m.cut()) return false;
        if(!isadmin(m.ci)) return true;
        m.server.recordnextmatch = on != 0;
        fixedstring text;
        formatfixed(text, "demo recording is %s for next match", on ? "enabled" : "disabled");
        m.server.broadcasttext(text);
        return true;
    }

    static bool stopdemo(message &m)
    {
        if(!m.ci.islocal && !isadmin(m.ci)) return true;
        if(isdemoplayback(m.server.currentmode)) m.server.enddemoplayback();
        else m.server.enddemorecord();
        return true;
    }

    static bool cleardemos(message &m)
    {
        int n = unpackint(m.p);
        if(m.cut()) return false;
        if(isadmin(m.ci)) m.server.cleardemos(n);
        return true;
    }

    static const struct
    {
        int type;
        handler fn;
    } handlers[] = {
        { msgplayerinfo, playerinfo }, { msgposition, position }, { msgchat, chat }, { msgfire, fire },
        { msgdetonate, detonate }, { msgselfkill, selfkill }, { msgspawnrequest, spawnrequest },
        { msgrespawned, respawned }, { msgweaponswitch, weaponswitch }, { msgloadmap, mapchoice },
        { msgsuggestmap, mapchoice }, { msgitemgrab, itemgrab }, { msgpingout, pingout },
        { msgpingreport, pingreport }, { msgmapitems, mapitems }, { msgedittoggle, edittoggle }, { msgnewmap, newmap },
        { msggetmap, getmap }, { msgmastermode, mastermode }, { msgkick, kick }, { msgclearbans, clearbans },
        { msgspectator, spectator }, { msgsetmaster, setmaster }, { msgsetteam, setteam }, { msgapprove, approve },
        { msgbaselist, baselist }, { msgrepammo, repammo }, { msgbasestate, basestate }, { msgteamscore, teamscore },
        { msgendlevel, endlevel }, { msglistdemos, listdemos }, { msggetdemo, getdemo },
        { msgrecorddemo, recorddemo }, { msgstopdemo, stopdemo }, { msgcleardemos, cleardemos },
        { msgflagtake, flagtake }, { msgflaglist, flaglist }, { msgteamchat, teamchat },
    };

    static handler handlerof(int type)
    {
        for(const auto &h : handlers) if(h.type == type) return h.fn;
        return nullptr;
    }

    // A message without a handler: its size in the table says how many ints
    // follow. Remote players' ones go on to the others; edits only when every
    // field is one the editor can take.
    static bool stepover(message &m, int size)
    {
        int fields[16] = { 0 };
        int n = size > 1 ? size - 1 : 0;
        for(int i = 0; i < n; i++) fields[i] = unpackint(m.p);
        if(m.cut()) return false;
        if(!m.remote() || m.ci.isspectator()) return true;
        if(m.type >= msgentityedit && m.type <= msgremip && !editfieldsvalid(m.type, fields)) return true;
        m.relay();
        return true;
    }

    void fpsserver::handlepacket(int sender, int channel, bool reliable, bytebuffer &p)
    {
        if(sender < 0) return;
        // a slot without a record has nobody to act for
        servclient *ci = (servclient *)getclientdata(sender);
        if(!ci) return;
        if(p.remaining() > 0) ci->lastmessage = lastrealclock;
        if(channel == channelfiles)
        {
            receivemap(*ci, p);
            return;
        }
        if(reliable) reliablepending = true;
        bool answeredping = false, answeredteam = false;
        while(p.pos < p.limit)
        {
            int start = p.pos;
            int type = unpackint(p);
            if(p.overread()) return;
            type = acceptsmessage(type, ci);
            handler fn = type >= 0 ? handlerof(type) : nullptr;
            int size = type >= 0 ? messagesize(type) : -1;
            if(!fn && size < 0)
            {
                dropclient(sender, 4);
                return;
            }
            message m = { *this, *ci, p, type, start, answeredping, answeredteam };
            // a handler that ends the packet may have dropped the sender: ci is gone then
            if(!(fn ? fn(m) : stepover(m, size))) return;
        }
    }

    void fpsserver::receivemap(servclient &ci, const bytebuffer &p)
    {
        if(!iscoopedit(currentmode) || p.limit > maxmapupload || (ci.isspectator() && !ci.privilegelevel)) return;
        // every upload is announced to everybody
        if(!withinbudget(ci)) return;
        if(uploadedmap) fclose(uploadedmap);
        uploadedmap = nullptr;
        if(p.limit <= 0) return;
        uploadedmap = tmpfile();
        if(uploadedmap && fwrite(p.data, 1, p.limit, uploadedmap) != (size_t)p.limit)
        {
            // a map stored in part is no map
            fclose(uploadedmap);
            uploadedmap = nullptr;
        }
        if(!uploadedmap)
        {
            sendformatted(ci.clientnumber, channelmessages, "ris", msgservertext, "failed to open temporary file for map");
            return;
        }
        fixedstring text;
        formatfixed(text, "[%s uploaded map to server, \"/getmap\" to receive it]", displayname(ci));
        broadcasttext(text);
    }
}
