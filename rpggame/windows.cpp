// The windows: an object's conversation page with its trading pages, and the
// player's inventory, stats and quests. Each page is built twice a frame; a
// click acts in the pass that reports it. An action that may destroy the
// window's object (a script, a take, a use) ends the build at once.
#include "rpggame/rpg.h"

namespace rpg
{
    // rpgobj::buildgui draws the page named by windowpage, and the page's own buttons change that
    // number, so a click leads to another page on a later build. Trades move an item with takeout
    // and then putinto, and the hold flags given to putinto decide whether it counts for its
    // holder's stats or is offered for sale. Helpers that return true tell their caller to stop
    // reading the object. The player's window shares inventorylist with the selling page.
    enum { white = 0xFFFFFF, grey = 0xAAAAAA, saycolour = 0xDDFFDD, statcolour = 0xFFFFFF, attrcolour = 0xFFAAAA };

    // Acts on the release of the button, so holding it down does not repeat the action.
    static bool clicked(int hit) { return (hit & guireleased) != 0; }

    // oldest first, which is the list back to front; true when one was clicked
    static bool talkbuttons(g3d_gui *g, rpgobj *o, talkoption *t)
    {
        if(!t) return false;
        // A click deeper in the list unwinds at once without drawing the newer options, since the
        // script may have freed them.
        if(talkbuttons(g, o, t->next)) return true;
        // An option already chosen turns grey but can still be clicked.
        if(!clicked(g->addbutton(t->label, t->chosen ? grey : white, "chat"))) return false;
        // Kept in a local because o may be gone once the script has run, and runningquest must
        // still be cleared.
        rpgobjset *set = o->objset;
        set->runningquest = t->quest;
        set->runtalkoption(*t, o, set->playerobject, set->playerobject);
        set->runningquest = nullptr;
        return true;
    }

    static bool forsale(const rpgobj *o)
    {
        for(const rpgobj *i = o->firstitem; i; i = i->nextitem)
            if(i->holdflags & holdforsale) return true;
        return false;
    }

    // true when the object may be gone
    static bool conversationpage(g3d_gui *g, rpgobj *o)
    {
        g->addtab(o->name, white);
        if(o->saytext) g->addtext(o->saytext, saycolour, nullptr);
        if(talkbuttons(g, o, o->talkoptions)) return true;
        if(o->ai)
        {
            // The buy and sell buttons both depend on stock: a character with nothing for sale
            // offers no trade in either direction.
            if(!forsale(o)) return false;
            if(clicked(g->addbutton("buy", white, "coins"))) o->windowpage = 1;
            if(clicked(g->addbutton("sell", white, "coins"))) o->windowpage = 2;
            return false;
        }
        g->formattedtext("worth %d", grey, "coins", o->worth);
        rpgobjset *set = o->objset;
        if(clicked(g->addbutton("take", white, "hand")))
        {
            consoleinfo("\f2you take a %s (worth %d gold)", o->name, o->worth);
            // Taken out of the world's objects before it joins the player's inventory, so it does
            // not sit in both.
            set->removeobject(o);
            set->playerobject->putinto(o, 0);
            return true;
        }
        // Items with a usetype get no use button here; they have to be taken and then selected
        // from the inventory. A use may consume the object, hence the return of true.
        if(!o->usetype && clicked(g->addbutton("use", white, "hand")))
        {
            o->activate();
            return true;
        }
        return false;
    }

    static void buy(rpgobj *seller, rpgobj *i)
    {
        rpgobj *p = seller->objset->playerobject;
        int price = i->worth > 0 ? i->worth : 0; // no trade takes anyone's gold below 0
        if(p->gold < price)
        {
            consoleinfo("\f2you cannot afford this item!");
            return;
        }
        consoleinfo("\f2you bought %s for %d gold", i->name, price);
        p->gold -= price;
        seller->gold += price;
        // Out of the seller's list first, since putinto overwrites the item's link and would cut
        // off the rest of the seller's stock.
        i->takeout();
        // Counted from now on, so the purchase changes the player's stats at once.
        p->putinto(i, holdcounts);
    }

    static void sell(rpgobj *holder, rpgobj *buyer, rpgobj *i)
    {
        // Half the worth, rounded down: 51 sells for 25, while 1 gives 0 and is refused below, as
        // is a negative worth.
        int price = i->worth / 2;
        if(buyer->gold < price)
            consoleinfo("\f2%s cannot afford to buy %s from you!", buyer->name, i->name);
        else if(price <= 0)
            consoleinfo("\f2you cannot sell %s", i->name);
        else
        {
            consoleinfo("\f2you sold %s for %d gold", i->name, price);
            buyer->gold -= price;
            holder->gold += price;
            i->takeout();
            // The item joins the buyer's stock, so the player can buy it back, at its full worth.
            buyer->putinto(i, holdforsale);
        }
    }

