// What each channel-1 message from the server does on the client, by group:
// connection and players, chat and combat, spawning, map and items, the
// edits of other players and the modes' own messages.
#include <string.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/reader.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/guntable.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/world/world.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"

namespace fps
{
    // a round trip above this (about four and a half hours) is a bogus echo
    static const int64_t pingtripcap = 1 << 24;
    // Limits handed to sanitizetext for chat lines, player names and team names.
    enum { maxchat = 259, maxname = 15, maxteam = 4 };

    // Sanitizes untrusted text from the wire into out. When nothing is left, the fallback is used
    // if the caller gave one; with a null fallback out stays empty, which is how a team name may
    // end up blank while a player name may not.
    static void cleanname(fixedstring &out, const char *in, int m, const char *empty)
    {
        sanitizetext(out, in, false, m);
        if(!out[0] && empty) copyfixed(out, empty);
    }

    // The mode is copied here, so a later change of cl.playmode leaves this packet's mode alone
    // until hello or loadmap refreshes it.
    packetreader::packetreader(fpsclient &cl) : cl(cl), mode(cl.playmode) {}

    // Reads three ints, each in its own initializer, so the reads run in wire order; as arguments
    // of one call their order would not be fixed.
    void packetreader::hello(bytebuffer &p)
    {
        int mycn = unpackint(p), version = unpackint(p), hasmap = unpackint(p);
        if(version != protocolversion)
        {
            // With another protocol version the rest of the packet can't be interpreted. Setting
            // ended makes readplayers return false, and none of the player state below is touched.
            consoleprint(lineerror, "you are using a different game protocol (you: %d, server: %d)", protocolversion, version);
            ended = true;
            cl.engine->leaveserver();
            return;
        }
        // Later messages compare client numbers with this one to tell the local player from the
        // others, so it has to be set before they are read.
        cl.localplayer->clientnumber = mycn;
        // When the server has no map, one is requested if a map is loaded here. In cooperative
        // editing the request goes out even with an empty name.
        if(!hasmap && (iscoopedit(cl.playmode) || cl.currentmapname[0]))
            cl.com.requestmap(cl.currentmapname);
        mode = cl.playmode;
    }

    // Handles both a newcomer and a rename. An empty stored name marks a record that has had no
    // info yet, and the "unnamed" fallback keeps that mark from returning once info has arrived.
    void packetreader::playerinfo(int cn, bytebuffer &p)
    {
        fixedstring name, team;
        // Copied at once because the next readtext reuses the same scratch buffer and would
        // overwrite the name with the team.
        copyfixed(name, readtext(p));
        copyfixed(team, readtext(p));
        fpsplayer *d = creating(cn);
        // Both texts are already consumed here. A number out of range has raised a fault, which
        // the caller sees through ended.
        if(!d) return;
        fixedstring clean;
        cleanname(clean, name, maxname, "unnamed");
        if(!d->playername[0])
        {
            cl.com.sentplayerinfo = false;
            // Stored before the message, since displayname is passed no name here; the rename
            // branch passes the new one explicitly.
            copyfixed(d->playername, clean);
            consoleinfo("connected: %s", cl.displayname(d, nullptr, ""));
            cl.freeeditclips();
        }
        else if(strcmp(d->playername, clean))
        {
            // the first name lives in the shared buffer only until the second is asked for
            fixedstring oldname;
            copyfixed(oldname, cl.displayname(d, nullptr, ""));
            consoleinfo("%s is now known as %s", oldname, cl.displayname(d, clean, ""));
        }
        // For a rename this is the first store of the new name: the old one had to stay in the
        // record until its message was built. For a newcomer it repeats the same value.
        copyfixed(d->playername, clean);
        cleanname(d->teamname, team, maxteam, nullptr);
    }

