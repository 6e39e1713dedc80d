// The role-playing module's entry into the engine. It plays alone: its
// network and server halves answer with nothing or a constant. For now the
// client only names its files and the engine's entity kinds.
#include "engine/shell/gamemodule.h"
#include "engine/physics/physics.h"
#include "engine/world/map.h"
#include "engine/world/entedit.h"

namespace rpg
{
    const char *const entitynames[] = { "none?", "light", "mapmodel", "playerstart", "envmap", "particles", "sound", "spotlight" };
    const int entitykinds = int(sizeof(entitynames) / sizeof(entitynames[0]));

    struct rpgentities : icliententities
    {
        dynarray<mapentity *> ents;

        void entitychanged(int index) override {}
        const char *entityinfotext(mapentity &e) override { return ""; }
        const char *entitytypename(int type) override { return type >= 0 && type < entitykinds ? entitynames[type] : ""; }
        int extradatasize() override { return 0; }
        void saveextradata(mapentity &e, char *buf) override {}
        void loadextradata(mapentity &e, const char *buf) override {}
        float dropoffset(mapentity &e) override { return e.entkind == entmapmodel ? 0.0f : 4.0f; }
        void triggeranimated(mapentity &e) override {}
        void triggerfired(mapentity &e) override {}
        void fixupentity(mapentity &e) override {}
        // no fields of our own yet: the engine's part is the whole record
        mapentity *createentity() override { return new mapentity; }
        dynarray<mapentity *> &entitylist() override { return ents; }
    };

    struct rpgdummycom : iclientcom
    {
        void disconnected() override {}
        void readpacket(int channel, bytebuffer &p) override {}
        int buildpacket(bytebuffer &p, bool &reliable, dynent *player) override { return -1; }
        void connected(bool remote) override {}
        bool edittoggleallowed() override { return true; }
        void saveplayersettings(FILE *f) override {}
        void sendchat(const char *text) override {}
        // a single-player module: map requests load the map directly
        void requestmap(const char *name) override { loadmap(name, nullptr); }
    };

    struct rpgclient : igameclient
    {
        rpgentities entities;
        rpgdummycom com;
        // the local player, also the camera
        dynent playerrecord;
        dynent *player = &playerrecord;

        const char *modulename() override { return "rpg"; }
        const char *startmapname() override { return "rpg_01"; }
        const char *configfile() override { return "rpg_config.cfg"; }
        const char *defaultsfile() override { return "data/defaults.cfg"; }
        const char *autoexecfile() override { return "rpg_autoexec.cfg"; }
        icliententities *entityinterface() override { return &entities; }
        iclientcom *cominterface() override { return &com; }
        void frameupdate(const vec3 &aimpoint, int framestep, int gameclock) override { updatemodeltriggers(); }
        void setup() override {}
        void physicsevent(dynent *d, bool local, int floorevent, int liquidevent, int liquidmaterial) override {}
        void editevent(const selection &sel, int code, int arg1, int arg2, int arg3) override {}
        const char *currentmap() override { return ""; }
        void prepareedit() override {}
        void killedbyworld(dynent *d) override {}
        void mapcreated(int sizeexponent) override {}
        void mapstarted(const char *name) override {}
        void drawhud(int w, int h) override {}
        void drawviewmodel() override {}
        bool jumpallowed() override { return true; }
        void setattacking(bool down) override {}
        dynent *dynentat(int index) override { return index == 0 ? player : nullptr; }
        int dynentcount() override { return player ? 1 : 0; }
        void drawgameobjects() override {}
        void savemapextras(dynarray<char> &out) override {}
        void loadmapextras(const dynarray<char> &in) override {}
        void addgameguis() override {}
    };

    struct rpgdummyserver : igameserver
    {
        void *newclientdata() override { return nullptr; }
        void freeclientdata(void *data) override {}
        void startup() override {}
        void clientleft(int n) override {}
        int admitclient(int n, unsigned int host) override { return 0; }
        void localclientleft(int n) override {}
        void localclientjoined(int n) override {}
        const char *serveridentity() override { return "foo"; }
        void handlepacket(int sender, int channel, bool reliable, bytebuffer &p) override {}
        bool flushpackets() override { return false; }
        int writewelcome(bytebuffer &p, int n) override { return -1; }
        void answerinfoquery(bytebuffer &request, bytebuffer &reply) override {}
        void tick(int gameclock, int realclock) override {}
        bool listingcompatible(const char *host, const char *desc, const char *map, int ping,
                               const dynarray<int> &attrs, int players) override { return false; }
        int infoport() override { return 0; }
        int gameport() override { return 0; }
        const char *defaultmasterserver() override { return "localhost"; }
        void broadcasttext(const char *text) override {}
    };

    struct rpggame : igame
    {
        igameclient *createclient() override { return new rpgclient; }
        igameserver *createserver() override { return new rpgdummyserver; }
    };

    rpggame module;
    gamemoduleregistration registration("rpg", &module);
}
