// The client's guns: choosing the gun in hand, firing it, deciding what an
// instant shot hits, rockets and monster balls in flight, bouncing grenades,
// gibs and debris, explosions with their radial damage, the effects of every
// shot, and the hit records the server judges. The client decides the hits
// of its own shots; the shots of others are replayed with their effects only.
#pragma once
#include "fpsgame/client/scriptidents.h"
#include "fpsgame/client/fpsplayer.h"
#include "fpsgame/protocol.h"

namespace fps
{
    struct fpsclient;

    // a rocket or a monster's ball in flight
    struct projectile
    {
        vec3 dir, pos, to;   // unit direction from the start to the target point
        vec3 muzzleoffset;   // where it is drawn at first: the muzzle, less the start
        float speed;         // units per second
        fpsplayer *owner;
        int gun;
        bool local;          // fired here: this client tests what it hits
        int offsetmillis;    // 500 at the muzzle, down to 0
        int id;              // the client's time of the shot
        ::lightinfo light;
    };

    enum { bouncegrenade = 0, bouncegib, bouncedebris, bouncebarreldebris };

    // a grenade, gib or piece of debris
    struct bouncer : dynent
    {
        int lifetime;        // ms left
        float lastyaw = 0;   // kept while it is slow
        float tumble = 0;    // degrees rolled
        bool local;
        dynent *owner;       // what made it: a player, a monster or a barrel
        int bouncetype;
        vec3 muzzleoffset;
        int offsetmillis;
        int id;
        ::lightinfo light;
    };

    enum { pellets = 20 };

    struct weaponstate
    {
        fpsclient &cl;
        fpsplayer *&player1;
        vec3 pelletends[pellets];
        intsetting maxdebris{ "maxdebris", 10, 25, 1000, bitpersistent };
        intsetting maxbarreldebris{ "maxbarreldebris", 5, 10, 1000, bitpersistent };
        dynarray<bouncer *> bouncers;
        dynarray<projectile> projectiles;
        intsetting blood{ "blood", 0, 1, 1, bitpersistent };
        dynarray<hitrecord> hitrecords; // of the shot or impact at hand
        commandobject getweaponcmd{ "getweapon", getweapon, "", this };
        commandobject nextweaponcmd{ "nextweapon", nextweapon, "ii", this };
        commandobject setweaponcmd{ "setweapon", setweapon, "ii", this };
        commandobject cycleweaponcmd{ "cycleweapon", cycleweapon, "sssss", this };
        commandobject weaponcmd{ "weapon", weapon, "sss", this };

        weaponstate(fpsclient &cl, fpsplayer *&player1) : cl(cl), player1(player1) {}
        ~weaponstate() { resetweapons(); }
        weaponstate(const weaponstate &) = delete;
        weaponstate &operator=(const weaponstate &) = delete;

        // choosing the gun (weaponselect.cpp)
        void selectgun(int first, int second, int third);
        void switchgun(int gun);
        static void getweapon(weaponstate *ws);
        static void nextweapon(weaponstate *ws, int *dir, int *force);
        static void setweapon(weaponstate *ws, int *gun, int *force);
        static void cycleweapon(weaponstate *ws, char *a, char *b, char *c, char *d, char *e);
        static void weapon(weaponstate *ws, char *a, char *b, char *c);

        // shots and hits (shots.cpp)
        void shoot(fpsplayer *d, const vec3 &target);
        void createpellets(const vec3 &from, const vec3 &to);
        void spreadray(const vec3 &from, const vec3 &to, int spread, vec3 &out);
        dynent *closesthit(const vec3 &from, const vec3 &to, const dynent *shooter);
        void shortenshot(const vec3 &from, const dynent *target, vec3 &end);
        void applyhit(int damage, dynent *d, dynent *at, const vec3 &dir, int gun, int value);
        void hitalong(int damage, dynent *d, dynent *at, const vec3 &from, const vec3 &to, int gun, int value);
        void shoteffects(int gun, const vec3 &from, const vec3 &to, fpsplayer *d, bool local);
        vec3 muzzleorigin(const vec3 &from, const vec3 &to, const dynent *d);
        void damageeffect(int damage, dynent *d, bool show);

        // what flies and what explodes (projectiles.cpp)
        void newbouncer(const vec3 &from, const vec3 &to, bool local, dynent *owner, int type, int lifetime,
                        int speed, const ::lightinfo *light);
        void explode(bool local, dynent *owner, const vec3 &v, const dynent *spared, int damage, int gun);
        void updateprojectiles(int time);
        void updatebouncers(int time);
        void resetweapons();
        void removeowned(const dynent *d);

    private:
        void shotgunhits(const vec3 &from, const vec3 &to, fpsplayer *d, int damage);
        void bulletdecal(const vec3 &from, const vec3 &end, float radius);
        void sendhits(int type, int gun, int id);
        bool projectilehit(projectile &p, const vec3 &v, int damage);
        bool bouncermoved(bouncer &b, int time);
    };

    // what the guns' world rays stop at
    enum { rayworld = 23 };

    // the unit vector, or zero for a zero vector: a body at the very point of
    // a blast is pushed nowhere
    inline vec3 unit(const vec3 &v)
    {
        float l = v.length();
        return l > 0 ? v / l : vec3(0, 0, 0);
    }
    inline vec3 bodycentre(const dynent *d)
    {
        return vec3(d->pos.x, d->pos.y, d->pos.z + (d->heightabove - d->heightbelow) * 0.5f);
    }
    inline bool ismonster(const dynent *d) { return d->kind == dynai; }
    // players and monsters are fpsplayer records
    inline bool isplayerlike(const dynent *d) { return d->kind == dynplayer || d->kind == dynai; }

    // the damage of one hit of the gun by the shooter: four times with quad
    // damage, a quarter for a monster
    int shotdamage(const dynent *shooter, int gun);
}
