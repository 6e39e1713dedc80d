// The shooter's client object: its own fields, the nested parts that carry
// each area of the game (built in this order, each registering its script
// identifiers as it is built), the client's own settings and commands, and
// its answers to the engine.
#pragma once
#include "engine/shell/gamemodule.h"
#include "util/text.h"
#include "fpsgame/client/fpsplayer.h"
#include "fpsgame/client/scriptidents.h"
#include "fpsgame/client/engineservices.h"
#include "fpsgame/client/weaponstate.h"
#include "fpsgame/client/monsterset.h"
#include "fpsgame/planet/planetset.h"
#include "fpsgame/client/movableset.h"
#include "fpsgame/client/scoreboard.h"
#include "fpsgame/client/fpsrender.h"
#include "fpsgame/client/entities.h"
#include "fpsgame/client/clientcom.h"
#include "fpsgame/client/modeclients.h"

namespace fps
{
    // seconds a dead player waits in a mode before it may respawn
    int respawnwait(int mode);
    // what armour of a kind takes of a hit
    int armourabsorbs(int damage, int armourkind, int armour);
    // the gibs a death with this overkill leaves
    int gibcount(int overkill);

    // which parts of the game HUD a frame shows
    struct hudplan
    {
        bool spectatorlabel = false, modedisplay = false;
        const fpsplayer *shown = nullptr; // whose numbers, null for none
        bool health = false, armour = false, ammo = false, radar = false;
        int healthvalue = 0;
    };

    // the model names the client loads with every map, for a mode and player-model row
    struct modelname
    {
        fixedstring name;
    };
    void preloadmodelnames(int mode, int playermodelrow, dynarray<modelname> &out);

    struct fpsclient : igameclient
    {
        using weaponstate = fps::weaponstate;
        using monsterset = fps::monsterset;
        using planetset = fps::planetset;
        using movableset = fps::movableset;
        using scoreboard = fps::scoreboard;
        using fpsrender = fps::fpsrender;
        using entities = fps::entities;
        using clientcom = fps::clientcom;
        using captureclient = fps::captureclient;

        int pendingmode = 0;          // asked for with the next map request
        int playmode = 0;             // the mode of the current map
        bool inintermission = false;
        int clienttime = 0;           // game ms of the current frame
        fixedstring currentmapname = "";
        int mapstarttime = 0;         // 0 until the first frame after a map start
        int minutesleft = 0;          // as the server announced; negative: not announced
        int chosenrespawnpoint = -1;
        int swaytime = 0;
        vec3 swayvector;
        vec3 aimpoint;                // the world point under the crosshair this frame
        int spawnrequestlife = -1, selfkilllife = -1;
        int regentime, mapstartrealtime;
        int lasthittime = 0, respawnrefusedtime = 0;
        int followedclient = -1, followstep = 0;
        bool firststart = true;
        bool serverloadsmap = false;  // the map starting is the one the server named
        bool planetvertexscattering = false, planetscatteringshaders = true; // both set again by setup
        fpsplayer *localplayer;       // also dynamic entity 0, the camera
        dynarray<fpsplayer *> remoteplayers; // by client number, null where nobody has it
        fpsplayer deathcopy;
        engineservices *engine = &theengine(); // a test may put a recording one in its place

        // the parts, in the order they are built and register their identifiers
        weaponstate weapons;
        monsterset monsters;
        planetset planets;
        movableset movables;
        scoreboard scores;
        fpsrender render;
        intsetting maxradarscale{ "maxradarscale", 0, 1024, 10000, bitpersistent };
        entities ents;
        clientcom com;
        captureclient capture;
        assassinmodeclient assassin;
        ctfmodeclient ctf;
        intsetting smoothmove{ "smoothmove", 0, 75, 100, bitpersistent };
        intsetting smoothdist{ "smoothdist", 0, 32, 64, bitpersistent };
        intsetting startmenu{ "startmenu", 0, 1, 1, bitpersistent };
        intsetting hudgun{ "hudgun", 0, 1, 1, bitpersistent };
        intsetting hudgunsway{ "hudgunsway", 0, 1, 1, bitpersistent };
        intsetting teamhudguns{ "teamhudguns", 0, 1, 1, bitpersistent };
        intsetting teamcrosshair{ "teamcrosshair", 0, 1, 1, bitpersistent };
        intsetting hitcrosshair{ "hitcrosshair", 0, 425, 1000, bitpersistent };
        commandobject modecmd{ "mode", setmode, "s", this };
        commandobject killcmd{ "kill", suicide, "", this };
        commandobject tauntcmd{ "taunt", taunt, "", this };
        commandobject followcmd{ "follow", follow, "s", this };
        commandobject nextfollowcmd{ "nextfollow", nextfollow, "i", this };

        fpsclient();
        ~fpsclient() override {}
        void movebody(dynent *d, int substeps, bool interpolated) { engine->moveentityframe(d, substeps, interpolated); }

