// The local player's life on the client: what a map start resets, damage
// and how it shows, the announcement of a kill and what a death leaves
// behind, and when a dead player may come back. In the multiplayer modes the
// server decides spawns and damage; the client asks and shows the result.
#include <string.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/guntable.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"
#include "engine/net/net.h"
#include "engine/ui/ui.h"
#include "engine/world/world.h"

namespace fps
{
    // The remote pain and death values are the first of a run of sounds, to which a random number
    // is added.
    enum { painsound = 22, remotepainsound = 17, diesound = 23, gibcap = 40 };

    static void resetscores(fpsplayer &d)
    {
        d.fragcount = d.deathcount = d.damagedealt = d.damagepossible = 0;
        d.healthlimit = 100;
    }

    // Puts the client into its starting state for a map. The mode is settled first because the
    // resets, the spawn and the messages further down depend on it.
    void fpsclient::mapstarted(const char *name)
    {
        // These hold the life for which a message was already sent. Clearing them lets the same
        // life number ask again on the new map; -1 as respawn point leaves the choice to the
        // engine.
        selfkilllife = spawnrequestlife = chosenrespawnpoint = -1;
        lasthittime = 0;
        if(inmultiplayer(false) && issingleplayermode(playmode))
        {
            playmode = 0;
            consoleprint(lineerror, "coop sp not supported yet");
        }
        // A spectator without privileges does not offer its item and flag lists to the server.
        if(!com.isspectator || localplayer->privilegelevel) com.sendlists = true;
        movables.resetmovables(playmode);
        monsters.resetmonsters(playmode);
        planets.loadplanets();
        weapons.resetweapons();
        resetscores(*localplayer);
        for(fpsplayer *d : remoteplayers) if(d) resetscores(*d);
        // the server sends the loadout of a multiplayer spawn; when it named the
        // map, that loadout places the player, and one pick keeps the first start
        if(!ismultiplayermode(playmode)) requestrespawn();
        else if(!serverloadsmap) engine->pickspawnpoint(localplayer, -1, 0);
        for(mapentity *e : ents.ents) e->entspawned = 0;
        // The name is stored before the best score is looked up, since the alias is built from
        // currentmapname.
        copyfixed(currentmapname, name);
        scores.hide();
        if(identknown("zoom")) setintvar("zoom", -1, true);
        inintermission = false;
        mapstarttime = 0;
        if(name[0]) consoleprint(linegameinfo, "\f2game mode is %s", modename(playmode));
        if(issingleplayermode(playmode))
        {
            fixedstring alias;
            formatfixed(alias, "bestscore_%s", currentmapname);
            const char *best = aliasvalue(alias);
            if(best && best[0]) consoleprint(linegameinfo, "\f2try to beat your best score so far: %s", best);
            regentime = clienttime;
        }
        if(name[0] && firststart && startmenu)
        {
            showgui("main");
            firststart = false;
        }
        // The script's result is a heap string handed to the caller, who has no use for it here
        // and frees it.
        if(identknown("mapstart")) delete[] runscript("mapstart");
    }

    void fpsclient::mapcreated(int sizeexponent) { com.sendgamemessage(msgnewmap, "ri", sizeexponent); }

    // Monsters and movables are reset for editing in the classic single player modes alone;
    // planets and weapons are reset in every mode.
    void fpsclient::prepareedit()
    {
        planets.loadplanets();
        if(isclassicsp(playmode))
        {
            movables.resetmovables(playmode);
            monsters.resetmonsters(playmode);
            resetmodeltriggers();
        }
        weapons.resetweapons();
    }

    // In multiplayer modes this just asks the server, once per life, so repeated key presses do
    // not send repeated requests. In other modes the player is spawned on the spot.
    void fpsclient::requestrespawn()
    {
        fpsplayer &me = *localplayer;
        if(ismultiplayermode(playmode))
        {
            if(spawnrequestlife == me.lifenumber) return;
            com.sendgamemessage(msgspawnrequest, "r");
            spawnrequestlife = me.lifenumber;
            return;
        }
        spawnlocally(me);
        // Spectating wins over editing, and editing over being alive.
        me.lifestate = com.isspectator ? lifespectator : (ineditmode ? lifeediting : lifealive);
        scores.hide();
        lasthittime = 0;
    }

