// What the local player touches as it moves: jump pads, respawn points,
// teleports and items, and the checks of the mode it plays.
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"
#include "engine/world/world.h"

namespace fps
{
    // Compares the player's feet with every map entity and acts on those in reach. touchentities
    // walks the list: jump pads and teleports act at once, a respawn point is remembered, and an
    // item goes through wantsitem to a request to the server. Jump pads and teleports share one
    // record of the last trigger and its time, which keeps a player standing on one from setting
    // it off on every call.
    enum { jumppadrepeat = 300, teleportrepeat = 500 };
    enum { entteleport = 19, entjumppad = 23, entrespawnpoint = 25 };

    // whether one more of the item would do the player any good
    static bool wantsitem(const fpsplayer &d, int kind)
    {
        // The kind must be an item kind, or the index leaves the table; touchentities checks this
        // before it calls touchitem.
        const itemrow &row = itemtable[kind - firstitemtype];
        switch(kind)
        {
            case itemhealth: return d.health < d.healthlimit;
            case itemhealthboost: return d.healthlimit < row.maximum;
            // Any armour of 100 or more makes green useless, whatever its kind: a player with 150
            // yellow leaves it, one with 80 takes it.
            case itemgreenarmour: return d.armourkind == 0 || d.armour < 100;
            case itemyellowarmour: return d.armourkind == 0 || d.armour < 200;
            case itemquaddamage: return d.quadtimeleft < 30000;
            default: return d.ammo[row.info] < row.maximum;
        }
    }

    // The player gains nothing here. Clearing entspawned makes touchentities pass over the item
    // until it is set again.
    void fpsclient::touchitem(mapentity &e, int index)
    {
        if(!wantsitem(*localplayer, e.entkind)) return;
        com.sendgamemessage(msgitemgrab, "ri", index);
        // asked for once: the pickup happens when the server confirms it
        e.entspawned = 0;
    }

    static void jumppad(fpsclient &cl, fpsplayer &d, const mapentity &e)
    {
        // The wait holds only while the last trigger was also a jump pad, so a teleport in between
        // lifts it.
        if(d.lasttriggertype == entjumppad && cl.clienttime - d.lasttriggertime < jumppadrepeat) return;
        d.lasttriggertype = entjumppad;
        d.lasttriggertime = cl.clienttime;
        // Air time and gathered fall are cleared and the velocity is replaced, not added to, so
        // the pad throws equally far however the player arrived.
        d.airtime = 0;
        d.gravityvel = vec3(0, 0, 0);
        // The sideways attributes are read as signed bytes: 251 becomes -5 and gives -50. The
        // upward one is used whole, so 8 gives 100.
        d.velocity = vec3((int8_t)(e.entattrs[2] & 0xFF) * 10.0f, (int8_t)(e.entattrs[1] & 0xFF) * 10.0f,
                          e.entattrs[0] * 12.5f);
        cl.playgamesound(50, &d);
    }

    void fpsclient::touchentities()
    {
        if(ineditmode || com.isspectator) return;
        fpsplayer &d = *localplayer;
        // Taken once, so the whole pass uses the position the player had at its start.
        vec3 feet(d.pos.x, d.pos.y, d.pos.z - d.heightbelow);
        dynarray<mapentity *> &list = ents.entitylist();
        for(int i = 0; i < list.length; i++)
        {
            mapentity &e = *list[i];
            int kind = e.entkind;
            if(!kind) continue;
            // These kinds work whatever their entspawned flag says; items need it set.
            bool always = kind == entteleport || kind == entjumppad || kind == entrespawnpoint;
            if(!e.entspawned && !always) continue;
            if(e.entpos.distanceto(feet) >= (kind == entteleport ? 16 : 12)) continue;
            switch(kind)
            {
                case entjumppad: jumppad(*this, d, e); break;
                case entrespawnpoint:
                    // Without this test the message and sound would repeat on every call while the
                    // player stands there.
                    if(i == chosenrespawnpoint) break;
                    chosenrespawnpoint = i;
                    consoleprint(linegameinfo, "\f2respawn point set!");
                    engine->startsound(59, nullptr);
                    break;
                case entteleport:
                    if(d.lasttriggertype == entteleport && clienttime - d.lasttriggertime < teleportrepeat) break;
                    d.lasttriggertype = entteleport;
                    d.lasttriggertime = clienttime;
                    ents.teleportentity(i, &d);
                    break;
                default:
                    if(kind >= firstitemtype && kind <= lastitemtype) touchitem(e, i);
                    break;
            }
        }
    }

    void fpsclient::modechecks()
    {
        if(iscapture(playmode)) capture.checkammo();
        else if(isctf(playmode)) ctf.checkflags();
        if(isclassicsp(playmode)) updatemodeltriggers();
    }
}