    // Moves a player into or out of spectating. ok turns false when no record can be had for the
    // number, and the caller then ends the packet.
    void packetreader::spectator(bytebuffer &p, bool &ok)
    {
        int scn = unpackint(p), on = unpackint(p);
        fpsplayer *s = nullptr;
        if(scn == cl.localplayer->clientnumber)
        {
            // This flag follows the message for the local player alone, whatever the life state
            // was before.
            cl.com.isspectator = on != 0;
            s = cl.localplayer;
        }
        else s = creating(scn);
        if(!s)
        {
            ok = false;
            return;
        }
        if(on)
        {
            if(s == cl.localplayer)
            {
                // Edit mode is left while the old life state is still in place; the assignment to
                // lifespectator comes after it.
                if(ineditmode) cl.engine->switcheditmode(true);
                // This test needs the state from before the change, so it must stay above the
                // assignment below.
                if(s->lifestate == lifedead) cl.scores.hide();
            }
            s->lifestate = lifespectator;
        }
        else if(s->lifestate == lifespectator)
        {
            // Leaving spectating makes the player dead, not alive; a later spawn message brings
            // them back. Switching off a player who was not spectating changes no life state.
            s->lifestate = lifedead;
            if(s == cl.localplayer)
            {
                cl.stopfollowing();
                cl.scores.show();
            }
            else
            {
                // Position and physics position are made equal and the interpolation offset
                // cleared, so no stale offset from before is smoothed in.
                s->physpos = s->pos;
                s->interpdelta = vec3(0, 0, 0);
            }
        }
    }

    // Connection and player messages. Each case reads its arguments before it checks the player,
    // and a false result ends the packet.
    bool packetreader::readplayers(int type, int cn, fpsplayer *d, bytebuffer &p)
    {
        switch(type)
        {
            case msghello: hello(p); return !ended;
            case msgplayerinfo: playerinfo(cn, p); return !ended;
            case msgplayerleft: cl.removeremoteplayer(unpackint(p), true); return true;
            case msgpingreport:
            {
                int ping = unpackint(p);
                // This message speaks for its sender, so without a record for the sender the
                // packet ends.
                if(!d) return false;
                d->pingtime = ping;
                return true;
            }
            case msgmasterinfo:
            {
                int mcn = unpackint(p), privilege = unpackint(p);
                // All privileges are cleared before one is granted, so at most one player holds
                // any afterwards. With mcn -1 nobody does.
                cl.localplayer->privilegelevel = 0;
                for(fpsplayer *o : cl.remoteplayers) if(o) o->privilegelevel = 0;
                if(mcn >= 0)
                {
                    fpsplayer *m = creating(mcn);
                    if(m) m->privilegelevel = privilege;
                }
                return !ended;
            }
            case msgspectator:
            {
                bool ok = true;
                spectator(p, ok);
                return ok && !ended;
            }
            case msgsetteam:
            {
                int tcn = unpackint(p);
                // The pointer leads into the scratch buffer; it is used in cleanname before any
                // further text is read.
                const char *team = readtext(p);
                fpsplayer *t = existing(tcn);
                // An unknown target ends the packet here, while team chat below merely skips its
                // message.
                if(!t) return false;
                cleanname(t->teamname, team, maxteam, nullptr);
                return true;
            }
            case msgplayerstates:
                // The list has no count: it stops at a negative number, at the packet's end or
                // after a fault.
                while(moreinlist(p) && !ended)
                {
                    int scn = unpackint(p);
                    if(scn < 0 || p.overread()) break;
                    // Finds whose state follows. Number 7 is looked up among the remote players
                    // unless it is our own; 300 exceeds 255, so it faults and s stays null.
                    fpsplayer *s = scn == cl.localplayer->clientnumber ? cl.localplayer : nullptr;
                    if(!s && scn <= maxclientnumber) s = cl.getremoteplayer(scn);
                    else if(!s) fault("clientnum");
                    // Called even after a fault, with a null player; the loop condition then stops
                    // on ended.
                    readplayerstate(s, p, true);
                }
                return !ended;
        }
        return false;
    }

    // a line of text above a body for two seconds, copied by the particle
    static void overheadtext(fpsclient &cl, const fpsplayer &d, const char *t, int kind)
    {
        fixedstring copy;
        formatfixed(copy, "@%s", t);
        cl.engine->emittext(vec3(d.pos.x, d.pos.y, d.pos.z + d.heightabove + 4), copy, kind, 2000);
    }

