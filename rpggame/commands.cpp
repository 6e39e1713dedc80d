// The object set's script commands: four for every stat, two for every
// attribute, and those that build objects, inventories and dialogues. Every
// one acts on the top of the object stack (and the one below it).
#include <stdlib.h>
#include "rpggame/rpg.h"

namespace rpg
{
    // Pairs the object set with a stat or attribute index, so that one function can serve the
    // commands of all stats.
    typedef rpgobjset::fieldbinding binding;

    static void setstat(binding *b, int *v) { b->set->top()->statarray()[b->index] = *v; }
    static void getstat(binding *b) { returnint(b->set->top()->statarray()[b->index]); }
    // Unlike its neighbours this leaves the stack alone: the curve belongs to the stat, not to one
    // object.
    static void defstat(binding *b, int *divisor, int *multiplier) { setstatcurve(b->index, *divisor, *multiplier); }
    // Returns the value worked out by effective, where getstat returns the stored number.
    static void effstat(binding *b) { returnint(b->set->top()->effective(b->index)); }
    static void setattr(binding *b, int *v) { b->set->top()->attrarray()[b->index] = *v; }
    static void getattr(binding *b) { returnint(b->set->top()->attrarray()[b->index]); }

    static void r_model(rpgobjset *s, char *text) { s->top()->model = s->intern(text); }
    static void r_spawn(rpgobjset *s, char *text) { s->spawn(text); }
    static void r_pop(rpgobjset *s) { s->pop(); }
    static void r_swap(rpgobjset *s) { s->swap(); }
    static void r_say(rpgobjset *s, char *text) { s->top()->saytext = s->intern(text); }
    static void r_action_use(rpgobjset *s, char *text) { s->top()->useoption.script = s->intern(text); }
    static void r_use(rpgobjset *s) { s->top()->activate(); }
    static void r_applydamage(rpgobjset *s, int *amount) { s->top()->hurt(*amount, s->second()); }

    // The stack repeats entries, so top and second may be one object, or
    // second may sit inside top: holding either would loop. Nor may the
    // player or an object standing in the world be held, as each has its own
    // owner that frees it.
    static void r_contain(rpgobjset *s, char *text)
    {
        // The top object goes into the one below it, so a script must have the holder on the stack
        // before the item.
        rpgobj *item = s->top(), *holder = s->second();
        if(item == holder || item->holds(holder) || item == s->playerobject || item->body) return;
        // Text that does not begin with a number gives 0, meaning no flags.
        int flags = (int)strtol(text, nullptr, 10);
        // The item leaves its present holder first, so that it is never listed in two inventories.
        item->takeout();
        holder->putinto(item, flags);
    }

    // Adds a talk option to the top object. A label it already has changes nothing and gives null,
    // so the first script stays and r_quest can tell that the quest is already there.
    static talkoption *addoption(rpgobjset *s, const char *label, const char *script)
    {
        rpgobj *o = s->top();
        if(o->findoption(label)) return nullptr;
        talkoption *t = new talkoption;
        t->label = s->intern(label);
        t->script = s->intern(script);
        // New options go to the front, so the list runs from newest to oldest.
        t->next = o->talkoptions;
        o->talkoptions = t;
        return t;
    }

    static void r_action(rpgobjset *s, char *label, char *script) { addoption(s, label, script); }

    static void r_quest(rpgobjset *s, char *label, char *script)
    {
        talkoption *t = addoption(s, label, script);
        // Running the same script twice therefore neither logs the quest again nor repeats the
        // message.
        if(!t) return;
        rpgobj *o = s->top();
        questentry *q = new questentry;
        q->giver = o->name;
        // The quest text is whatever the object says at this moment, so r_say must come before
        // r_quest in a script.
        q->text = o->saytext;
        q->next = s->questlog;
        s->questlog = q;
        // Ties the option to its log entry, so the quest can be reached from the option.
        t->quest = q;
        consoleinfo("\f2you have accepted a quest for %s", o->name);
    }

    // Moves a named item from the player to the top object and runs found, or runs missing if the
    // player has no such item. In that case nothing moves and no quest ends.
    static void r_take(rpgobjset *s, char *name, char *found, char *missing)
    {
        rpgobj *item = s->playerobject->finditem(name);
        if(!item)
        {
            runscriptint(missing);
            return;
        }
        item->takeout();
        s->top()->putinto(item, 0);
        consoleinfo("\f2you hand over a %s", item->name);
        // Handing over an item finishes a quest only while one is set as running; otherwise it is
        // a plain exchange.
        if(s->runningquest)
        {
            consoleinfo("\f2you finish a quest for %s", s->runningquest->giver);
            s->runningquest->done = true;
        }
        // The script runs last, when the item has moved and the quest is marked done, so it sees
        // the finished state and may itself change the stack.
        runscriptint(found);
    }

    static void r_give(rpgobjset *s, char *name)
    {
        rpgobj *item = s->top()->finditem(name);
        // If the top object lacks the item, nothing happens and no message appears. The second
        // test keeps the player from being put into its own inventory.
        if(!item || item == s->playerobject) return;
        item->takeout();
        consoleinfo("\f2you receive a %s", item->name);
        s->playerobject->putinto(item, 0);
    }

    void rpgobjset::registercommands()
    {
        fixedstring name;
        // All names are built in one buffer that the next call overwrites, so each is interned
        // before a command keeps it.
        auto named = [&](const char *format, const char *field) {
            formatfixed(name, format, field);
            return intern(name);
        };
        for(int i = 0; i < statcount; i++)
        {
            // The commands keep this pointer, so the binding, and with it the object set, must
            // stay in place for as long as they can be called.
            binding *b = &statbindings[i];
            *b = { this, i };
            // The letters describe the script arguments and must agree with the function's
            // parameters: i for an int pointer, s for text. Thus defstat, with a divisor and a
            // multiplier, has "ii".
            commands.append(new rpgcommand(named("r_%s", statnames[i]), setstat, "i", b));
            commands.append(new rpgcommand(named("r_get_%s", statnames[i]), getstat, "", b));
            commands.append(new rpgcommand(named("r_def_%s", statnames[i]), defstat, "ii", b));
            commands.append(new rpgcommand(named("r_eff_%s", statnames[i]), effstat, "", b));
        }
        for(int i = 0; i < attrcount; i++)
        {
            binding *b = &attrbindings[i];
            *b = { this, i };
            commands.append(new rpgcommand(named("r_%s", attrnames[i]), setattr, "i", b));
            commands.append(new rpgcommand(named("r_get_%s", attrnames[i]), getattr, "", b));
        }
        // From here on the commands receive the set itself instead of a binding, as they need no
        // index.
        commands.append(new rpgcommand("r_model", r_model, "s", this));
        commands.append(new rpgcommand("r_spawn", r_spawn, "s", this));
        commands.append(new rpgcommand("r_contain", r_contain, "s", this));
        commands.append(new rpgcommand("r_pop", r_pop, "", this));
        commands.append(new rpgcommand("r_swap", r_swap, "", this));
        commands.append(new rpgcommand("r_say", r_say, "s", this));
        commands.append(new rpgcommand("r_quest", r_quest, "ss", this));
        commands.append(new rpgcommand("r_action", r_action, "ss", this));
        commands.append(new rpgcommand("r_action_use", r_action_use, "s", this));
        commands.append(new rpgcommand("r_take", r_take, "sss", this));
        commands.append(new rpgcommand("r_give", r_give, "s", this));
        commands.append(new rpgcommand("r_use", r_use, "", this));
        commands.append(new rpgcommand("r_applydamage", r_applydamage, "i", this));
    }
}
