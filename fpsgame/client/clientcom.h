// The client's network object: its connection state, the one writer that
// encodes, checks against the size table and queues every message the client
// sends on the message channel, the packet it hands the engine at each client
// update, the reader of the server's packets and the network commands.
#pragma once
#include "engine/shell/gamemodule.h"
#include "util/containers.h"
#include "fpsgame/client/scriptidents.h"

namespace fps
{
    struct fpsclient;
    struct fpsplayer;

    struct clientcom : iclientcom
    {
        fpsclient &cl;
        bool sentplayerinfo = false; // msgplayerinfo went out on this connection
        bool sendlists = false;      // the next packet carries the map's item, base or flag list
        int lastpingtime = 0;
        bool isconnected = false, isremote = false;
        bool demoplaying = false, isspectator = false;
        // each message behind a 2-byte header: the length's low byte, then the
        // reliable bit (0x80) over the length's bits 8..14
        dynarray<unsigned char> outqueue;

        commandobject saycmd{ "say", say, "C", this };
        commandobject sayteamcmd{ "sayteam", sayteam, "C", this };
        commandobject namecmd{ "name", setname, "s", this };
        commandobject teamcmd{ "team", setteamname, "s", this };
        commandobject mapcmd{ "map", changemap, "s", this };
        commandobject clearbanscmd{ "clearbans", clearbans, "", this };
        commandobject kickcmd{ "kick", kick, "s", this };
        commandobject gotocmd{ "goto", gotoplayer, "s", this };
        commandobject spectatorcmd{ "spectator", spectator, "is", this };
        commandobject mastermodecmd{ "mastermode", mastermode, "i", this };
        commandobject setmastercmd{ "setmaster", setmaster, "s", this };
        commandobject approvecmd{ "approve", approve, "s", this };
        commandobject setteamcmd{ "setteam", setteam, "ss", this };
        commandobject getmapcmd{ "getmap", getmap, "", this };
        commandobject sendmapcmd{ "sendmap", sendmap, "", this };
        commandobject listdemoscmd{ "listdemos", listdemos, "", this };
        commandobject getdemocmd{ "getdemo", getdemo, "i", this };
        commandobject recorddemocmd{ "recorddemo", recorddemo, "i", this };
        commandobject stopdemocmd{ "stopdemo", stopdemo, "", this };
        commandobject cleardemoscmd{ "cleardemos", cleardemos, "i", this };
        commandobject getmodecmd{ "getmode", getmode, "", this };
        commandobject getnamecmd{ "getname", getname, "", this };
        commandobject getteamcmd{ "getteam", getteam, "", this };
        commandobject getclientfocuscmd{ "getclientfocus", getclientfocus, "", this };
        commandobject getclientnamecmd{ "getclientname", getclientname, "i", this };
        commandobject getclientnumcmd{ "getclientnum", getclientnum, "s", this };
        commandobject listclientscmd{ "listclients", listclients, "i", this };

        explicit clientcom(fpsclient &cl) : cl(cl) {}
        ~clientcom() override;

        // Letters: r reliable (writes nothing), i one int, i<n> n ints, s a
        // text, v a count and a pointer to that many ints (the count is not
        // written); a null format is the type alone. A message whose int count
        // differs from the table's size is fatal; texts make a message variable.
        void sendgamemessage(int type, const char *format = nullptr, ...);

        void disconnected() override;
        void readpacket(int channel, bytebuffer &p) override;
        int buildpacket(bytebuffer &p, bool &reliable, dynent *player) override;
        void connected(bool remote) override;
        bool edittoggleallowed() const override;
        void editmodechanged(bool on) override;
        void saveplayersettings(FILE *f) override;
        void sendchat(const char *text) override;
        void requestmap(const char *name) override;
        int channelcount() const override;

        // the packet's parts, in the order buildpacket writes them
        void sendposition(const fpsplayer &d);
        void writelists(bytebuffer &p, bool &reliable);
        void movequeued(bytebuffer &p, bool &reliable);

        // a command's target: a client number as text or a player's name; -1 none
        int clientnumfromtext(const char *text) const;
        // the local server plays no more demo and keeps no remote players
        void endlocaldemo();

        static void say(clientcom *cc, char *text);
        static void sayteam(clientcom *cc, char *text);
        static void setname(clientcom *cc, char *name);
        static void setteamname(clientcom *cc, char *name);
        static void changemap(clientcom *cc, char *name);
        static void clearbans(clientcom *cc);
        static void kick(clientcom *cc, char *who);
        static void gotoplayer(clientcom *cc, char *who);
        static void spectator(clientcom *cc, int *value, char *who);
        static void mastermode(clientcom *cc, int *mode);
        static void setmaster(clientcom *cc, char *arg);
        static void approve(clientcom *cc, char *who);
        static void setteam(clientcom *cc, char *who, char *team);
        static void getmap(clientcom *cc);
        static void sendmap(clientcom *cc);
        static void listdemos(clientcom *cc);
        static void getdemo(clientcom *cc, int *n);
        static void recorddemo(clientcom *cc, int *on);
        static void stopdemo(clientcom *cc);
        static void cleardemos(clientcom *cc, int *n);
        static void getmode(clientcom *cc);
        static void getname(clientcom *cc);
        static void getteam(clientcom *cc);
        static void getclientfocus(clientcom *cc);
        static void getclientname(clientcom *cc, int *n);
        static void getclientnum(clientcom *cc, char *who);
        static void listclients(clientcom *cc, int *withlocal);
    };
}