    void fpsclient::spawnlocally(fpsplayer &d)
    {
        engine->pickspawnpoint(&d, chosenrespawnpoint >= 0 ? chosenrespawnpoint : -1, 0);
        resetforspawn(d);
        applyspawnstate(d, playmode);
    }

    // Seconds a dead player must wait: 5, 0 or 10 in the capture modes, 5 in capture the flag,
    // none elsewhere.
    int respawnwait(int mode)
    {
        if(iscapture(mode)) return mode == 13 ? 5 : (mode == 14 ? 0 : 10);
        return isctf(mode) ? 5 : 0;
    }

    // Decides what a dead player's key press brings: a refusal while the wait runs, a notice in
    // arena modes, a respawn with reduced ammo in classic single player, a restart of the map in
    // the dmsp modes, or a plain respawn.
    void fpsclient::respawnifallowed()
    {
        fpsplayer &me = *localplayer;
        if(me.lifestate != lifedead) return;
        // Released even when the respawn is refused, so the press that brings the player back does
        // not also fire.
        me.attackheld = false;
        // Elapsed time is cut to whole seconds. With a wait of 5, 4999 ms counts as 4 and is
        // refused, while 5000 ms is accepted.
        if(respawnwait(playmode) - (clienttime - me.deathtime) / 1000 > 0)
        {
            respawnrefusedtime = clienttime;
            return;
        }
        if(isarena(playmode))
        {
            consoleprint(linegameinfo, "\f2waiting for new round to start...");
            return;
        }
        if(isclassicsp(playmode))
        {
            requestrespawn();
            consoleprint(linegameinfo, "\f2You wasted another life! The monsters stole your armour and some ammo...");
            for(int g = 0; g < guncount; g++)
            {
                if(g == gunpistol) continue;
                int a = deathcopy.ammo[g];
                // Runs after the respawn, so these amounts replace what the spawn gave. A third is
                // kept but at least 5, and 5 or less stays whole: 30 becomes 10, 12 becomes 5, 4
                // stays 4.
                me.ammo[g] = a > 5 ? (a / 3 > 5 ? a / 3 : 5) : a;
            }
            return;
        }
        if(isdmsp(playmode))
        {
            // The mode is set before the map is requested, so that the restart keeps the present
            // mode.
            pendingmode = playmode;
            com.requestmap(currentmapname);
            return;
        }
        requestrespawn();
    }

    // A jump press doubles as a respawn request. Where the spawn is local the player may be alive
    // again by the second line, and the same press is then allowed.
    bool fpsclient::jumpallowed()
    {
        if(!inintermission) respawnifallowed();
        return localplayer->lifestate != lifedead && !inintermission;
    }

    void fpsclient::setattacking(bool down)
    {
        if(inintermission) return;
        localplayer->attackheld = down;
        if(down) respawnifallowed();
    }

    // Handles a death caused by the world itself. The local player dies at once in local modes,
    // but in multiplayer modes just reports it and waits for the server. Monsters take 400 damage,
    // credited to the local player, and inanimate things die, with barrels exploding.
    void fpsclient::killedbyworld(dynent *d)
    {
        if(d == localplayer)
        {
            fpsplayer &me = *localplayer;
            if(me.lifestate != lifealive) return;
            if(!ismultiplayermode(playmode)) announcekill(&me, &me);
            else if(selfkilllife != me.lifenumber)
            {
                // One report per life: the player stays alive here until the answer comes, so this
                // can be reached again meanwhile.
                com.sendgamemessage(msgselfkill, "r");
                selfkilllife = me.lifenumber;
            }
        }
        else if(d->kind == dynai) monsters.monsterpain(*static_cast<fpsplayer *>(d), 400, localplayer);
        else if(d->kind == dyninanimate)
        {
            d->lifestate = lifedead;
            movable *m = movables.find(d);
            if(m && m->enttype == entbarrel) weapons.explode(true, localplayer, d->pos, d, 120, gunbarrel);
        }
    }

