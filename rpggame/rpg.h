// The role-playing module's records: objects with their stats and attributes,
// the bodies they stand in the world with, the object set that scripts build
// them through, and the client that owns it all. Everything here lives on the
// main thread and nothing of it is ever saved.
#pragma once
#include <stddef.h>
#include "engine/shell/gamemodule.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/world/world.h"
#include "engine/ui/ui.h"

namespace rpg
{
    struct rpgobj;
    struct rpgobjset;
    struct rpgclient;

    enum { statcount = 17, attrcount = 17, stackdepth = 10 };
    // the stats the module itself reads
    enum { stathpregen = 3, statmanaregen = 4, statmaxhp = 5, statmaxmana = 6 };
    // holdflags
    enum { holdcounts = 1, holddrops = 2, holdforsale = 4 };

    extern const char *const statnames[statcount];
    extern const char *const attrnames[attrcount];

    // The divisor and multiplier of every stat's curve, set by r_def_X.
    void setstatcurve(int stat, int divisor, int multiplier);
    // trunc(ln(v / divisor + 1) * multiplier) + 100; 100 where the curve cannot be taken
    int effectivevalue(int stat, int v);

    struct stats
    {
        int melee = 0, ranged = 0, magic = 0, hpregen = 0, manaregen = 0, maxhp = 0, maxmana = 0, attackspeed = 0,
            movespeed = 0, jumpheight = 0, tradeskill = 0, feared = 0, stealth = 0, hostility = 0, stata = 0,
            statb = 0, statc = 0;

        int *statarray() { return &melee; }
        const int *statarray() const { return &melee; }
    };
    static_assert(sizeof(stats) == statcount * sizeof(int), "the stats are one run of ints");

    struct questentry
    {
        questentry *next = nullptr;
        const char *giver = nullptr, *text = nullptr;
        bool done = false;
    };

    struct talkoption
    {
        talkoption *next = nullptr;
        const char *label = nullptr, *script = nullptr;
        questentry *quest = nullptr;
        bool chosen = false;
    };

    // a body in the world: the player's, or a placed object's
    struct rpgcharacter : dynent
    {
        rpgobj *object = nullptr;
        rpgclient *client = nullptr;
        int lastattack = 0;
        bool attackheld = false;
        bool boltactive = false;
        vec3 boltpos, boltdir;
        rpgobj *boltitem = nullptr;
        float boltrange = 0;
        const vec3 *chasepoint = nullptr; // a body's position, followed as it moves
        int aimode = 0, aiclock = 0;
        float sinkdepth = 0;
        vec3 homespot;
        vec3 windowspot; // where its window stands this frame
    };

    struct rpgobj : g3d_callback, stats
    {
        int ai = 0, hp = 0, mana = 0, gold = 0, worth = 0, useamount = 0, usetype = 0, damage = 0, maxrange = 0,
            maxangle = 0, attackrate = 0, manacost = 0, effect = 0, attra = 0, attrb = 0, attrc = 0, usesound = 0;
        int regenclock = 0;
        rpgobj *holder = nullptr, *firstitem = nullptr, *nextitem = nullptr;
        rpgcharacter *body = nullptr;
        const char *name = "", *model = nullptr;
        int holdflags = holdcounts;
        talkoption *talkoptions = nullptr;
        talkoption useoption;
        const char *saytext = nullptr;
        int windowopened = 0, windowtab = 1, windowpage = 0;
        rpgobjset *objset = nullptr;

        rpgobj(const char *name, rpgobjset *set) : name(name), objset(set) {}
        ~rpgobj() override;
        void buildgui(g3d_gui *window, bool sizingpass) override;

        int *attrarray() { return &ai; }
        int effective(int stat) const { return effectivevalue(stat, statarray()[stat]); }
        bool holds(const rpgobj *o) const; // anywhere in its inventory, however deep
        talkoption *findoption(const char *label) const;
        rpgobj *finditem(const char *itemname) const;

