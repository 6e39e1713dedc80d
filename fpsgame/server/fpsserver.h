// The shooter's server object and its records: one servclient per connected
// client, the scores of those who left, bans and the map's items. The same
// object serves the in-process local client and remote clients of a
// dedicated server; everything runs on the main thread.
#pragma once
#include <stdio.h>
#include <zlib.h>
#include "engine/shell/gamemodule.h"
#include "util/containers.h"
#include "util/text.h"
#include "fpsgame/playerstate.h"
#include "fpsgame/server/arenamode.h"
#include "fpsgame/server/assassinmode.h"
#include "fpsgame/server/capturemode.h"
#include "fpsgame/server/ctfmode.h"

namespace fps
{
    enum { privnone = 0, privmaster = 1, privadmin = 2 };
    enum { mmopen = 0, mmveto = 1, mmlocked = 2, mmprivate = 3 };
    inline const char *privilegename(int level)
    {
        return level == privmaster ? "master" : level == privadmin ? "admin" : "unknown";
    }

    // the client life states the server keeps and sends
    enum { clientalive = 0, clientdead = 1, clientediting = 4, clientspectator = 5 };

    // the ids of a client's live rockets or grenades
    struct projectileset
    {
        int ids[8];
        int count = 0;

        // a ninth live projectile forgets the eight before it
        void add(int id)
        {
            if(count > 7) count = 0;
            ids[count++] = id;
        }
        // false when the id is not in the set
        bool remove(int id)
        {
            for(int i = 0; i < count; i++)
            {
                if(ids[i] != id) continue;
                ids[i] = ids[--count];
                return true;
            }
            return false;
        }
    };

    // one timed event of a client: a shot, an explosion, a hit, a suicide or a pickup
    enum { eventshot = 1, eventexplosion, eventhit, eventsuicide, eventpickup };
    struct gameevent
    {
        int kind;
        int time, id, gun; // id: a shot's client time, a projectile, or a pickup's entity index
        int target, lifenumber, rays;
        float distance;
        vec3 from, to, dir;
    };

    struct serveritem
    {
        int type;          // entity type, 8..18 are items
        int countdown = 0; // ms to respawn, 0 none
        bool spawned = false;
    };

    // One flush's bytes: every client's position and every client's relayed
    // messages back to back, each buffer doubled so that what one client gets
    // is a single range of it. Packets point into it; it lives until the last
    // of them is gone.
    struct fpsserver;
    struct broadcastframe
    {
        int usecount = 0;
        dynarray<unsigned char> positionbytes, messagebytes;
        fpsserver *server = nullptr; // null once the server is gone: the last packet frees the frame
    };

    // where a client's chunks lie in this flush's frame, -1 for none
    struct chunkwindow
    {
        int positionstart, positionlength, messagestart, messagelength;
    };

    struct banentry
    {
        int time;          // real clock ms
        unsigned int host; // network order
    };

    // wrong administrator passwords from one address
    struct passwordfailures
    {
        unsigned int host;
        int count, firsttime;
        int lockeduntil; // real clock; claims with a password wait until then
    };
    enum { maxpasswordhosts = 64 };

    struct savedscore
    {
        unsigned int host;
        fixedstring playername;
        int healthlimit, fragcount, deathcount, teamkillcount, damagepossible, damagedealt, playtime;
        float fragmerit;
    };
    enum { maxsavedscores = 256 };

    struct servclient
    {
        int clientnumber = 0;
        fixedstring playername = "", teamname = "", mapvote = ""; // 15 and 4 characters of name and team are used
        int modevote = 0;
        int privilegelevel = privnone;
        bool islocal = false, timesynced = false, wantsmaster = false;
        int timeoffset = 0, lasteventtime = 0;
        playerstate state;
        vec3 position = vec3(-1e10f, -1e10f, -1e10f); // far away until a position arrives
        int lifestate = clientdead, stashedstate = clientdead;
        int deathtime = 0;
        int spawnedat = -1; // matchtime of a loadout handed out and not yet confirmed
        int lifenumber = 0;
        int lastshottime = 0;
        projectileset rocketids, grenadeids;
        int fragcount = 0, deathcount = 0, teamkillcount = 0;
        int damagepossible = 0, damagedealt = 0;
        int playtimemark = 0, playtime = 0; // time outside spectator mode
        float fragmerit = 0;
        dynarray<gameevent> eventqueue;
        dynarray<unsigned char> positionbytes, relaybytes;
        dynarray<servclient *> targets;
        int floodstamp = 0; // real clock at which the message budget is spent; see dispatcher.cpp
        int lastfilerequest = 0; // real clock of the last map or demo asked for, 0 none
        int lastmessage = 0;     // real clock of the last packet with anything in it, or of admission
        bool heldbymaster = false; // a spectator a master admitted (private or locked) or put there

