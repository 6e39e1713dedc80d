// The game-module seam: the engine reaches game code only through these five
// interfaces, and a module reaches the engine only through what the engine
// exports. Each module registers one igame under its name while static objects
// are constructed; startgamemodule picks one at start-up and fills the globals.
#pragma once
#include <stdio.h>
#include "util/containers.h"
#include "util/bytebuffer.h"
#include "util/geom.h"

struct dynent;    // dynamic entity (physics)
struct mapentity; // world entity, extended by the module (world)
struct selection; // the editor's cube selection
struct g3d_gui;   // the GUI's drawing interface (user interface)
typedef struct _ENetPacket ENetPacket; // a network packet (net)

struct igameclient;
struct iclientcom;
struct icliententities;
struct igameserver;

// the module's factory
struct igame
{
    virtual ~igame() {}
    virtual igameclient *createclient() = 0; // may be null
    virtual igameserver *createserver() = 0;
};

struct igameclient
{
    virtual ~igameclient() {}
    virtual const char *modulename() const = 0;
    virtual const char *startmapname() const = 0;
    virtual const char *configfile() const = 0;
    virtual const char *defaultsfile() const = 0;
    virtual const char *autoexecfile() const = 0;
    virtual const char *serverlistfile() const { return nullptr; } // null: no server list
    virtual icliententities *entityinterface() = 0;
    virtual iclientcom *cominterface() = 0;
    virtual bool handleoption(const char *option) { return false; } // option with its dash
    virtual void frameupdate(const vec3 &aimpoint, int framestep, int gameclock) = 0;
    virtual void setup() = 0;
    // floorevent: 1 jumped, -1 landed, 0 none; liquidevent: -1 entered, 1 left, 0 none
    virtual void physicsevent(dynent *d, bool local, int floorevent, int liquidevent, int liquidmaterial) = 0;
    // code: 0 face, 1 texture, 2 material, 3 flip, 4 copy, 5 paste, 6 rotate,
    // 7 replace texture, 8 delete cubes, 9 remip
    virtual void editevent(const selection &sel, int code, int arg1, int arg2, int arg3) = 0;
    virtual const char *currentmap() const = 0;
    virtual void prepareedit() = 0;
    virtual void killedbyworld(dynent *d) = 0;
    virtual void mapcreated(int sizeexponent) = 0; // -1 after enlarging
    virtual void mapstarted(const char *name) = 0;
    virtual void preloadmodels() {}
    virtual float hudheightfraction() const { return 1.0f; }
    virtual void drawhud(int w, int h) = 0;
    virtual void drawviewmodel() = 0;
    virtual bool jumpallowed() = 0;
    virtual bool moveallowed(const dynent *d) const { return true; }
    virtual void setattacking(bool down) = 0;
    virtual dynent *dynentat(int index) = 0; // 0 is the local player
    virtual int dynentcount() const = 0;
    // the local player's life state (physics' lifealive ... lifespectator), read at every key press
    virtual int localplayerlifestate() const;
    virtual void drawgameobjects() = 0;
    virtual void savemapextras(dynarray<char> &out) = 0;
    virtual void loadmapextras(const dynarray<char> &in) = 0;
    virtual void addgameguis() = 0;
    virtual const char *crosshairfile(int index) const { return nullptr; } // null: "data/crosshair.png"
    virtual int pickcrosshair(float &r, float &g, float &b) const { return 0; } // -1 draws none
    virtual void adjustmodellight(dynent *d, vec3 &color, vec3 &dir) {}
    virtual void updatecamera() {}
    virtual bool cameradetached() const { return false; }
    virtual void addgamelights() {}
    virtual void trackparticle(dynent *owner, vec3 &from, vec3 &to) {}
    virtual bool serverlistcolumnbegin(g3d_gui *gui, int column) { return false; }
    virtual void serverlistcolumnend(g3d_gui *gui, int column) {}
    // ping is -1 with a status text in place of the description
    virtual bool serverlistcell(g3d_gui *gui, int column, const char *host, const char *text, const char *map,
                                int ping, const dynarray<int> &attrs, int players) { return false; }
    // milliseconds since the module last refreshed its planets, for the HUD's statistics
    virtual int planetrefreshclock() const { return 0; }
};

