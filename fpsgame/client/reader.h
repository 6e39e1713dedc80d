// The state of one packet's parse: the client it applies to, whether a fault
// ended it, the mode as the packet began and whether it loaded a map.
#pragma once
#include "util/bytebuffer.h"

namespace fps
{
    struct fpsclient;
    struct fpsplayer;
    struct positionmsg;

    enum { maxclientnumber = 255 };

    // a text of the packet in the reader's one scratch buffer, valid until the next
    const char *readtext(bytebuffer &p);
    // a list entry needs at least one byte, so no list outruns its packet
    inline bool moreinlist(const bytebuffer &p) { return !p.overread() && p.remaining() > 0; }

    struct packetreader
    {
        fpsclient &cl;
        bool ended = false;     // a fault or a message without its sender ended the whole packet
        bool maploaded = false; // a msgloadmap was applied earlier in this packet
        int mode;               // the mode when the packet began, refreshed by hello and loadmap
        int depth = 0;          // inside a forwarded block

        explicit packetreader(fpsclient &cl);

        void fault(const char *what);
        // the record of a number: the local player, a listed one, or none
        fpsplayer *existing(int cn);
        // the same, making a record for a free number; outside 0..255 a fault
        fpsplayer *creating(int cn);

        void readpositions(bytebuffer &p);
        void applyposition(fpsplayer &d, const positionmsg &m);
        void readgamemessages(int cn, fpsplayer *d, bytebuffer &p);
        // the messages another client sent, relayed in one block
        void readforwarded(int sender, bytebuffer &p);
        // the record a forwarded block acts for; never the local player
        fpsplayer *senderrecord(int sender) const;
        void readplayerstate(fpsplayer *d, bytebuffer &p, bool resume);

        // false ends the packet's parse
        bool readmessage(int type, int cn, fpsplayer *d, bytebuffer &p);
        bool readplayers(int type, int cn, fpsplayer *d, bytebuffer &p);
        bool readcombat(int type, int cn, fpsplayer *d, bytebuffer &p);
        bool readspawning(int type, int cn, fpsplayer *d, bytebuffer &p);
        bool readmapitems(int type, int cn, fpsplayer *d, bytebuffer &p);
        bool readedits(int type, int cn, fpsplayer *d, bytebuffer &p);
        bool readmodes(int type, int cn, fpsplayer *d, bytebuffer &p);
        void hello(bytebuffer &p);
        void playerinfo(int cn, bytebuffer &p);
        void loadmap(bytebuffer &p);
        void spectator(bytebuffer &p, bool &ok);
        void loadout(bytebuffer &p);
        void itemtaken(bytebuffer &p);
    };
}
