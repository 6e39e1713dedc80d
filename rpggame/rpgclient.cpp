// The role-playing client: each frame's world update (objects, their windows,
// the player's death and return home), the start of a map, the sounds of
// physics events and the player's own window.
#include "rpggame/rpg.h"
#include "engine/fx/fx.h"
#include "engine/sound/sound.h"
#include "engine/driver/driver.h"

namespace rpg
{
    // Each frame goes through frameupdate, which sets clientclock, moves the objects and then the
    // player; regeneration, death and revival are timed against that clock. mapstarted clears
    // startmarker, so the first frame on a map only records a start time. An object's window is
    // opened or closed by distance during its update, and addgameguis later places whatever is
    // open. The two static functions at the top only forward console commands.
    static void mapcommand(rpgclient *c, char *name) { loadmap(name, nullptr); }
    static void showplayerguicommand(rpgclient *c, int *page) { c->showplayergui(*page); }

    static void initplayer(rpgcharacter &p, rpgclient *c)
    {
        p.yaw = 0;
        p.topspeed = 100;
        p.kind = dynplayer;
        p.client = c;
        p.chasepoint = &p.pos;
    }

    // The comma expression in the objset initializer runs initplayer first, so the player already
    // has its kind and client when the object set's constructor runs.
    rpgclient::rpgclient()
        : entities(this), objset((initplayer(player, this), this)),
          mapcmd("map", mapcommand, "s", this), showplayerguicmd("showplayergui", showplayerguicommand, "i", this)
    {
        player.object = objset.playerobject;
    }

    // Index 0 is the player and the objects follow, shifted by one: with 3 objects, index 3 gives
    // objects[2] and index 4 gives null.
    dynent *rpgclient::dynentat(int index)
    {
        if(index == 0) return &player;
        if(index > 0 && index <= objset.objects.length) return objset.objects[index - 1]->body;
        return nullptr;
    }

    void rpgclient::updateobject(rpgobj *o, int framestep)
    {
        rpgcharacter *b = o->body;
        // Measured before the move below, so the window test uses where the object stood at the
        // start of its update.
        float d = b->pos.distanceto(player.pos);
        if(o->ai)
        {
            aistep(o, framestep);
            o->regenerate();
        }
        moveentitystep(b, 10, false, framestep);
        updatewindow(o, d);
    }

    // windows open near and close farther off, so that they do not flicker;
    // the hostile never talk
    void rpgclient::updatewindow(rpgobj *o, float d)
    {
        // An item opens its window under 24 and closes it beyond 48; a character uses 40 and 96.
        // At distance 30 an item's window stays as it was, open or closed.
        bool item = o->ai == 0;
        if(o->windowopened)
        {
            if(d > (item ? 48 : 96)) o->windowopened = 0;
        }
        else if(d < (item ? 24 : 40) && o->body->lifestate == lifealive && o->ai <= 1)
        {
            // The time doubles as the open flag: nonzero means open, and buildgui hands it to
            // beginwindow.
            o->windowopened = realclock;
            o->windowpage = 0;
        }
    }

    void rpgclient::updateplayer(const vec3 &aimpoint, int framestep)
    {
        updatebolt(&player, framestep);
        if(player.lifestate == lifedead)
        {
            // hurt stamps lastattack at the moment of death, so a player killed at 20000 lies
            // still up to 25000 and revives on the first later frame.
            if(clientclock - player.lastattack <= 5000) return;
            consoleinfo("\f2you were found unconscious, and have been carried back home");
            pickspawnpoint(&player, -1, 0);
            player.lifestate = lifealive;
            objset.playerobject->hp = 10;
            player.attackheld = false;
            emitsplash(2, 1000, 500, player.pos);
            return;
        }
        moveentityframe(&player, 20, true);
        objset.playerobject->regenerate();
        if(player.attackheld) strike(&player, aimpoint, objset.activeitem ? objset.activeitem : objset.playerobject);
    }

    void rpgclient::frameupdate(const vec3 &aimpoint, int framestep, int gameclock)
    {
        // A marker of 0 means the map has just started. This frame is spent setting it, without
        // touching clientclock or moving anything.
        if(!startmarker)
        {
            startmarker = gameclock + framestep;
            return;
        }
        clientclock = gameclock;
        // A zero step still brings the clock up to date but runs no physics, thinking or
        // regeneration.
        if(!framestep) return;
        beginphysicsframe();
        // an object's update may use up another (a script at a window), so by index
        for(int i = 0; i < objset.objects.length; i++) updateobject(objset.objects[i], framestep);
        updateplayer(aimpoint, framestep);
        updatemodeltriggers();
    }

    void rpgclient::mapstarted(const char *name)
    {
        objset.resetworld();
        copyfixed(loadedmap, name);
        startmarker = 0;
        pickspawnpoint(&player, -1, 0);
        rpgobj *p = objset.playerobject;
        if(*name)
        {
            // Only a named map refills the player; with an empty name, hp and mana carry over.
            p->hp = p->effective(statmaxhp);
            p->mana = p->effective(statmaxmana);
        }
        entities.editedspawn = nullptr;
        for(mapentity *e : entities.ents)
            if(e->entkind == entspawn) entities.spawnat(*static_cast<rpgentity *>(e));
    }

    void rpgclient::physicsevent(dynent *d, bool local, int floorevent, int liquidevent, int liquidmaterial)
    {
        // A null position stands for the player's own sounds; other bodies are heard from where
        // they are.
        const vec3 *at = d == &player ? nullptr : &d->pos;
        if(liquidevent > 0) playnamedsound("free/splash1", at, 0);
        else if(liquidevent < 0) playnamedsound("free/splash2", at, 0);
        if(!floorevent) return;
        const char *sound = floorevent > 0 ? "brom/jump" : "brom/land";
        if(local) playnamedsound(sound, nullptr, 0);
        else if(d->kind == dynai) playnamedsound(sound, &d->pos, 0);
    }

    void rpgclient::showplayergui(int page)
    {
        // Page 0 closes the window, and so does asking for the page already shown. Asking for 2
        // while 3 is open switches pages and restarts the opening time.
        if(!page || (playerwindowopened && playerwindowpage == page))
        {
            playerwindowopened = 0;
            return;
        }
        playerwindowopened = realclock;
        menuorigin(playerwindowspot);
        playerwindowpage = page;
    }

    void rpgclient::addgameguis()
    {
        for(rpgobj *o : objset.objects)
        {
            if(!o->windowopened) continue;
            // the origin must outlive this frame's windows, so the body keeps it
            o->body->windowspot = o->body->pos;
            o->body->windowspot.z += 2;
            placegui(o, &o->body->windowspot, 0);
        }
        if(playerwindowopened) placegui(this, &playerwindowspot, place2d);
    }
}