struct iclientcom
{
    virtual ~iclientcom() {}
    virtual void disconnected() = 0;
    virtual void readpacket(int channel, bytebuffer &p) = 0;
    // p holds 5000 bytes; reliable starts false; nothing written = nothing sent
    virtual int buildpacket(bytebuffer &p, bool &reliable, dynent *player) = 0;
    virtual void connected(bool remote) = 0;
    virtual bool edittoggleallowed() const = 0;
    virtual void editmodechanged(bool on) {}
    virtual void saveplayersettings(FILE *f) = 0;
    virtual void sendchat(const char *text) = 0;
    virtual void requestmap(const char *name) = 0;
    virtual int channelcount() const { return 1; }
};

struct icliententities
{
    virtual ~icliententities() {}
    virtual void entitychanged(int index) = 0;
    virtual const char *entityinfotext(const mapentity &e) = 0;
    virtual const char *entitytypename(int type) const = 0; // "" ends the list
    virtual int extradatasize() const = 0;
    virtual void saveextradata(const mapentity &e, char *buf) const = 0;
    virtual void loadextradata(mapentity &e, const char *buf) = 0;
    virtual float dropoffset(const mapentity &e) const = 0;
    virtual void triggeranimated(mapentity &e) = 0;
    virtual void triggerfired(mapentity &e) = 0;
    virtual void fixupentity(mapentity &e) = 0;
    virtual void editorradius(const mapentity &e, float &radius, float &angle, vec3 &dir) const {}
    virtual bool canattach(const mapentity &e) const { return false; }
    virtual bool linkentities(const mapentity &e, const mapentity &candidate) const { return false; }
    virtual mapentity *createentity() = 0; // the engine appends it and deletes it at the next map change
    virtual dynarray<mapentity *> &entitylist() = 0;
};

struct igameserver
{
    virtual ~igameserver() {}
    // the option's own text in the process arguments: a module may wipe a secret from it
    virtual bool handleoption(char *option) { return false; }
    virtual void *newclientdata() = 0;
    virtual void freeclientdata(void *data) = 0;
    virtual void startup() = 0;
    virtual void clientleft(int n) = 0;
    virtual int admitclient(int n, unsigned int host) = 0; // 0 admits, else the disconnect reason
    virtual void localclientleft(int n) = 0;
    virtual void localclientjoined(int n) = 0;
    virtual const char *serveridentity() const = 0;
    virtual void demopacket(int channel, const void *data, int len) {}
    virtual void handlepacket(int sender, int channel, bool reliable, bytebuffer &p) = 0;
    virtual bool flushpackets() = 0;
    // p holds the 5000 bytes of packet, which the module may enlarge (moving p with
    // it); packet is null for a welcome written into a plain buffer. Negative: send nothing
    virtual int writewelcome(bytebuffer &p, int n, ENetPacket *packet) = 0;
    virtual void answerinfoquery(bytebuffer &request, bytebuffer &reply) = 0;
    virtual void tick(int gameclock, int realclock) = 0;
    virtual bool listingcompatible(const char *host, const char *desc, const char *map, int ping,
                                   const dynarray<int> &attrs, int players) const = 0;
    virtual int infoport() const = 0;
    virtual int gameport() const = 0;
    virtual const char *defaultmasterserver() const = 0; // host, then the path with both slashes
    virtual void broadcasttext(const char *text) = 0;
};

// Set once by startgamemodule and never changed or freed.
extern igameserver *gameserver;
extern igameclient *gameclient;
extern iclientcom *gameclientcom;
extern icliententities *gameentities;

// Module name (stored, not copied) -> factory; made by the first registration.
extern hashmap<const char *, igame *> *gamemodules;
// Command-line arguments the engine did not take, offered to the module.
extern dynarray<char *> pendingoptions;

// Safe from static initialisers; a name registered again gets the new object.
void registergamemodule(const char *name, igame *module);
// For a module's source file:  static gamemoduleregistration reg("fps", &factory);
struct gamemoduleregistration
{
    gamemoduleregistration(const char *name, igame *module) { registergamemodule(name, module); }
};

// Picks the module, creates its server then its client object, sets the four
// globals, calls setup and offers every pending option. An unknown name is fatal.
void startgamemodule(const char *name);