        void runspawntemplate();
        void putinto(rpgobj *item, int flags);
        void takeout();
        void recomputestats();
        void regenerate();
        void hurt(int amount, rpgobj *attacker);
        bool paymana(rpgobj *item);
        // consumed tells whether the use destroyed this item
        bool useitem(rpgobj *target, rpgcharacter *user, bool pay, bool *consumed = nullptr);
        // the use option's script on (user, target, this) and the count-down; true when used up
        bool applyuse(rpgobj *userobj, rpgobj *target);
        void activate();
        void destroyinventory();
    };

    // the engine's entity record with the template name of a spawn entity
    enum { entspawn = 8, templatenamesize = 64 };
    struct rpgentity : mapentity
    {
        char templatename[templatenamesize] = {};
    };

    // A script command bound to an object of the module.
    struct rpgcommand : ident
    {
        template<class T, class... A>
        rpgcommand(const char *name, void (*handler)(T *, A...), const char *signature, T *owner)
            : ident(kindbound, name, handler, signature, owner)
        {
            registerident(name, this);
        }
        rpgcommand(const rpgcommand &) = delete;
        rpgcommand &operator=(const rpgcommand &) = delete;
    };

    // the world's objects, the object stack of ten and the text pool
    struct rpgobjset
    {
        // what one stat's or attribute's commands act on
        struct fieldbinding
        {
            rpgobjset *set;
            int index;
        };

        rpgclient *client;
        dynarray<rpgobj *> objects;
        dynarray<rpgobj *> objstack;
        hashmap<const char *, const char *> textpool;
        rpgobj *playerobject = nullptr, *activeitem = nullptr;
        questentry *questlog = nullptr;
        questentry *runningquest = nullptr;
        fieldbinding statbindings[statcount], attrbindings[attrcount];
        dynarray<ident *> commands; // registered for the whole run

        explicit rpgobjset(rpgclient *client);
        ~rpgobjset();

        rpgobj *top() const { return objstack[0]; }
        rpgobj *second() const { return objstack[1]; }
        void push(rpgobj *o);
        void pop();
        void swap();
        void resetstack();
        const char *intern(const char *text);
        rpgobj *spawn(const char *name); // a new object pushed with its template run
        void resetworld();
        void placeobject(const vec3 &pos, float yaw);
        void removeobject(rpgobj *o);
        void destroybody(rpgcharacter *b);
        void runtalkoption(talkoption &option, rpgobj *first, rpgobj *second, rpgobj *third);
        void usedup(rpgobj *item);
        void registercommands();
    };

    struct rpgentities : icliententities
    {
        rpgclient *client;
        dynarray<mapentity *> ents;
        rpgentity *editedspawn = nullptr;
        rpgcommand spawnnamecmd;

        explicit rpgentities(rpgclient *client);
        void entitychanged(int index) override {}
        const char *entityinfotext(const mapentity &e) override;
        const char *entitytypename(int type) const override;
        int extradatasize() const override { return templatenamesize; }
        void saveextradata(const mapentity &e, char *buf) const override;
        void loadextradata(mapentity &e, const char *buf) override;
        float dropoffset(const mapentity &e) const override { return e.entkind == entmapmodel ? 0.0f : 4.0f; }
        void triggeranimated(mapentity &e) override;
        void triggerfired(mapentity &e) override {}
        void fixupentity(mapentity &e) override;
        mapentity *createentity() override { return new rpgentity; }
        dynarray<mapentity *> &entitylist() override { return ents; }
        void spawnat(const rpgentity &e); // the object of a spawn entity, placed
    };

    // the module plays alone: a map request loads the map at once, all else is nothing
    struct rpgdummycom : iclientcom
    {
        void disconnected() override {}
        void readpacket(int channel, bytebuffer &p) override {}
        int buildpacket(bytebuffer &p, bool &reliable, dynent *player) override { return -1; }
        void connected(bool remote) override {}
        bool edittoggleallowed() const override { return true; }
        void saveplayersettings(FILE *f) override {}
        void sendchat(const char *text) override {}
        void requestmap(const char *name) override;
    };