        bool isspectator() const { return lifestate == clientspectator; }
        // alive or dead: a player of the match, not a spectator or editor
        bool inplay() const { return lifestate == clientalive || lifestate == clientdead; }
    };


    // one demo kept in memory: the whole file
    struct demoentry
    {
        fixedstring info;
        unsigned char *data = nullptr;
        int length = 0;
    };
    enum { maxdemos = 5, maxdemorecording = 16 << 20, maxdemorecord = 4 << 20, demoheadersize = 24 };
    enum { filerequestgap = 5000 }; // ms between one client's map or demo requests
    // "<when>: <mode>, <map>, <size>" with kB up to a MiB, MB above
    void demoinfotext(fixedstring &info, const char *when, const char *mode, const char *map, int length);
    enum { intermissionlength = 10000 }; // ms of match time between the end of a match and the next map
    // seconds a remote client may send nothing before it is dropped (a server variable)
    extern int idletimeout;
    enum { idlereason = 8 }; // the disconnect reason of a client dropped for its silence

    // The clocks run on for as long as the server does and wrap around: their
    // sums and differences are taken modulo 2^32, never as signed overflow.
    inline int clockplus(int time, int delta) { return (int)((unsigned int)time + (unsigned int)delta); }
    inline int clockminus(int now, int then) { return (int)((unsigned int)now - (unsigned int)then); }

    // whether one more of the item would do the player any good
    bool mayclaimitem(const playerstate &s, int type);

    struct fpsserver : igameserver
    {
        bool itemsunknown = true;
        int mapentities = -1; // entities of the server's own copy of the map, -1 without one
        int currentmode = 0;
        int matchtime = 0, timelimit = 0;
        fixedstring description = "", servermapname = "";
        int lastgameclock = 0, lastrealclock = 0, tickdelta = 0;
        int intermissionend = 0;
        int minutesremaining = 0;
        bool awaitingmap = false;
        int lastflush = 0;
        int currentmastermode = mmopen;
        int allowedmastermodes = 0x100F; // bit n: a master may pick master mode n; bit 12: claims need no approval
        int masterclient = -1;
        bool masterchanged = false;
        fixedstring adminpassword = "";
        FILE *uploadedmap = nullptr;
        dynarray<unsigned int> allowedaddresses;
        dynarray<banentry> bans;
        dynarray<servclient *> clients; // in order of joining; the host's slots own the records
        dynarray<broadcastframe *> pendingframes; // frames still pointed into by queued packets
        dynarray<broadcastframe *> spareframes;   // freed frames kept for the next flushes
        dynarray<chunkwindow> chunkwindows;       // by index in clients, reused by every flush
        bool reliablepending = false;
        bool recordnextmatch = false;
        int nextdemopacket = 0;
        gzFile demorecorder = nullptr, demoplayer = nullptr;
        FILE *demotemp = nullptr;  // the recording's anonymous file
        int demorecorded = 0;      // bytes of records written so far
        bool demofull = false;     // the recording reached its bound and takes no more
        dynarray<demoentry> demostore; // oldest first
        arenaservmode arenamode{ *this };
        captureservmode capturemode{ *this };
        assassinservmode assassinmode{ *this };
        ctfservmode ctfmode{ *this };
        servmode *activemode = nullptr;
        dynarray<serveritem> serveritems; // by map entity index
        dynarray<savedscore> savedscores;
        dynarray<passwordfailures> wrongpasswords;

        ~fpsserver() override;