    // Chat, kills, damage and shots. Most cases ignore an unknown player and return true, which is
    // possible because their arguments have all been read by then.
    bool packetreader::readcombat(int type, int cn, fpsplayer *d, bytebuffer &p)
    {
        switch(type)
        {
            case msgchat:
            {
                fixedstring t;
                sanitizetext(t, readtext(p), true, maxchat);
                if(!d) return false;
                // The dead and spectators get no text over a body, but their line still reaches
                // the console.
                if(d->lifestate != lifedead && d->lifestate != lifespectator) overheadtext(cl, *d, t, 9);
                consoleprint(linechat, "%s:\f0 %s", cl.displayname(d, nullptr, ""), t);
                return true;
            }
            case msgteamchat:
            {
                int tcn = unpackint(p);
                fixedstring t;
                sanitizetext(t, readtext(p), true, maxchat);
                // The sender is named inside this message, so d is not used.
                fpsplayer *s = existing(tcn);
                if(!s) return true;
                if(s->lifestate != lifedead && s->lifestate != lifespectator) overheadtext(cl, *s, t, 34);
                consoleprint(lineteamchat, "%s:\f1 %s", cl.displayname(s, nullptr, ""), t);
                return true;
            }
            case msgservertext: consoleinfo("%s", readtext(p)); return true;
            case msgkilled:
            {
                int vcn = unpackint(p), kcn = unpackint(p), frags = unpackint(p);
                fpsplayer *victim = existing(vcn), *killer = existing(kcn);
                // Without a killer nothing is updated or announced. Without a victim the killer's
                // score still changes.
                if(!killer) return true;
                // The server sends the total, not an increment, so a repeated message can't count
                // twice.
                killer->fragcount = frags;
                if(killer != cl.localplayer && !iscapture(cl.playmode) && !isctf(cl.playmode))
                {
                    fixedstring t;
                    formatfixed(t, "%d", frags);
                    overheadtext(cl, *killer, t, 9);
                }
                if(victim) cl.announcekill(victim, killer);
                return true;
            }
            case msghurt:
            {
                int tcn = unpackint(p), acn = unpackint(p), damage = unpackint(p), armour = unpackint(p),
                    health = unpackint(p);
                fpsplayer *target = existing(tcn), *actor = existing(acn);
                if(!target || !actor) return true;
                // The server's values replace the local ones before applydamage runs, so it works
                // on a target that already has its new health and armour.
                target->armour = armour;
                target->health = health;
                cl.applydamage(damage, target, actor, false);
                return true;
            }
            case msgknockback:
            {
                int gun = unpackint(p), damage = unpackint(p);
                vec3 dir;
                // The direction travels in hundredths: 100 on the wire is 1.0.
                for(int i = 0; i < 3; i++) dir[i] = unpackint(p) / 100.0f;
                fpsplayer &me = *cl.localplayer;
                // A weight of zero or less would divide by zero or reverse the push, so 1 stands
                // in for it.
                int weight = me.knockbackweight > 0 ? me.knockbackweight : 1;
                // the server's damage may be anything: no int overflow on the way
                float push = float((long long)damage * 80 / weight);
                // Damage 50 at weight 100 gives 50 * 80 / 100 = 40; a rocket or grenade makes that
                // 80, or 120 for a dynai body. The result is added to the current velocity, not
                // put in its place.
                if(gun == gunrocket || gun == gungrenade) push *= me.kind == dynai ? 3 : 2;
                me.velocity += dir * push;
                return true;
            }
            case msgshoteffect:
            {
                int scn = unpackint(p), gun = unpackint(p);
                int v[6];
                // Start point first, then end point, in sixteenths of a unit: 160 becomes 10.0.
                for(int &c : v) c = unpackint(p);
                vec3 from(v[0] / 16.0f, v[1] / 16.0f, v[2] / 16.0f), to(v[3] / 16.0f, v[4] / 16.0f, v[5] / 16.0f);
                // Only remote players are looked up, and the number is bounds-checked because it
                // serves directly as an index.
                fpsplayer *s = scn >= 0 && scn < cl.remoteplayers.length ? cl.remoteplayers[scn] : nullptr;
                if(!s) return true;
                // Keeps the shooter's ammo in step with the shot. The range test guards the index,
                // and a count of zero stays zero.
                if(gun >= gunshotgun && gun <= gunpistol && s->ammo[gun]) s->ammo[gun]--;
                if(gun == gunshotgun) cl.weapons.createpellets(from, to);
                // A gun number beyond either end takes the nearest valid one, so the table lookup
                // and the shooter's records below hold a real gun.
                int clamped = gun < gunfist ? gunfist : gun > gunpistol ? gunpistol : gun;
                s->selectedgun = clamped;
                s->gunwaittime = guntable[clamped].attackdelay;
                s->lastshottime = cl.clienttime;
                s->lastshotgun = clamped;
                cl.weapons.shoteffects(gun, from, to, s, false);
                return true;
            }
            case msgroundover:
            {
                int wcn = unpackint(p);
                consoleprint(linegameinfo, "arena round is over! next round in 5 seconds...");
                fpsplayer *w = existing(wcn);
                // A winner's number that matches no player means nobody survived. Team mode is
                // tested before the local player, so a local winner there sees the team line.
                if(!w) consoleprint(linegameinfo, "everyone died!");
                else if(isteammode(cl.playmode)) consoleprint(linegameinfo, "team %s has won the round", w->teamname);
                else if(w == cl.localplayer) consoleprint(linegameinfo, "you are the last man standing!");
                else consoleprint(linegameinfo, "%s is the last man standing", cl.displayname(w, nullptr, ""));
                return true;
            }
            case msgitemwarning:
            {
                int kind = unpackint(p);
                // Only these two kinds are announced; any other is read and ignored.
                if(kind == itemquaddamage)
                {
                    cl.engine->startsound(58, nullptr);
                    consoleprint(linegameinfo, "\f2quad damage will spawn in 10 seconds!");
                }
                else if(kind == itemhealthboost)
                {
                    cl.engine->startsound(56, nullptr);
                    consoleprint(linegameinfo, "\f2+10 health will spawn in 10 seconds!");
                }
                return true;
            }
        }
        return false;
    }

