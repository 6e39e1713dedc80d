// libFuzzer target of the shooter server's dispatcher. The input is cut into
// packets of the local client (whose host records what it receives) and two
// remote clients, on channels 0, 1 and 2, with server updates and flushes
// between them; a remote client the server drops comes back as a new one.
// The same bytes are also a query for the information replies.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "engine/shell/leastmodule.h"
#include "tests/fpsgame/serverslots.h"

namespace
{
struct recordinghost : leastmodule::leastcom
{
    size_t bytes = 0;
    void readpacket(int channel, bytebuffer &p) override
    {
        if(p.pos > p.limit) abort();
        bytes += p.limit - p.pos;
    }
};

// each packet: a control byte, a 16-bit length, the bytes. Control bits 0-1:
// the sender (0 local, 1 and 2 remote, 3 an update and a flush instead),
// bits 2-3 the channel (3 means 1), bit 4 reliable, bit 5 a game mode in the
// next byte first
struct packetreader
{
    const uint8_t *data;
    size_t size, pos = 0;
    int next() { return pos < size ? data[pos++] : -1; }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static recordinghost host;
    fps::fpsserver server;
    servertest::serverslots slots;
    slots.server = &server;
    gameserver = &server;
    gameclientcom = &host;
    attachlocalclient();
    const char *sources[2] = { "127.0.0.1", "127.0.0.2" };
    int remote[2];
    for(int i = 0; i < 2; i++) remote[i] = slots.connect(sources[i]);

    packetreader in = { data, size };
    int clock = 1000;
    while(in.pos < in.size)
    {
        int control = in.next();
        if((control & 3) == 3)
        {
            clock += 40;
            server.tick(clock, clock);
            server.buildbroadcast();
            continue;
        }
        if(control & 0x20) server.currentmode = (int8_t)in.next() % 24;
        int length = in.next();
        length = length < 0 ? 0 : length | ((in.next() & 0xFF) << 8);
        if((size_t)length > in.size - in.pos) length = (int)(in.size - in.pos);
        // a copy of its own size, so that a read past the packet is seen
        uint8_t *packet = (uint8_t *)malloc(length ? length : 1);
        memcpy(packet, data + in.pos, length);
        in.pos += length;
        int who = control & 3, channel = (control >> 2) & 3;
        int n = who == 0 ? 0 : remote[who - 1];
        bytebuffer p(packet, length);
        server.handlepacket(n, channel == 3 ? 1 : channel, (control & 0x10) != 0, p);
        if(p.overread()) dropclient(n, 1);
        if(p.pos > p.limit) abort();
        free(packet);
        if(who && !getclientdata(n)) remote[who - 1] = slots.connect(sources[who - 1]);
        servertest::serverslots::recount();
    }

    unsigned char reply[5000];
    size_t asked = size < 2500 ? size : 2500;
    memcpy(reply, data, asked);
    bytebuffer request(reply, (int)asked), answer(reply, sizeof(reply));
    answer.pos = (int)asked;
    server.answerinfoquery(request, answer);

    detachlocalclient();
    slots.clear();
    gameserver = nullptr;
    gameclientcom = nullptr;
    return 0;
}