        bool handleoption(char *option) override;
        void *newclientdata() override { return new servclient; }
        void freeclientdata(void *data) override { delete (servclient *)data; }
        void startup() override;
        void clientleft(int n) override;
        int admitclient(int n, unsigned int host) override;
        void localclientleft(int n) override;
        void localclientjoined(int n) override;
        const char *serveridentity() const override { return "tormaquelinserver"; }
        void handlepacket(int sender, int channel, bool reliable, bytebuffer &p) override;
        bool flushpackets() override;
        int writewelcome(bytebuffer &p, int n, ENetPacket *packet) override;
        void answerinfoquery(bytebuffer &request, bytebuffer &reply) override;
        void tick(int gameclock, int realclock) override;
        bool listingcompatible(const char *host, const char *desc, const char *map, int ping,
                               const dynarray<int> &attrs, int players) const override;
        int infoport() const override { return 28786; }
        int gameport() const override { return 28785; }
        const char *defaultmasterserver() const override;
        void broadcasttext(const char *text) override;
        void demopacket(int channel, const void *data, int len) override;

        // the record of a client number, null for none
        servclient *clientrecord(int n) const;
        // the name itself unless it is empty or another client bears it: then
        // "name (number)"; one shared buffer, overwritten by the next call
        const char *displayname(const servclient &ci, const char *name = nullptr) const;
        // the saved score of a client's address and name; see connections.cpp
        savedscore *lookupscore(servclient &ci, bool create);
        // a remote client's first name brings back the score it left with
        void restorescore(servclient &ci);
        const char *pickteam(const servclient &ci);

        // the message type, or -1 when the sender may not send it (ci null: no record)
        int acceptsmessage(int type, const servclient *ci) const;
        // a map uploaded on the file channel
        void receivemap(servclient &ci, const bytebuffer &p);
        // false when the sender has spent its budget of orders and chat
        bool withinbudget(servclient &ci);
        // the forwarded messages of a client, read at the next flush; the
        // bytes are dropped once a flush period has gathered too many
        void relay(servclient &ci, const unsigned char *bytes, int length);

        // map changes, votes, teams
        void beginmap(const char *map, int mode);
        void balanceteams();
        void tallyvotes(bool forced);
        void suggestmap(servclient &ci, const char *map, int mode);
        void givespawn(servclient &ci);
        int itemrespawndelay(int type) const;
        void resetlife(servclient &ci);
        // remote clients silent for longer than idletimeout go, but for the spectators a master holds
        void dropidleclients();
        // the match ends now; the intermission follows
        void endmatch();
        // the minutes left of the match as the clock says, told to everyone;
        // at 0 the rules learn that the intermission begins
        void announcetimeleft();

        // events, damage and items; see events.cpp
        void runevents();
        void applydamage(servclient &target, servclient &attacker, int damage, int gun, const vec3 &push);
        // the item countdowns of one tick
        void countdownitems();

        // privileges, master modes, kicks and bans, spectators
        void changeprivilege(servclient &ci, bool claim, const char *password, bool approved);
        void claimprivilege(servclient &ci, bool claim, char *password);
        void approve(servclient &ci, int n);
        void setmastermode(servclient &ci, int mode);
        void kick(servclient &ci, int n);
        void clearbans(servclient &ci);
        void setspectator(servclient &ci, int n, bool on);
        void setteam(servclient &ci, int n, const char *team);

        // the world state and relayed messages of every client go out; true when packets were queued
        bool buildbroadcast();

        // demos; see demos.cpp
        void playdemopackets();
        void setupdemorecord();
        void enddemorecord();
        void setupdemoplayback();
        void enddemoplayback();
        // true, with the reason, for a record of a demo file that a client would refuse
        bool demorecordrefused(int channel, const unsigned char *data, int length, fixedstring &why) const;
        void listdemos(servclient &ci);
        void senddemo(servclient &ci, int n);
        void cleardemos(int n);
        // false when the client asked for a map or demo less than the gap ago
        bool mayrequestfile(servclient &ci);
        void freedemos();
        // the play time of a client up to now, counting on from here
        void updateplaytime(servclient &ci);

        // the state block of a client's life (12 ints)
        void writestate(const servclient &ci, bytebuffer &p) const;
        void writeresumedstate(const servclient &ci, bytebuffer &p) const;
        void sendplayerinfo(bytebuffer reply, const servclient &ci) const;
    };
}