    void fpsclient::suicide(fpsclient *cl) { cl->killedbyworld(cl->localplayer); }

    // Armour takes 25 percent of the damage for kind 0, 50 for kind 1 and so on, but no more than
    // is left. With damage 40 and kind 1 the share is 20; if 15 armour remain, 15 are absorbed and
    // health loses 25.
    int armourabsorbs(int damage, int armourkind, int armour)
    {
        int a = damage * (armourkind + 1) * 25 / 100;
        return a < armour ? a : armour;
    }

    // With local set, the damage is worked out and subtracted here and may end in a kill.
    // Otherwise health is left alone and the hit is merely shown, since the server decides the
    // outcome.
    void fpsclient::applydamage(int damage, fpsplayer *d, dynent *actor, bool local)
    {
        if(d->lifestate != lifealive || inintermission) return;
        fpsplayer *viewed = local ? localplayer : viewedplayer();
        // Noted before the early return below, so a hit by the local player registers even when
        // the rest is skipped.
        if(actor == viewed && d != viewed) lasthittime = clienttime;
        if(local)
        {
            int a = armourabsorbs(damage, d->armourkind, d->armour);
            d->armour -= a;
            d->health -= damage - a;
        }
        else if(actor == localplayer) return;
        if(d == viewed)
        {
            engine->adddamageblend(damage);
            engine->adddamagecompass(damage, actor->pos);
            // The view tilts further the way it already leans, and a level view picks a side at
            // random. A hit of 10 rolls it by 20.
            float side = d->roll > 0 ? 1 : (d->roll < 0 ? -1 : (randomint(2) ? 1 : -1));
            d->roll += side * 2 * damage;
            // Raised before the health test below, so in slow motion modes this hit is not taken
            // for a death.
            if(isslowmotion(playmode) && localplayer->health < 1) localplayer->health = 1;
        }
        weapons.damageeffect(damage, d, d != viewed);
        if(d->health > 0)
        {
            if(d == localplayer) engine->startsound(painsound, nullptr);
            else engine->startsound(remotepainsound + randomint(5), &d->pos);
        }
        else if(local) announcekill(d, actor);
    }

    // the name a kill line shows: "you", nothing for a barrel, else the display name
    static void killname(fixedstring &out, const fpsclient &cl, dynent *d)
    {
        if(d == cl.localplayer) copyfixed(out, "you");
        else if(!isplayerlike(d)) out[0] = 0;
        else copyfixed(out, cl.displayname(static_cast<fpsplayer *>(d), nullptr, ""));
    }

    void fpsclient::killline(fpsplayer *d, dynent *actor, int category)
    {
        // each name is copied before the next is formed: display names share one buffer
        fixedstring dname, aname;
        killname(dname, *this, d);
        killname(aname, *this, actor);
        fpsplayer *a = isplayerlike(actor) ? static_cast<fpsplayer *>(actor) : nullptr;
        // The tests run from special to general. Monsters come first, so none of them reaches the
        // team and assassin branches, which treat the killer as a player.
        if(actor->kind == dynai) consoleprint(category, "\f2%s got killed by %s!", dname, aname);
        else if(actor == d || !a) consoleprint(category, "\f2%s suicided%s", dname, d == localplayer ? "!" : "");
        else if(isteammode(playmode) && !strcmp(d->teamname, a->teamname))
        {
            if(d == localplayer) consoleprint(category, "\f2you got fragged by a teammate (%s)", aname);
            else consoleprint(category, "\f2%s fragged a teammate (%s)", aname, dname);
        }
        else if(isassassin(playmode) && d == localplayer)
        {
            const char *role = assassin.ishunter(a) ? "assassin" : (assassin.istarget(a) ? "target" : "friend");
            consoleprint(category, "\f2you got fragged by %s (%s)", aname, role);
            // Removed after the role has been read, because the role is looked up in these same
            // lists.
            assassin.hunters.removeall(a);
        }
        else if(isassassin(playmode) && a == localplayer)
        {
            const char *role = assassin.istarget(d) ? "target +1" : (assassin.ishunter(d) ? "assassin +0" : "friend -1");
            consoleprint(category, "\f2you fragged %s (%s)", dname, role);
            assassin.targets.removeall(d);
        }
        else if(d == localplayer) consoleprint(category, "\f2you got fragged by %s", aname);
        else consoleprint(category, "\f2%s fragged %s", aname, dname);
    }

