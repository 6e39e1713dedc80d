// The client's network object: its connection state and the one writer that
// encodes, checks against the size table and queues every message the client
// sends on the message channel. Reading the server's packets and building the
// client's packet come with the client's network rules; until then a map
// request loads the map at once.
#pragma once
#include "engine/shell/gamemodule.h"
#include "util/containers.h"

namespace fps
{
    struct fpsclient;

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

        explicit clientcom(fpsclient &cl) : cl(cl) {}

        // Letters: r reliable (writes nothing), i one int, i<n> n ints, s a
        // text, v a count and a pointer to that many ints (the count is not
        // written); a null format is the type alone. A message whose int count
        // differs from the table's size is fatal; texts make a message variable.
        void sendgamemessage(int type, const char *format = nullptr, ...);

        void disconnected() override;
        void readpacket(int channel, bytebuffer &p) override {}
        int buildpacket(bytebuffer &p, bool &reliable, dynent *player) override { return -1; }
        void connected(bool remote) override;
        bool edittoggleallowed() const override { return true; }
        void saveplayersettings(FILE *f) override {}
        void sendchat(const char *text) override {}
        void requestmap(const char *name) override;
        int channelcount() const override;
    };
}
