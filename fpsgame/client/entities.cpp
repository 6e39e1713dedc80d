// The shooter's entity kinds and what it does with map entities.
#include "fpsgame/client/entities.h"
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/world/world.h"
#include "engine/driver/driver.h"

namespace fps
{
    // These numbers are the kinds' positions in the name and model tables below, so a kind cannot
    // be renumbered without moving its entries there.
    enum
    {
        entmapmodel = 2, entteleport = 19, entteledest = 20, entmonster = 21, entjumppad = 23, entbase = 24,
        entrespawnpoint = 25, entflag = 30
    };
    // A value of a trigger's third attribute, not an entity kind, although kind 29 exists too.
    enum { exittrigger = 29 };

    // Indexed by kind, so the order is fixed: entry 19 is "teleport", matching entteleport.
    static const char *const kindnames[shooterentitykinds] = {
        "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight",
        "shells", "bullets", "rockets", "riflerounds", "grenades", "cartridges", "health", "healthboost",
        "greenarmour", "yellowarmour", "quaddamage", "teleport", "teledest", "monster", "carrot", "jumppad",
        "base", "respawnpoint", "box", "barrel", "platform", "elevator", "flag", "planet", "", "", "", ""};

    const char *const itemmodelnames[shooterentitykinds] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        "ammo/shells", "ammo/bullets", "ammo/rockets", "ammo/rrounds", "ammo/grenades", "ammo/cartridges", "health",
        "boost", "armor/green", "armor/yellow", "quad", "teleporter", nullptr, nullptr, "carrot", nullptr,
        nullptr, "checkpoint", nullptr, nullptr, nullptr, nullptr, nullptr, "planet", nullptr, nullptr, nullptr, nullptr};

    const char *entities::entitytypename(int type) const
    {
        // The bounds test lets a caller pass a number that is no known kind and get an empty name
        // instead of a read outside the table.
        return type >= 0 && type < shooterentitykinds ? kindnames[type] : "";
    }

    mapentity *entities::createentity() { return new mapentity; }

    void entities::entitychanged(int index)
    {
        if(index < 0 || index >= ents.length) return;
        const mapentity &e = *ents[index];
        // The 9 in the format must equal the number of integers after it: index, three
        // coordinates, kind and four attributes.
        cl.com.sendgamemessage(msgentityedit, "ri9", index, wirecoord(e.entpos.x), wirecoord(e.entpos.y),
                               wirecoord(e.entpos.z), (int)e.entkind, (int)e.entattrs[0], (int)e.entattrs[1],
                               (int)e.entattrs[2], (int)e.entattrs[3]);
    }

    void entities::loadextradata(mapentity &e, const char *buf)
    {
        // older maps numbered the shooter's kinds lower
        int version = querymapversion();
        // The two branches exclude each other, so a kind is shifted once. In a version 10 map kind
        // 17 becomes 19, the teleport; in a version 12 map kind 18 does.
        if(version <= 10)
        {
            if(e.entkind >= 7) e.entkind += 2;
        }
        else if(version <= 12)
        {
            if(e.entkind >= 8) e.entkind += 1;
        }
    }

    float entities::dropoffset(const mapentity &e) const
    {
        // Map models, bases and flags get no offset; other kinds get 4 units.
        return e.entkind == entmapmodel || e.entkind == entbase || e.entkind == entflag ? 0.0f : 4.0f;
    }

    void entities::triggeranimated(mapentity &e) { cl.engine->startsound(31, &e.entpos); }

    void entities::triggerfired(mapentity &e)
    {
        // Triggers with another value in the third attribute do nothing here.
        if(e.entattrs[2] != exittrigger) return;
        cl.monsters.endlevel(false);
    }

    // Puts the local player's yaw, cut to a whole number, into the first attribute of kinds that
    // have a facing, so a new entity faces as its maker does.
    void entities::fixupentity(mapentity &e)
    {
        int16_t yaw = (int16_t)cl.localplayer->yaw;
        int16_t *a = e.entattrs;
        switch(e.entkind)
        {
            case entbox: case entbox + 1: case entbox + 2: case entelevator: case entflag:
                // Copied from the top down so that no value is overwritten before it has moved: 5,
                // 6, 7 becomes yaw, 5, 6, 7, and the old fourth value is dropped.
                a[3] = a[2];
                a[2] = a[1];
                a[1] = a[0];
                a[0] = yaw;
                break;
            case entteledest: case entmonster:
                // The tag given first moves to the second attribute, where teleportentity looks
                // for it.
                a[1] = a[0];
                a[0] = yaw;
                break;
            case entrespawnpoint: a[0] = yaw; break;
        }
    }

    // Kinds without a branch, and a teleport without a matching destination, leave the caller's
    // values as they were.
    void entities::editorradius(const mapentity &e, float &radius, float &angle, vec3 &dir) const
    {
        int kind = e.entkind;
        if(kind == entmapmodel || kind == entteledest || kind == entmonster || (kind >= entrespawnpoint && kind <= entflag))
        {
            radius = 4;
            yawpitchdir(e.entattrs[0], 0, 1, 0, dir);
        }
        else if(kind == entteleport)
        {
            // The first destination in the list with the teleport's tag gives the direction, and
            // its distance becomes the radius.
            for(const mapentity *t : ents)
                if(t->entkind == entteledest && t->entattrs[1] == e.entattrs[0])
                {
                    radius = e.entpos.distanceto(t->entpos);
                    // A destination at the teleport's own position would divide by zero, so dir is
                    // then left alone.
                    if(radius > 0) dir = (t->entpos - e.entpos) / radius;
                    return;
                }
        }
        else if(kind == entjumppad)
        {
            radius = 4;
            // The low byte of the sideways attributes is read as signed, so 246 means -10 and
            // pushes by -100. The upward one is used whole: 10 gives 125.
            vec3 push((int8_t)(e.entattrs[2] & 0xFF) * 10.0f, (int8_t)(e.entattrs[1] & 0xFF) * 10.0f, e.entattrs[0] * 12.5f);
            if(!push.iszero()) dir = push / push.length();
        }
    }

    // Pairs a teleport's first attribute with a destination's second, and takes the new yaw from
    // the destination's first. Without a match the body stays where it is and a warning is
    // printed.
    void entities::teleportentity(int i, dynent *d)
    {
        if(i < 0 || i >= ents.length) return;
        int tag = ents[i]->entattrs[0];
        int first = nextentoftype(entteledest, 0, -1, -1);
        for(int e = first; e >= 0; )
        {
            const mapentity &dest = *ents[e];
            if(dest.entattrs[1] == tag)
            {
                d->pos = dest.entpos;
                d->yaw = dest.entattrs[0];
                d->pitch = 0;
                d->velocity = vec3(0, 0, 0);
                // The search for a free spot works from the position just set, so it has to come
                // after the move and before the body enters the cache.
                cl.engine->findspawnspot(d, false);
                cl.engine->adddynenttocache(d);
                if(d == cl.localplayer)
                {
                    // Only the local player's teleport is sent to the server. Other bodies just
                    // sound at their new position.
                    cl.com.sendgamemessage(msgsound, "i", 14);
                    cl.engine->startsound(14, nullptr);
                }
                else cl.engine->startsound(14, &d->pos);
                return;
            }
            e = nextentoftype(entteledest, e + 1, -1, -1);
            // Coming back to the first destination means all were tried, which keeps an unmatched
            // tag from looping forever.
            if(e == first) break;
        }
        consoleprint(linewarning, "no teleport destination for tag %d", tag);
    }
}