    // nothing to serve: everyone is admitted to nothing, the local host is its
    // master and its ports are 0
    struct rpgdummyserver : igameserver
    {
        void *newclientdata() override { return nullptr; }
        void freeclientdata(void *data) override {}
        void startup() override {}
        void clientleft(int n) override {}
        int admitclient(int n, unsigned int host) override { return 0; }
        void localclientleft(int n) override {}
        void localclientjoined(int n) override {}
        const char *serveridentity() const override { return "foo"; }
        void handlepacket(int sender, int channel, bool reliable, bytebuffer &p) override {}
        bool flushpackets() override { return false; }
        int writewelcome(bytebuffer &p, int n, ENetPacket *packet) override { return -1; }
        void answerinfoquery(bytebuffer &request, bytebuffer &reply) override {}
        void tick(int gameclock, int realclock) override {}
        bool listingcompatible(const char *host, const char *desc, const char *map, int ping,
                               const dynarray<int> &attrs, int players) const override
        {
            return false;
        }
        int infoport() const override { return 0; }
        int gameport() const override { return 0; }
        const char *defaultmasterserver() const override { return "localhost"; }
        void broadcasttext(const char *text) override {}
    };

    // The fight and the AI of bodies: a strike with a weapon, the flight of a
    // bolt, one step of an object's mode machine.
    float yawtoward(const vec3 &p, const vec3 &q);
    void strike(rpgcharacter *body, const vec3 &target, rpgobj *weapon);
    // a melee reach test of t from body; brings body's yaw within 180 degrees of t
    bool meleehits(rpgcharacter *body, const rpgcharacter *t, int maxrange, int maxangle);
    void updatebolt(rpgcharacter *body, int framestep);
    void roam(rpgcharacter *b);
    void turnaround(rpgcharacter *b);
    void aistep(rpgobj *o, int framestep);

    struct rpgclient : igameclient, g3d_callback
    {
        rpgentities entities;
        rpgdummycom com;
        rpgcharacter player; // before the set, whose reset binds it
        rpgobjset objset;
        int clientclock = 0;
        int startmarker = 0;
        fixedstring loadedmap = "";
        int playerwindowopened = 0, playerwindowtab = 1, playerwindowpage = 0;
        vec3 playerwindowspot;
        rpgcommand mapcmd, showplayerguicmd;

        rpgclient();

        const char *modulename() const override { return "rpg"; }
        const char *startmapname() const override { return "rpg_01"; }
        const char *configfile() const override { return "rpg_config.cfg"; }
        const char *defaultsfile() const override { return "data/defaults.cfg"; }
        const char *autoexecfile() const override { return "rpg_autoexec.cfg"; }
        icliententities *entityinterface() override { return &entities; }
        iclientcom *cominterface() override { return &com; }
        void frameupdate(const vec3 &aimpoint, int framestep, int gameclock) override;
        void setup() override {}
        void physicsevent(dynent *d, bool local, int floorevent, int liquidevent, int liquidmaterial) override;
        void editevent(const selection &sel, int code, int arg1, int arg2, int arg3) override {}
        const char *currentmap() const override { return loadedmap; }
        void prepareedit() override {}
        void killedbyworld(dynent *d) override {}
        void mapcreated(int sizeexponent) override {}
        void mapstarted(const char *name) override;
        void drawhud(int w, int h) override;
        void drawviewmodel() override;
        bool jumpallowed() override { return true; }
        void setattacking(bool down) override { player.attackheld = down; }
        dynent *dynentat(int index) override;
        int dynentcount() const override { return objset.objects.length + 1; }
        void drawgameobjects() override;
        void savemapextras(dynarray<char> &out) override {}
        void loadmapextras(const dynarray<char> &in) override {}
        void addgameguis() override;
        void buildgui(g3d_gui *window, bool sizingpass) override;

        void updateobject(rpgobj *o, int framestep);
        void updatewindow(rpgobj *o, float distance);
        void updateplayer(const vec3 &aimpoint, int framestep);
        void showplayergui(int page);
    };

    // the lengths of the HUD's bars: 193 at full value
    inline int hudbarlength(int value, int full) { return full ? 193 * value / full : 0; }
}