    // Spawns the local player. The reset comes before the state is read, so the server's values
    // overwrite the defaults; the life state is set after both.
    void packetreader::loadout(bytebuffer &p)
    {
        fpsplayer &me = *cl.localplayer;
        if(ineditmode) cl.engine->switcheditmode(true);
        cl.stopfollowing();
        resetforspawn(me);
        readplayerstate(&me, p, false);
        me.lifestate = lifealive;
        // The spawn choice depends on the mode: the team index is the tag in capture the flag, a
        // base is picked in capture, and other modes pass tag 0 and forced -1.
        int tag = isctf(cl.playmode) ? cl.localteamindex() : 0;
        int forced = iscapture(cl.playmode) ? cl.capture.pickspawn(me.teamname) : -1;
        cl.engine->pickspawnpoint(&me, forced, tag);
        cl.scores.hide();
        cl.lasthittime = 0;
        if(isarena(cl.playmode)) consoleprint(linegameinfo, "new round starting... fight!");
        if(iscapture(cl.playmode)) me.capturebase = -1;
        // Sent last, so the reply carries the life number and gun as they stand after the server's
        // state was read.
        cl.com.sendgamemessage(msgrespawned, "rii", me.lifenumber, me.selectedgun);
    }

    bool packetreader::readspawning(int type, int cn, fpsplayer *d, bytebuffer &p)
    {
        switch(type)
        {
            case msgloadout: loadout(p); return true;
            case msgrespawned:
                if(!d)
                {
                    // The state is read into no player just to move past its bytes, so the
                    // messages behind it can still be parsed.
                    readplayerstate(nullptr, p, false);
                    return true;
                }
                resetforspawn(*d);
                readplayerstate(d, p, false);
                d->lifestate = lifespawning;
                // A spectator following this player starts the new life with the hit time cleared.
                if(cl.localplayer->lifestate == lifespectator && cl.followedclient == cn) cl.lasthittime = 0;
                return true;
            case msgmarkdead:
            {
                fpsplayer *m = creating(unpackint(p));
                // No record means no change; the packet goes on unless creating raised a fault.
                if(!m) return !ended;
                if(m == cl.localplayer)
                {
                    // As in the spectator case, edit mode is left before the new life state is
                    // written at the end.
                    if(ineditmode) cl.engine->switcheditmode(true);
                    cl.stopfollowing();
                    cl.scores.show();
                }
                else
                {
                    m->physpos = m->pos;
                    m->interpdelta = vec3(0, 0, 0);
                }
                m->lifestate = lifedead;
                return true;
            }
            case msgweaponswitch:
            {
                int gun = unpackint(p);
                if(!d) return false;
                // An invalid gun leaves the selection alone, though the switch sound still plays.
                if(isplayergun(gun)) d->selectedgun = gun;
                cl.engine->startsound(8, &d->pos);
                return true;
            }
            case msgtaunt:
                if(!d) return false;
                d->lasttaunttime = cl.clienttime;
                return true;
            case msgsound:
            {
                int n = unpackint(p);
                if(!d) return false;
                cl.engine->startsound(n, &d->pos);
                return true;
            }
            case msgpingback:
            {
                fpsplayer &me = *cl.localplayer;
                // the time comes back from the server: a bogus one must not overflow the average
                int64_t trip = int64_t(cl.clienttime) - unpackint(p);
                trip = trip < 0 ? 0 : (trip > pingtripcap ? pingtripcap : trip);
                // A smoothed ping, five parts old to one part new: 60 with a trip of 120 gives
                // (300 + 120) / 6 = 70. The 64-bit sum leaves room for the capped trip.
                me.pingtime = int((int64_t(me.pingtime) * 5 + trip) / 6);
                cl.com.sendgamemessage(msgpingreport, "i", me.pingtime);
                return true;
            }
        }
        return false;
    }