        // the player whose view is shown: the local player, or the one it follows as a spectator
        fpsplayer *viewedplayer();
        // a sound of a game body; the local player's own is heard by the others too
        void playgamesound(int n, dynent *d);
        // damage to a player: applied here outside the multiplayer modes (local),
        // shown only when the server announces it
        void applydamage(int damage, fpsplayer *d, dynent *actor, bool local);
        // a death: the kill line, then the death's effects
        void announcekill(fpsplayer *victim, dynent *killer);
        void killline(fpsplayer *victim, dynent *killer, int category);
        // already dead: a death only shown again (out of edit mode, the server's word)
        void showdeath(fpsplayer *d, bool alreadydead);
        // the gibs of a death with this overkill, flying from a point of the body
        void throwgibs(dynent *d, const vec3 &from, int overkill);
        // spawns the local player here, or asks the server to, once a life
        void requestrespawn();
        // a spawn at a start of the map with the mode's loadout, as local play spawns
        void spawnlocally(fpsplayer &d);
        void respawnifallowed();
        void startintermission();

        // following another player as a spectator
        bool validfollow() const;
        fpsplayer *followed() const;
        void stepfollow(int direction);
        void stopfollowing();
        // a map or a demo on the file channel; see transfer.cpp
        void receivegamefile(const unsigned char *data, int length);

        // the remote player table
        fpsplayer *getremoteplayer(int n);
        void removeremoteplayer(int n, bool announce);
        void freeeditclips();
        // a player's name, with its number when another player bears it too (a shared buffer)
        const char *displayname(const fpsplayer *d, const char *name, const char *prefix) const;
        // 1 "good", 2 "evil", else 0
        int localteamindex() const;
        // a remote player standing in the local one moves out along the shorter overlap
        void pushapart(fpsplayer &d);

        // the frame update's steps
        void regenerate();
        void quadcountdown(fpsplayer &d, bool local, int framestep);
        void moveremoteplayers(int framestep);
        void moveremote(fpsplayer &d);
        void movelocalplayer();
        void swaygun(int framestep);
        void touchentities();
        void touchitem(mapentity &e, int index);
        void modechecks();

        static void setmode(fpsclient *cl, const char *text);
        static void taunt(fpsclient *cl);
        static void suicide(fpsclient *cl);
        static void follow(fpsclient *cl, char *name);
        static void nextfollow(fpsclient *cl, int *dir) { cl->stepfollow(*dir); }

        const char *modulename() const override { return "fps"; }
        const char *startmapname() const override { return "metl4"; }
        const char *configfile() const override { return "config.cfg"; }
        const char *defaultsfile() const override { return "data/defaults.cfg"; }
        const char *autoexecfile() const override { return "autoexec.cfg"; }
        const char *serverlistfile() const override { return "servers.cfg"; }
        icliententities *entityinterface() override { return &ents; }
        iclientcom *cominterface() override { return &com; }
        void frameupdate(const vec3 &aimpoint, int framestep, int gameclock) override;
        void setup() override;
        void physicsevent(dynent *d, bool local, int floorevent, int liquidevent, int liquidmaterial) override;
        void editevent(const selection &sel, int code, int arg1, int arg2, int arg3) override;
        const char *currentmap() const override { return currentmapname; }
        void prepareedit() override;
        void killedbyworld(dynent *d) override;
        void mapcreated(int sizeexponent) override;
        void mapstarted(const char *name) override;
        float hudheightfraction() const override { return 11.0f / 12.0f; }
        void preloadmodels() override;
        void drawhud(int w, int h) override;
        void drawviewmodel() override;
        int pickcrosshair(float &r, float &g, float &b) const override;
        const char *crosshairfile(int slot) const override;
        // the HUD's player: null for a spectator following nobody
        fpsplayer *hudplayer() const;
        void planhud(hudplan &plan) const;
        // false for a gun without a first-person model
        bool hudgunname(const fpsplayer &d, fixedstring &out) const;
        vec3 hudgunposition(const fpsplayer &d) const;
        void drawhudgun(fpsplayer *d, int anim, float speed, int start);
        void drawicon(float atlasx, float atlasy, float x, float y);
        void drawradar(int w, int h, int large);
        // the capture or flag display; see modedraw.cpp
        void drawmodedisplay(int w, int h);
        bool jumpallowed() override;
        bool moveallowed(const dynent *d) const override;
        void setattacking(bool down) override;
        void updatecamera() override;
        bool cameradetached() const override;
        // the local player, the slots of the remote players, the monsters, the movables, then the planet entities
        dynent *dynentat(int index) override
        {
            if(index == 0) return localplayer;
            index--;
            if(index < remoteplayers.length) return remoteplayers[index];
            index -= remoteplayers.length;
            if(index < monsters.monsters.length) return monsters.monsters[index];
            index -= monsters.monsters.length;
            if(index < movables.objects.length) return movables.objects[index];
            return planets.dynentat(index - movables.objects.length);
        }
        int dynentcount() const override
        {
            return 1 + remoteplayers.length + monsters.monsters.length + movables.objects.length + planets.dynentcount();
        }
        void drawgameobjects() override { render.rendergame(playmode); }
        void savemapextras(dynarray<char> &out) override {}
        void loadmapextras(const dynarray<char> &in) override {}
        void addgameguis() override { scores.place(); }
        int planetrefreshclock() const override;
        // the server browser's seven columns; see serverbrowser.cpp
        bool serverlistcolumnbegin(g3d_gui *gui, int column) override;
        void serverlistcolumnend(g3d_gui *gui, int column) override;
        bool serverlistcell(g3d_gui *gui, int column, const char *host, const char *text, const char *map, int ping,
                            const dynarray<int> &attrs, int players) override;
        void addgamelights() override;
        void trackparticle(dynent *owner, vec3 &from, vec3 &to) override;
    };
}
