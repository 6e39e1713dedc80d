// Objects: the stat curve, inventories, spawn templates, regeneration, harm
// and death with its loot, and the use of items. Every object operation runs
// inside the frame update, a window or a script command.
#include <math.h>
#include "rpggame/rpg.h"
#include "engine/fx/fx.h"
#include "engine/sound/sound.h"

namespace rpg
{
    // Items hang in a singly linked list from their holder, and the holder's stats are the sums
    // over the items that count, rebuilt by recomputestats whenever putinto or takeout changes
    // such an item. regenerate and hurt move hp, while useitem charges mana and passes on to
    // applyuse, which runs the script and uses up limited items. This table's order must match the
    // stat indexes, since the player's window prints statnames[i] beside statarray()[i].
    const char *const statnames[statcount] = { "melee", "ranged", "magic", "hpregen", "manaregen", "maxhp",
                                               "maxmana", "attackspeed", "movespeed", "jumpheight", "tradeskill",
                                               "feared", "stealth", "hostility", "stata", "statb", "statc" };
    // Read by the same index as attrarray() in the player's window, so a reordering here would
    // mislabel the values.
    const char *const attrnames[attrcount] = { "ai", "hp", "mana", "gold", "worth", "useamount", "usetype",
                                               "damage", "maxrange", "maxangle", "attackrate", "manacost",
                                               "effect", "attra", "attrb", "attrc", "usesound" };

    // Static storage starts at zero, so a stat whose curve was never set has divisor 0 and takes
    // the early return in effectivevalue.
    static struct
    {
        int divisor, multiplier;
    } statcurve[statcount];

    void setstatcurve(int stat, int divisor, int multiplier)
    {
        statcurve[stat].divisor = divisor;
        statcurve[stat].multiplier = multiplier;
    }

    // Scripts may read a value before the data has set its curve, and a
    // negative stat can take the quotient below zero: both read as 100.
    int effectivevalue(int stat, int v)
    {
        int divisor = statcurve[stat].divisor;
        if(divisor <= 0) return 100;
        // Integer division makes the curve climb in steps, and the 1 makes a stat of 0 give log 1,
        // hence exactly 100. With divisor 10 and multiplier 50, a stat of 30 gives q = 4, then
        // 69.3 cut to 69, and a result of 169.
        int q = v / divisor + 1;
        if(q <= 0) return 100;
        float f = float(q);
        return int((long double)logf(f) * statcurve[stat].multiplier) + 100;
    }

    rpgobj::~rpgobj()
    {
        destroyinventory();
        // a list unlinked with takeout has no next; the rest of a held list goes with its first
        for(rpgobj *o = nextitem; o;)
        {
            rpgobj *next = o->nextitem;
            // Cut the link before deleting, or the destructor of o would walk and free the same
            // remaining items that this loop still holds.
            o->nextitem = nullptr;
            delete o;
            o = next;
        }
        nextitem = nullptr;
        // The player's body is a member of the client, so it must not be destroyed through the
        // object set.
        if(body && objset && body != &objset->client->player) objset->destroybody(body);
        body = nullptr;
        for(talkoption *t = talkoptions; t;)
        {
            talkoption *next = t->next;
            delete t;
            t = next;
        }
    }

    void rpgobj::destroyinventory()
    {
        rpgobj *first = firstitem;
        firstitem = nullptr;
        delete first; // takes the rest of the list with it
    }

    // Climbs the chain of holders from o, so an item inside a held item counts too. An object does
    // not hold itself, and null gives false.
    bool rpgobj::holds(const rpgobj *o) const
    {
        for(const rpgobj *h = o ? o->holder : nullptr; h; h = h->holder) if(h == this) return true;
        return false;
    }

    talkoption *rpgobj::findoption(const char *label) const
    {
        for(talkoption *t = talkoptions; t; t = t->next) if(!strcmp(t->label, label)) return t;
        return nullptr;
    }

    rpgobj *rpgobj::finditem(const char *itemname) const
    {
        // Looks at direct contents only. putinto adds at the front, so among items of the same
        // name the latest one added is found.
        for(rpgobj *o = firstitem; o; o = o->nextitem) if(!strcmp(o->name, itemname)) return o;
        return nullptr;
    }

    void rpgobj::runspawntemplate()
    {
        // Emptied first so that running the template again does not pile a second set of items on
        // the first. An object named rat runs the alias spawn_rat.
        destroyinventory();
        fixedstring alias;
        formatfixed(alias, "spawn_%s", name);
        runscriptint(alias);
    }

    void rpgobj::putinto(rpgobj *item, int flags)
    {
        // This overwrites the item's link, so the item must already be out of any other list;
        // callers moving a held item use takeout first.
        item->nextitem = firstitem;
        item->holder = this;
        firstitem = item;
        item->holdflags = flags;
        if(flags & holdcounts) recomputestats();
    }