    // h's inventory: sold to a buyer, or used without one
    static void inventorylist(g3d_gui *g, rpgobj *h, rpgobj *buyer)
    {
        rpgobjset *set = h->objset;
        for(rpgobj *i = h->firstitem, *next; i; i = next)
        {
            // Read before the click is handled: a sale relinks i into the buyer's list, and a use
            // may destroy it.
            next = i->nextitem;
            // The number shown is the selling price, half the worth, even when there is no buyer
            // and a click uses the item.
            if(!clicked(g->formattedbutton("%s (%d)", white, "coins", i->name, i->worth / 2))) continue;
            if(buyer) sell(h, buyer, i);
            else i->activate(); // the same as the item's own use button: on the player
        }
        // Read after the loop, so a sale made in this pass already shows in the total.
        g->formattedtext("you have %d gold", grey, "info", set->playerobject->gold);
    }

    static void buyingpage(g3d_gui *g, rpgobj *o)
    {
        fixedstring title;
        formatfixed(title, "buying from: %s", o->name);
        g->addtab(title, white);
        for(rpgobj *i = o->firstitem, *next; i; i = next)
        {
            // buy moves i into the player's list, so its link must be read first or the loop would
            // carry on through the player's items.
            next = i->nextitem;
            if((i->holdflags & holdforsale) && clicked(g->formattedbutton("%s (%d)", white, "coins", i->name, i->worth)))
                buy(o, i);
        }
        g->formattedtext("you have %d gold", grey, "info", o->objset->playerobject->gold);
        if(clicked(g->addbutton("done buying", white, "coins"))) o->windowpage = 0;
    }

    static void sellingpage(g3d_gui *g, rpgobj *o)
    {
        fixedstring title;
        formatfixed(title, "selling to: %s", o->name);
        g->addtab(title, white);
        // Lists the player's items with o as the buyer, so a click sells instead of using.
        inventorylist(g, o->objset->playerobject, o);
        if(clicked(g->addbutton("done selling", white, "coins"))) o->windowpage = 0;
    }

    void rpgobj::buildgui(g3d_gui *g, bool sizingpass)
    {
        g->beginwindow(windowopened, 0.015f, &windowtab, true);
        switch(windowpage)
        {
            // Only this page can destroy the object while it is being built; the trading pages
            // move items but leave the trader in place.
            case 0:
                if(conversationpage(g, this))
                {
                    g->endwindow();
                    return; // nothing of this object is read after
                }
                break;
            case 1: buyingpage(g, this); break;
            case 2: sellingpage(g, this); break;
        }
        g->endwindow();
    }

    void rpgclient::buildgui(g3d_gui *g, bool sizingpass)
    {
        const int tabcolour = 0xFFFFF;
        g->beginwindow(playerwindowopened, 0.03f, &playerwindowtab, true);
        rpgobj *p = objset.playerobject;
        // Page 2 shows stats and 3 quests; any other nonzero page falls through to the inventory.
        if(playerwindowpage == 2)
        {
            g->addtab("stats", tabcolour);
            // Stats at zero are left out. The rest show the raw sum and then the effective
            // percentage.
            for(int i = 0; i < statcount; i++)
                if(int v = p->statarray()[i]) g->formattedtext("%s: %d => %d%%", statcolour, "info", statnames[i], v, p->effective(i));
            for(int i = 0; i < attrcount; i++)
                if(int v = p->attrarray()[i]) g->formattedtext("%s: %d", attrcolour, "info", attrnames[i], v);
        }
        else if(playerwindowpage == 3)
        {
            // Two passes over the same log, active quests first, so each group gets its own tab
            // without a second list.
            for(int done = 0; done < 2; done++)
            {
                g->addtab(done ? "completed quests" : "active quests", tabcolour);
                for(questentry *q = objset.questlog; q; q = q->next)
                    if(q->done == (done != 0)) g->formattedtext("%s: %s", grey, "info", q->giver, q->text ? q->text : "");
            }
        }
        else
        {
            g->addtab("inventory", tabcolour);
            inventorylist(g, p, nullptr);
        }
        g->endwindow();
    }
}
