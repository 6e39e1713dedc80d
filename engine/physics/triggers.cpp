// Map-model triggers: doors, lifts, switches and vanishing objects that the
// player sets off by coming near.  Each trigger runs a one-second animation
// and may hold, return, vanish or run the map's alias for its tag.
#include "engine/physics/physicsinternal.h"
#include "engine/core/core.h"

// Each update walks the map's entities and moves every trigger through a small state machine kept
// in the entity itself: a state and the clock value at which it last changed. The player's
// nearness starts a trigger, its flags choose what follows the animation, and a tag ties it to a
// script alias and to locked triggers of the same tag. Those do not open by touch but wait for
// settriggers, called when another trigger's animation ends or from script. The alias learns what
// happened from triggerstate: 1 fired, 0 going back, -1 a locked one touched.
INTVAR(triggerstate, -1, 0, 1, 0);

enum { triggeridle = 0, triggering = 1, triggered = 2, triggerresetting = 3, triggergone = 4 };
enum { animationms = 1000, autoresetms = 6000 };

namespace
{
    // The mask keeps the index within 0 to 15, so an attribute of 18 reads entry 2.
    int triggerflags(const mapentity &e) { return triggertypes[e.entattrs[2] & 15]; }
    bool istrigger(const mapentity &e) { return e.entkind == entmapmodel && e.entattrs[2] != 0; }

    // the world as the triggers see it now
    triggersense sensenow()
    {
        // Without a player, feet and radius are not filled in here. That holds because
        // updatemodeltriggers returns on a false alive before reading them, and settriggers uses
        // just the clock and anyonenear.
        triggersense s;
        s.now = gameclock;
        s.anyonenear = dynentnear;
        if(playerent)
        {
            s.feet = playerent->pos;
            s.feet.z -= playerent->heightbelow;
            s.radius = playerent->hradius;
            s.alive = playerent->lifestate == lifealive;
        }
        else s.alive = false;
        return s;
    }

    void changestate(mapentity &e, int state, int now)
    {
        e.enttrigstate = uint8_t(state);
        e.enttrigmillis = now;
        if(triggerflags(e) & triganimate && gameentities) gameentities->triggeranimated(e);
    }

    // a wide trigger does not swing back onto anyone standing by it
    bool blockedreset(const mapentity &e, const triggersense &s)
    {
        return triggerflags(e) & trigwide && s.anyonenear && s.anyonenear(e.entpos, 20);
    }

    void startreset(mapentity &e, const triggersense &s)
    {
        if(blockedreset(e, s)) return;
        changestate(e, triggerresetting, s.now);
        if(gameentities) gameentities->triggerfired(e);
        if(e.entattrs[3]) runleveltrigger(e.entattrs[3], 0);
    }

    // The stamp does double duty: it times the animation, and in the resting states a value other
    // than zero means the player must first leave, or time must pass, before the next move.
    void updatetrigger(mapentity &e, const triggersense &s)
    {
        int flags = triggerflags(e), tag = e.entattrs[3];
        float range = flags & trigwide ? 20 : 12;
        // Measured from the edge of the player's body: with a radius of 4, a narrow trigger reacts
        // below a distance of 16.
        bool inrange = e.entpos.distanceto(s.feet) - s.radius < range;
        switch(e.enttrigstate)
        {
        case triggeridle:
            if(e.enttrigmillis)
            {
                // without these bits a trigger that fired once stays spent for the map
                if(flags & (trigrearm | trigautoreset | triglocked) && !inrange) e.enttrigmillis = 0;
            }
            else if(inrange)
            {
                if(flags & triglocked)
                {
                    if(tag)
                    {
                        // stamped first: the alias may change the map under us
                        e.enttrigmillis = s.now;
                        runleveltrigger(tag, -1);
                    }
                }
                else
                {
                    changestate(e, triggering, s.now);
                    if(gameentities) gameentities->triggerfired(e);
                    if(tag) runleveltrigger(tag, 1);
                }
            }
            break;
        case triggering:
        case triggerresetting:
        {
            if(s.now - e.enttrigmillis < animationms) break;
            int old = e.enttrigstate;
            // the other locked triggers of the tag follow
            if(tag)
            {
                if(old == triggering) settriggers(tag, triggeridle, triggering, s);
                else settriggers(tag, triggered, triggerresetting, s);
            }
            // Vanishing wins over holding. The stamp is left at the animation's start, so the
            // trigger comes to rest already spent.
            if(flags & trigvanish) e.enttrigstate = triggergone;
            else if(old == triggering && flags & trighold) e.enttrigstate = triggered;
            else e.enttrigstate = triggeridle;
            break;
        }
        case triggered:
            if(inrange)
            {
                if(!e.enttrigmillis) startreset(e, s);
            }
            else if(flags & trigautoreset)
            {
                // Counted from the start of the animation: fired at 10000 and held from 11000, it
                // goes back from 16000 on, once the player is out of range. A blocked reset
                // changes nothing and is tried again on the next update.
                if(s.now - e.enttrigmillis >= autoresetms) startreset(e, s);
            }
            else if(flags & trigrearm) e.enttrigmillis = 0;
            break;
        default: break;
        }
    }
}

void updatemodeltriggers(const triggersense &s)
{
    // A dead player freezes all triggers; an animation that ran out meanwhile ends on the first
    // update after.
    if(!s.alive) return;
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++)
        if(istrigger(*ents[i])) updatetrigger(*ents[i], s);
}

void updatemodeltriggers() { updatemodeltriggers(sensenow()); }

void resetmodeltriggers()
{
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++)
    {
        mapentity &e = *ents[i];
        if(!istrigger(e)) continue;
        // Written directly, not through changestate, so no animation hook runs and the zero stamp
        // leaves the trigger ready to fire. Vanished ones come back too.
        e.enttrigstate = triggeridle;
        e.enttrigmillis = 0;
    }
}

void settriggers(int tag, int from, int to, const triggersense &s)
{
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++)
    {
        mapentity &e = *ents[i];
        // Unlocked triggers of the tag are left alone, as are locked ones not in the from state.
        if(!istrigger(e) || e.entattrs[3] != tag || e.enttrigstate != from || !(triggerflags(e) & triglocked)) continue;
        if(to == triggerresetting && blockedreset(e, s)) continue;
        changestate(e, to, s.now);
    }
}

void settriggers(int tag, int from, int to)
{
    triggersense s = sensenow();
    settriggers(tag, from, to, s);
}

void runleveltrigger(int tag, int state)
{
    fixedstring name;
    formatfixed(name, "level_trigger_%d", tag);
    // Without an alias for the tag, triggerstate keeps its previous value.
    if(!identknown(name)) return;
    // straight into the storage: the alias reads it, no hook and no range
    triggerstate = state;
    runscriptint(name);
}

static void trigger(int *tag, int *state)
{
    if(*state) settriggers(*tag, triggeridle, triggering);
    else settriggers(*tag, triggered, triggerresetting);
}
SCRIPTCOMMAND(trigger, "ii");