    void rpgobj::takeout()
    {
        rpgobj *h = holder;
        if(!h) return;
        // Walks the addresses of the links rather than the items, so removing the first item needs
        // no special case.
        for(rpgobj **link = &h->firstitem; *link; link = &(*link)->nextitem)
            if(*link == this)
            {
                *link = nextitem;
                break;
            }
        holder = nullptr;
        nextitem = nullptr;
        // Done after unlinking, so that the new totals leave this item out. An item that never
        // counted changes nothing.
        if(holdflags & holdcounts) h->recomputestats();
    }

    // The totals are rebuilt from zero, so a value written straight into the holder's stats is
    // lost here. Counted items with melee 5 and 3 give the holder 8.
    void rpgobj::recomputestats()
    {
        int *s = statarray();
        for(int i = 0; i < statcount; i++) s[i] = 0;
        for(rpgobj *o = firstitem; o; o = o->nextitem)
            if(o->holdflags & holdcounts)
                for(int i = 0; i < statcount; i++) s[i] += o->statarray()[i];
    }

    // one step a call: after a pause the steps catch up a frame at a time
    void rpgobj::regenerate()
    {
        int now = objset->client->clientclock;
        if(now - regenclock <= 1000) return;
        // Advancing by 1000 instead of to now keeps the remainder. With regenclock 1000 and now at
        // 3500, two calls bring it to 3000 and the third waits.
        regenclock += 1000;
        // At an effective 100 a step gives 2 hp and 3 mana; a value under 50 gives no hp, because
        // the division drops the fraction.
        hp += effective(stathpregen) / 50;
        mana += 3 * effective(statmanaregen) / 100;
        int maxhpv = effective(statmaxhp), maxmanav = effective(statmaxmana);
        if(hp > maxhpv) hp = maxhpv;
        if(mana > maxmanav) mana = maxmanav;
    }

    void rpgobj::hurt(int amount, rpgobj *attacker)
    {
        // harm lands on a body from a body
        if(!body || !attacker || !attacker->body) return;
        // This points into the attacker's body, so the chase follows as that body moves.
        body->chasepoint = &attacker->body->pos;
        emitsplash(3, 5 * amount, 1000, body->pos);
        fixedstring text;
        formatfixed(text, "@%d", amount);
        emittext(body->pos, text, 8, 1000 * 2);
        hp -= amount;
        if(hp > 0) return;
        hp = 0;
        body->lifestate = lifedead;
        body->attackheld = false;
        // Reused as the time of death, from which updateplayer counts the player's delay before
        // revival.
        body->lastattack = objset->client->clientclock;
        windowopened = 0;
        consoleinfo("%s killed: %s", attacker->name, name);
        for(;;)
        {
            // Each round searches from the head again, because takeout has just changed the list.
            // Items without holddrops stay with the dead.
            rpgobj *loot = firstitem;
            while(loot && !(loot->holdflags & holddrops)) loot = loot->nextitem;
            if(!loot) break;
            loot->takeout();
            // The pushed object is what placeobject puts into the world, so the two calls belong
            // together.
            objset->push(loot);
            objset->placeobject(body->pos, float(randomint(360)));
        }
    }

    bool rpgobj::paymana(rpgobj *item)
    {
        // A cost equal to the remaining mana is accepted. A refusal changes nothing and plays no
        // sound, and only the player is told.
        if(mana < item->manacost)
        {
            if(this == objset->playerobject) consoleinfo("\f2not enough mana");
            return false;
        }
        mana -= item->manacost;
        if(item->usesound) startsound(item->usesound, body ? &body->pos : nullptr, nullptr);
        return true;
    }

    // The return value says whether the item was used; consumed says whether that use finished it
    // off, and is set on every path when given.
    bool rpgobj::useitem(rpgobj *target, rpgcharacter *user, bool pay, bool *consumed)
    {
        if(consumed) *consumed = false;
        if(!useoption.script) return false;
        rpgobj *userobj = user ? user->object : nullptr;
        // Paid before the script runs, so a refusal prevents the effect as well. A use without a
        // user costs nothing.
        if(pay && userobj && !userobj->paymana(this)) return false;
        bool gone = applyuse(userobj, target);
        if(consumed) *consumed = gone;
        return true;
    }

    bool rpgobj::applyuse(rpgobj *userobj, rpgobj *target)
    {
        if(!useoption.script) return false;
        // An empty script still counts as a use: nothing runs, but the amount below goes down.
        if(*useoption.script)
        {
            objset->push(userobj ? userobj : objset->playerobject);
            objset->push(target);
            objset->push(this);
            runscriptint(useoption.script);
            useoption.chosen = true;
        }
        // An amount of 0 means unlimited uses. From 2, the first use leaves 1 and returns false;
        // the second reaches 0, hands the item to usedup and returns true.
        if(!useamount || --useamount) return false;
        objset->usedup(this);
        return true;
    }

    void rpgobj::activate()
    {
        // An item with a usetype is only selected here, and updateplayer passes it to strike when
        // the player attacks. One without acts at once on the player, who also pays its mana.
        if(usetype)
        {
            consoleinfo("\f2using: %s", name);
            objset->activeitem = this;
        }
        else useitem(objset->playerobject, &objset->client->player, true);
    }
}