    // Sends each type to the reader of its group. A new message type must be listed both here and
    // in that group's switch, or it ends the packet.
    bool packetreader::readmessage(int type, int cn, fpsplayer *d, bytebuffer &p)
    {
        switch(type)
        {
            case msghello: case msgplayerinfo: case msgplayerleft: case msgpingreport: case msgmasterinfo:
            case msgspectator: case msgsetteam: case msgplayerstates:
                return readplayers(type, cn, d, p);
            case msgchat: case msgteamchat: case msgservertext: case msgkilled: case msghurt: case msgknockback:
            case msgshoteffect: case msgroundover: case msgitemwarning:
                return readcombat(type, cn, d, p);
            case msgloadout: case msgrespawned: case msgmarkdead: case msgweaponswitch: case msgtaunt: case msgsound:
            case msgpingback:
                return readspawning(type, cn, d, p);
            case msgloadmap: case msgasknextmap: case msgtimeleft: case msgitemappear: case msgitemtaken:
            case msgmapitems: case msgnewmap:
                return readmapitems(type, cn, d, p);
            case msgedittoggle: case msgentityedit: case msgeditface: case msgedittexture: case msgeditmaterial:
            case msgeditflip: case msgeditcopy: case msgeditpaste: case msgeditrotate: case msgeditreplace:
            case msgeditdelete: case msgremip:
                return readedits(type, cn, d, p);
            case msgbaselist: case msgbasestate: case msgteamscore: case msgrepammo: case msgbaseheal:
            case msgtargetsclear: case msghuntersclear: case msgtargetadd: case msgtargetdrop: case msghunteradd:
            case msghunterdrop: case msgdemolist: case msgreplaymode: case msgflagtake: case msgflagreturn:
            case msgflagreset: case msgflagdrop: case msgflagscore: case msgflaglist:
                return readmodes(type, cn, d, p);
            case msgforward:
            {
                // a server never forwards a forward: that would nest the reader without bound
                if(depth)
                {
                    fault("type");
                    return false;
                }
                int sender = 0;
                // The block becomes a buffer of its own, and depth is raised only while it is
                // read, so several forwards in a row are accepted but a nested one is not.
                bytebuffer block = unpackforward(p, sender);
                depth++;
                readforwarded(sender, block);
                depth--;
                return !ended;
            }
        }
        // An unknown type has unknown arguments, so the start of the next message can't be found
        // and the packet must end.
        fault("type");
        return false;
    }
}