    void fpsclient::announcekill(fpsplayer *d, dynent *actor)
    {
        if(d->lifestate == lifeediting)
        {
            // An editing player keeps the editing state, and the death is recorded in the state
            // held for when editing ends. No kill line or death effect is shown.
            d->preeditstate = lifedead;
            if(d == localplayer) d->deathcount++;
            else
            {
                d->physpos = d->pos;
                d->interpdelta = vec3(0, 0, 0);
            }
            return;
        }
        if(d->lifestate != lifealive || inintermission) return;
        fpsplayer *viewed = viewedplayer();
        killline(d, actor, d == viewed || actor == viewed ? lineviewedkill : lineotherkill);
        showdeath(d, false);
    }

    // One gib, plus one for each full 25 points of overkill, up to gibcap: 60 gives 3, and 1000 or
    // more gives 41.
    int gibcount(int overkill) { return (overkill / 25 < gibcap ? overkill / 25 : gibcap) + 1; }

    // Puts a player into the dead state and shows it. With alreadydead set, the death is old news:
    // no overkill, no count, no saved copy and no gibs.
    void fpsclient::showdeath(fpsplayer *d, bool alreadydead)
    {
        d->lifestate = lifedead;
        d->deathtime = clienttime;
        // an announced health far below zero still counts as a bounded overkill
        d->overkill = !alreadydead && d->health < 0 ? (d->health < -1000000 ? 1000000 : -d->health) : 0;
        if(d == localplayer)
        {
            scores.show();
            if(identknown("zoom")) setintvar("zoom", -1, true);
            if(!alreadydead)
            {
                editclip *clip = deathcopy.editclipboard;
                // The copy is taken while the player still has what it died with; respawnifallowed
                // later reads the ammo back from it.
                deathcopy = *d;
                deathcopy.editclipboard = clip; // the copy keeps no clipboard of the player's
                d->deathcount++;
            }
            d->attackheld = false;
            d->pitch = d->roll = 0;
            engine->startsound(diesound + randomint(2), nullptr);
            return;
        }
        d->keyleft = d->keyright = d->keyforward = d->keyback = d->wantjump = false;
        d->fwdmove = d->sidemove = 0;
        // Physics and shown position are made equal and the smoothing offset cleared, so the body
        // does not slide on from its last movement.
        d->physpos = d->pos;
        d->interpdelta = vec3(0, 0, 0);
        engine->startsound(diesound + randomint(2), &d->pos);
        if(alreadydead || d->overkill <= 0) return;
        throwgibs(d, overheadpos(d), d->overkill);
    }

    // Throws gibs from one point in random directions. Each direction is cut to unit length, so
    // the speed comes from the separate random value and not from how long the vector was.
    void fpsclient::throwgibs(dynent *d, const vec3 &from, int overkill)
    {
        for(int i = gibcount(overkill); i > 0; i--)
        {
            int x = randomint(100) - 50, y = randomint(100) - 50, z = randomint(100) - 50;
            int lifetime = 1000 + randomint(1000);
            int speed = 20 + randomint(100);
            weapons.newbouncer(from, from + unit(vec3(float(x), float(y), float(z))), true, d, bouncegib, lifetime, speed,
                               nullptr);
        }
    }
}
