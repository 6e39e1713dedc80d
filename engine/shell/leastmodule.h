// The least a game module can be: client, networking, entity and server
// objects that answer every call of the seam with nothing. Modules that are
// not built out yet, tests and benches derive from them and override only the
// calls they answer otherwise.
#pragma once
#include <stdio.h>
#include "engine/shell/gamemodule.h"
#include "engine/shell/shell.h"

namespace leastmodule
{
    // Every reply here is fixed and no argument is touched. editmodechanged and channelcount keep
    // the seam's own bodies, so a module built on this uses one channel.
    struct leastcom : iclientcom
    {
        void disconnected() override {}
        void readpacket(int channel, bytebuffer &p) override {}
        // Neither p nor reliable is touched, so the packet stays empty, and by the seam's rule
        // nothing written means nothing sent.
        int buildpacket(bytebuffer &p, bool &reliable, dynent *player) override { return -1; }
        void connected(bool remote) override {}
        bool edittoggleallowed() const override { return true; }
        void saveplayersettings(FILE *f) override {}
        void sendchat(const char *text) override {}
        void requestmap(const char *name) override {}
    };

    // The three extra-data calls agree with each other: a size of 0, nothing saved, nothing
    // loaded. A module that gives its records fields of their own has to override all three
    // together.
    struct leastentities : icliententities
    {
        // entitylist hands this out by reference, and mapentities passes the same reference on, so
        // whatever is appended there lands here. It holds plain pointers to the records.
        dynarray<mapentity *> ents;
        void entitychanged(int index) override {}
        const char *entityinfotext(const mapentity &e) override { return ""; }
        // An empty name ends the list of kinds, so answering it even for type 0 means there are no
        // kinds at all.
        const char *entitytypename(int type) const override { return ""; }
        int extradatasize() const override { return 0; }
        void saveextradata(const mapentity &e, char *buf) const override {}
        void loadextradata(mapentity &e, const char *buf) override {}
        float dropoffset(const mapentity &e) const override { return 0; }
        void triggeranimated(mapentity &e) override {}
        void triggerfired(mapentity &e) override {}
        void fixupentity(mapentity &e) override {}
        // No record can be made at this level; a module that wants entities overrides this, as
        // engineentities does.
        mapentity *createentity() override { return nullptr; }
        dynarray<mapentity *> &entitylist() override { return ents; }
    };

    // the engine's own entity kinds and records, nothing of a game's
    struct engineentities : leastentities
    {
        const char *entitytypename(int type) const override
        {
            // The index is the entity kind, so the order must follow the enum from entnone = 0 to
            // entspotlight = 7. A new engine kind needs its name at the same position.
            static const char *const names[] = { "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight" };
            // The bound comes from the table's own size: type 7 gives "spotlight", type 8 gives ""
            // and so ends the list. A negative type is stopped before it can index the table.
            return type >= 0 && type < int(sizeof(names) / sizeof(names[0])) ? names[type] : "";
        }
        float dropoffset(const mapentity &e) const override { return e.entkind == entmapmodel ? 0.0f : 4.0f; }
        // no fields of our own yet: the engine's part is the whole record
        mapentity *createentity() override { return new mapentity; }
    };

    // no entity or networking objects of its own: those calls answer null;
    // the current map is the one the engine last started
    struct leastclient : igameclient
    {
        // Only the pointers are kept, so the strings passed in must outlive the client; literals
        // do.
        const char *name, *startmap, *config, *defaults, *autoexec;
        fixedstring loadedmap = "";

        // Inside the initialisers the name in brackets is the parameter, not the member it shares
        // a name with.
        explicit leastclient(const char *name = "", const char *startmap = "", const char *config = "",
                             const char *defaults = "", const char *autoexec = "")
            : name(name), startmap(startmap), config(config), defaults(defaults), autoexec(autoexec)
        {
        }

        const char *modulename() const override { return name; }
        const char *startmapname() const override { return startmap; }
        const char *configfile() const override { return config; }
        const char *defaultsfile() const override { return defaults; }
        const char *autoexecfile() const override { return autoexec; }
        // startgamemodule stores this null in gameentities, and mapentities then falls back to its
        // own empty list.
        icliententities *entityinterface() override { return nullptr; }
        iclientcom *cominterface() override { return nullptr; }
        void frameupdate(const vec3 &aimpoint, int framestep, int gameclock) override {}
        void setup() override {}
        void physicsevent(dynent *d, bool local, int floorevent, int liquidevent, int liquidmaterial) override {}
        void editevent(const selection &sel, int code, int arg1, int arg2, int arg3) override {}
        const char *currentmap() const override { return loadedmap; }
        void prepareedit() override {}
        void killedbyworld(dynent *d) override {}
        void mapcreated(int sizeexponent) override {}
        // The parameter hides the member name, which is the module's. The map name is copied, so
        // currentmap does not depend on the caller's string.
        void mapstarted(const char *name) override { copyfixed(loadedmap, name); }
        void drawhud(int w, int h) override {}
        void drawviewmodel() override {}
        bool jumpallowed() override { return true; }
        void setattacking(bool down) override {}
        // Null even for index 0, the local player, so localplayerlifestate reports lifealive.
        dynent *dynentat(int index) override { return nullptr; }
        int dynentcount() const override { return 0; }
        void drawgameobjects() override {}
        void savemapextras(dynarray<char> &out) override {}
        void loadmapextras(const dynarray<char> &in) override {}
        void addgameguis() override {}
    };

    // admits everyone, sends no welcome and lists as incompatible
    struct leastserver : igameserver
    {
        const char *identity = "tormaquelinserver", *master = "";
        int gport = 28785, iport = 28786;

        // Paired with freeclientdata, which has nothing to release; a module that allocates here
        // must override both.
        void *newclientdata() override { return nullptr; }
        void freeclientdata(void *data) override {}
        void startup() override {}
        void clientleft(int n) override {}
        int admitclient(int n, unsigned int host) override { return 0; }
        void localclientleft(int n) override {}
        void localclientjoined(int n) override {}
        const char *serveridentity() const override { return identity; }
        void handlepacket(int sender, int channel, bool reliable, bytebuffer &p) override {}
        bool flushpackets() override { return false; }
        // A negative result tells the caller to send nothing, so p and packet are left alone.
        int writewelcome(bytebuffer &p, int n, ENetPacket *packet) override { return -1; }
        void answerinfoquery(bytebuffer &request, bytebuffer &reply) override {}
        void tick(int gameclock, int realclock) override {}
        bool listingcompatible(const char *host, const char *desc, const char *map, int ping,
                               const dynarray<int> &attrs, int players) const override
        {
            return false;
        }
        int infoport() const override { return iport; }
        int gameport() const override { return gport; }
        const char *defaultmasterserver() const override { return master; }
        void broadcasttext(const char *text) override {}
    };
}
