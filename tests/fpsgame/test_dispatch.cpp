// The server's message dispatcher: which sender may send what, stepping over
// and relaying by the size table, the bounds of edits, and the handlers of
// names, positions, chat, events, lives, guns, items, edit mode, maps,
// pings and team chat. Packets are given as hex, as a client would send them.
#include <string.h>
#include "serverfixture.h"
#include "fpsgame/protocol.h"
#include "fpsgame/gamemodes.h"

using namespace fps;
using servertest::fpsservertest;
using servertest::recordingmode;
using servertest::str;
using testpeer::hex;

namespace
{
// n copies of a text
std::string repeat(const std::string &s, int n)
{
    std::string out;
    for(int i = 0; i < n; i++) out += s;
    return out;
}
}

TEST_F(fpsservertest, filterforlocalandremotesenders)
{
    attachlocalclient();
    int a = connect("127.0.0.1");
    struct { int type, mode; int fornull, forremote, forlocal; } cases[] = {
        { msghello, 0, msghello, -1, msghello },
        { msgforward, 0, msgforward, -1, msgforward },
        { msgmapfile, 0, msgmapfile, -1, msgmapfile },
        { msgreserved24, 0, msgreserved24, -1, msgreserved24 },
        { msgflagreset, 0, msgflagreset, -1, msgflagreset },
        { msgentityedit, 0, -1, -1, msgentityedit },
        { msggetmap, 0, -1, -1, msggetmap },
        { msgentityedit, 1, msgentityedit, msgentityedit, msgentityedit },
        { msgedittoggle, 0, msgedittoggle, msgedittoggle, msgedittoggle },
        { msgnewmap, 1, msgnewmap, msgnewmap, msgnewmap },
        { msgchat, 0, msgchat, msgchat, msgchat },
        { msgflaglist, 0, msgflaglist, msgflaglist, msgflaglist },
        { msgtypecount, 0, msgtypecount, msgtypecount, msgtypecount }, // no handler, no size: dropped later
    };
    for(const auto &c : cases)
    {
        server.currentmode = c.mode;
        EXPECT_EQ(server.acceptsmessage(c.type, nullptr), c.fornull) << c.type << " mode " << c.mode;
        EXPECT_EQ(server.acceptsmessage(c.type, &record(a)), c.forremote) << c.type << " mode " << c.mode;
        EXPECT_EQ(server.acceptsmessage(c.type, &record(0)), c.forlocal) << c.type << " mode " << c.mode;
    }
}

TEST_F(fpsservertest, packetsofnobodyareleftunread)
{
    attachlocalclient();
    int a = connect("127.0.0.1");
    disconnect(a);
    takepackets();
    for(int n : { -1, a, 9 })
    {
        std::string bytes = testpeer::fromhex("56 19 05");
        bytebuffer p((void *)bytes.data(), (int)bytes.size());
        server.handlepacket(n, 1, true, p);
        EXPECT_EQ(p.pos, 0) << n;
    }
    EXPECT_FALSE(server.reliablepending);
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
}

TEST_F(fpsservertest, forbiddenandunknowntypesdropthesender)
{
    // each after a chat: the chat stays relayed until the drop, which ends the packet
    const char *packets[] = { "56", "00 00 01 01", "18 05", "50 00", "23 00 00 00 00 00 00 00 00 00", "2F", "FF", "81 00 01 00 00" };
    for(const char *bytes : packets)
    {
        attachlocalclient();
        int a = connect("127.0.0.1"), b = connect("127.0.0.2");
        takepackets();
        receive(a, std::string("03 68 69 00 ") + bytes + " 03 78 00");
        EXPECT_FALSE(connected(a)) << bytes;
        EXPECT_TRUE(connected(b)) << bytes;
        // the others hear that it left and why
        EXPECT_EQ(takepackets(), (std::vector<std::string>{ "05 01", "1F " + str("client (127.0.0.1) disconnected because: tag type\n") }))
            << bytes;
        restart();
    }

    // the local client is not filtered and never dropped; an unknown type ends its packet
    attachlocalclient();
    takepackets();
    receive(0, "00 05 00 01 56 19 07");
    EXPECT_TRUE(connected(0));
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    receive(0, "19 07");
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1A 07" });
}

TEST_F(fpsservertest, editmodeoutsidecoopisignoredwithoutadrop)
{
    int a = connect("127.0.0.1");
    record(a).lifestate = clientalive;
    receive(a, "22 01");
    EXPECT_TRUE(connected(a));
    EXPECT_EQ(record(a).lifestate, clientalive);
    EXPECT_EQ(relayed(a), "");
}

TEST_F(fpsservertest, positionsofanothernumberdropandtheirowncount)
{
    attachlocalclient();
    recordingmode mode(server);
    server.activemode = &mode;
    int a = connect("127.0.0.1"), b = connect("127.0.0.2");
    record(a).lifestate = clientalive;
    record(a).position = vec3(3, 0, 0);
    // x 160 sixteenths (A0 01 unsigned) = 10 units, the rest zero, flags 0, movement 0
    receive(a, "02 01 A0 01 00 00 00 00 00 00 00 00 00 00");
    EXPECT_TRUE(connected(a));
    EXPECT_EQ(hex(std::string((const char *)record(a).positionbytes.data, record(a).positionbytes.length)),
              "02 01 A0 01 00 00 00 00 00 00 00 00 00 00");
    EXPECT_FLOAT_EQ(record(a).position.x, 10.0f);
    EXPECT_EQ(mode.calls, std::vector<std::string>{ "moved 3 10" });
    // a dead player's position is kept but not passed on
    record(b).lifestate = clientdead;
    receive(b, "02 02 20 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(record(b).positionbytes.length, 0);
    EXPECT_FLOAT_EQ(record(b).position.x, 2.0f);
    // another number, and a number past the slots
    for(const char *bytes : { "02 02 00 00 00 00 00 00 00 00 00 00 00", "02 7F 00 00 00 00 00 00 00 00 00 00 00" })
    {
        int c = connect("127.0.0.3");
        receive(c, bytes);
        EXPECT_FALSE(connected(c)) << bytes;
    }
    EXPECT_NE(std::find(com.packets.begin(), com.packets.end(), "1F " + str("client (127.0.0.3) disconnected because: client num\n")),
              com.packets.end());
    // a message cut short: the host drops with end of packet, nothing was applied
    record(a).position = vec3(0, 0, 0);
    receive(a, "02 01 A0 01 00");
    EXPECT_FALSE(connected(a));
}

TEST_F(fpsservertest, relaybysizetableandrules)
{
    int a = connect("127.0.0.1");
    struct { const char *packet, *relay; } cases[] = {
        { "04 05", "04 05" },                 // sound: one int
        { "13", "13" },                       // taunt: no fields
        { "04 80 E8 03 13 04 07", "04 80 E8 03 13 04 07" }, // several in one packet, as received
        { "1B 80 2C 01", "1B 80 2C 01" },     // ping report: handled, relayed
        { "19 05", "" },                      // ping: answered, not relayed
        { "0D", "" },                         // spawn request
        { "3E", "" },                         // end of level outside single player
    };
    for(const auto &c : cases)
    {
        record(a).relaybytes.shrink(0);
        receive(a, c.packet);
        EXPECT_TRUE(connected(a)) << c.packet;
        EXPECT_EQ(relayed(a), c.relay) << c.packet;
    }
    // a spectator's unhandled messages stay with it; the local client never relays
    record(a).relaybytes.shrink(0);
    record(a).lifestate = clientspectator;
    receive(a, "04 05 13");
    EXPECT_EQ(relayed(a), "");
    attachlocalclient();
    receive(1, "04 05 13 03 68 69 00");
    EXPECT_EQ(record(1).relaybytes.length, 0);
}

TEST_F(fpsservertest, relayholdsafixedamountbetweenflushes)
{
    int a = connect("127.0.0.1");
    // 40000 sounds of two bytes each: the relay stops growing at its bound
    std::string packet = repeat("04 05 ", 40000);
    receive(a, packet);
    EXPECT_TRUE(connected(a));
    EXPECT_EQ(record(a).relaybytes.length, 65536);
}

TEST_F(fpsservertest, editfieldbounds)
{
    // a valid selection: origin (16, 32, 0), extent (2, 1, 1), grid 8, facing 4 (-z),
    // whole faces: row axis of z is x (2 cells = 4 half cells), column axis y (1 cell)
    const std::vector<int> sel = { 16, 32, 0, 2, 1, 1, 8, 4, 0, 4, 0, 2, 3 };
    struct { int type; int field; int value; bool valid; } cases[] = {
        { msgeditflip, -1, 0, true },
        { msgeditflip, 6, 3, false },           // grid not a power of two
        { msgeditflip, 6, 0, false },
        { msgeditflip, 6, 1 << 20, false },     // grid 2^20 with extent 2 leaves the world
        { msgeditflip, 0, -1, false },          // origin below 0
        { msgeditflip, 0, (1 << 20) - 8, false }, // origin + 2 * 8 beyond 2^20
        { msgeditflip, 0, (1 << 20) - 16, true },
        { msgeditflip, 3, -1, false },          // negative extent
        { msgeditflip, 7, 6, false },           // facing
        { msgeditflip, 7, 5, true },
        { msgeditflip, 12, 4, false },          // corner
        { msgeditflip, 9, 5, false },           // sub-face beyond the face's rows
        { msgeditflip, 8, 1, false },           // 1 + 4 > 4
        { msgeditflip, 11, 3, false },          // columns: 1 cell = 2 half cells
        { msgeditflip, 10, -1, false },
        { msgeditcopy, -1, 0, true },
        { msgeditdelete, 7, -1, false },
    };
    for(const auto &c : cases)
    {
        std::vector<int> f = sel;
        if(c.field >= 0) f[c.field] = c.value;
        EXPECT_EQ(editfieldsvalid(c.type, f.data()), c.valid) << c.type << " field " << c.field << " = " << c.value;
    }
    struct { int type; std::vector<int> args; bool valid; } operations[] = {
        { msgeditface, { 1, 0 }, true }, { msgeditface, { -1, 2 }, true }, { msgeditface, { 0, 0 }, false },
        { msgeditface, { 2, 0 }, false }, { msgeditface, { 1, 3 }, false }, { msgeditface, { 1, -1 }, false },
        { msgedittexture, { 0, 1 }, true }, { msgedittexture, { 65535, 0 }, true }, { msgedittexture, { 65536, 0 }, false },
        { msgedittexture, { -1, 0 }, false }, { msgeditmaterial, { 0 }, true }, { msgeditmaterial, { 8 }, true },
        { msgeditmaterial, { 32 }, true }, { msgeditmaterial, { 4 }, false }, { msgeditmaterial, { -1 }, false },
        { msgeditrotate, { 1 }, true }, { msgeditrotate, { -1 }, true }, { msgeditrotate, { 0 }, false },
        { msgeditreplace, { 3, 65535 }, true }, { msgeditreplace, { 3, 70000 }, false }, { msgeditreplace, { -2, 3 }, false },
    };
    for(const auto &o : operations)
    {
        std::vector<int> f = sel;
        f.insert(f.end(), o.args.begin(), o.args.end());
        EXPECT_EQ(editfieldsvalid(o.type, f.data()), o.valid) << o.type << " " << o.args[0];
    }
    struct { std::vector<int> f; bool valid; } entities[] = {
        { { 0, 16, 16, 16, 3, 0, 0, 0, 0 }, true }, { { 65535, 0, 0, 0, 35, 0, 0, 0, 0 }, true },
        { { 65536, 0, 0, 0, 3, 0, 0, 0, 0 }, false }, { { -1, 0, 0, 0, 3, 0, 0, 0, 0 }, false },
        { { 5, 0, 0, 0, 36, 0, 0, 0, 0 }, false }, { { 5, 0, 0, 0, -1, 0, 0, 0, 0 }, false },
    };
    for(const auto &e : entities) EXPECT_EQ(editfieldsvalid(msgentityedit, e.f.data()), e.valid) << e.f[0] << " " << e.f[4];
    EXPECT_TRUE(editfieldsvalid(msgremip, nullptr));
}

TEST_F(fpsservertest, editsinrangearerelayedincoopandothersread)
{
    server.currentmode = 1;
    int a = connect("127.0.0.1");
    record(a).lifestate = clientediting;
    const std::string sel = "10 20 00 02 01 01 08 04 00 04 00 02 03";
    receive(a, "27 " + sel + " 24 " + sel + " 00 00 2A " + sel + " 01 2D");
    // the flip, the rotation and the remip pass; the face push of direction 0 is read and dropped
    EXPECT_EQ(relayed(a), "27 " + sel + " 2A " + sel + " 01 2D");
    EXPECT_TRUE(connected(a));
}

TEST_F(fpsservertest, namesandteamsarecleanedandrelayed)
{
    attachlocalclient();
    int a = connect("127.0.0.1");
    receive(a, "01 00 00");
    EXPECT_STREQ(record(a).playername, "unnamed");
    EXPECT_EQ(relayed(a), "01 " + str("unnamed") + " 00");
    record(a).relaybytes.shrink(0);
    // whitespace and colour codes dropped, 15 and 4 characters kept
    receive(a, "01 " + str(repeat("x", 4000)) + " " + str("\fgo od team"));
    EXPECT_STREQ(record(a).playername, repeat("x", 15).c_str());
    EXPECT_STREQ(record(a).teamname, "oodt");
    EXPECT_EQ(relayed(a), "01 " + str(repeat("x", 15)) + " " + str("oodt"));

    // rules that refuse the team: in a team mode the server picks one and tells the client
    recordingmode mode(server);
    mode.refuseteams = true;
    server.activemode = &mode;
    server.currentmode = 17;
    record(a).relaybytes.shrink(0);
    record(a).lifestate = clientalive;
    receive(a, "01 " + str("ann") + " " + str("red"));
    EXPECT_STREQ(record(a).teamname, "evil");
    EXPECT_EQ(relayed(a), "01 " + str("ann") + " " + str("evil"));
    EXPECT_EQ(mode.calls, (std::vector<std::string>{ "mayswitch oodt>red", "switched oodt>evil" }));
    // outside team modes the asked name stands; the local client is not asked
    server.currentmode = 0;
    mode.calls.clear();
    receive(a, "01 " + str("ann") + " " + str("red"));
    EXPECT_STREQ(record(a).teamname, "red");
    mode.calls.clear();
    record(0).lifestate = clientalive;
    receive(0, "01 " + str("me") + " " + str("blue"));
    EXPECT_EQ(mode.calls, std::vector<std::string>{ "switched >blue" });
    EXPECT_EQ(record(0).relaybytes.length, 0);
}

TEST_F(fpsservertest, chatiscleanedandrelayedfromanyclient)
{
    int a = connect("127.0.0.1");
    record(a).lifestate = clientspectator;
    receive(a, "03 " + str("\f3hi  \x01there"));
    EXPECT_EQ(relayed(a), "03 " + str("hi  there"));
    record(a).relaybytes.shrink(0);
    receive(a, "03 " + str(repeat("y", 4000)));
    EXPECT_EQ(relayed(a), "03 " + str(repeat("y", 259)));
}

TEST_F(fpsservertest, eventsarequeuedwithinbounds)
{
    int a = connect("127.0.0.1");
    servclient &ci = record(a);
    server.matchtime = 5000;
    // a shot at client time 1000 with one hit record: the first syncs the clock
    receive(a, "06 80 E8 03 03 10 20 30 40 50 60 01 01 02 01 64 00 00");
    ASSERT_EQ(ci.eventqueue.length, 2);
    const gameevent &shot = ci.eventqueue[0], &hit = ci.eventqueue[1];
    EXPECT_EQ(shot.kind, eventshot);
    EXPECT_EQ(shot.time, 5000);
    EXPECT_EQ(shot.id, 1000);
    EXPECT_EQ(shot.gun, 3);
    EXPECT_FLOAT_EQ(shot.from.x, 1.0f);
    EXPECT_FLOAT_EQ(shot.to.z, 6.0f);
    EXPECT_EQ(hit.kind, eventhit);
    EXPECT_EQ(hit.target, 1);
    EXPECT_EQ(hit.lifenumber, 2);
    EXPECT_EQ(hit.rays, 1);
    EXPECT_FLOAT_EQ(hit.dir.x, 1.0f);
    EXPECT_TRUE(ci.timesynced);
    EXPECT_EQ(ci.timeoffset, 4000);
    // the next is timed by the offset; an explosion keeps its distance in units
    receive(a, "07 80 D0 07 03 09 01 01 02 80 A0 00 00 00 00 08 17 04");
    ASSERT_EQ(ci.eventqueue.length, 6);
    EXPECT_EQ(ci.eventqueue[2].kind, eventexplosion);
    EXPECT_EQ(ci.eventqueue[2].time, 6000);
    EXPECT_EQ(ci.eventqueue[2].id, 9);
    EXPECT_FLOAT_EQ(ci.eventqueue[3].distance, 10.0f);
    EXPECT_EQ(ci.eventqueue[4].kind, eventsuicide);
    EXPECT_EQ(ci.eventqueue[5].kind, eventpickup);
    EXPECT_EQ(ci.eventqueue[5].id, 4);

    // a full queue drops more events but still reads their records
    while(ci.eventqueue.length < 101) ci.eventqueue.appendnew();
    receive(a, "06 00 00 00 00 00 00 00 00 02 01 02 01 00 00 00 01 02 01 00 00 00 03 " + str("ok"));
    EXPECT_EQ(ci.eventqueue.length, 101);
    EXPECT_EQ(relayed(a), "03 " + str("ok"));
    // a spectator's events are read and dropped
    ci.eventqueue.shrink(0);
    ci.lifestate = clientspectator;
    receive(a, "08 17 02");
    EXPECT_EQ(ci.eventqueue.length, 0);
    ci.lifestate = clientdead;
    // a count of a billion in a short packet: read to the end, taken back, dropped
    receive(a, "06 00 00 00 00 00 00 00 00 81 00 CA 9A 3B 01 02 01 00 00 00");
    EXPECT_FALSE(connected(a));
}

TEST_F(fpsservertest, spawnsandrespawnconfirmations)
{
    attachlocalclient();
    recordingmode mode(server);
    server.activemode = &mode;
    int a = connect("127.0.0.1");
    servclient &ci = record(a);
    server.matchtime = 700;
    ci.deathtime = 300;
    ci.state.health = 0;
    receive(a, "0D");
    EXPECT_EQ(ci.lifenumber, 1);
    EXPECT_EQ(ci.spawnedat, 700);
    EXPECT_EQ(ci.state.health, 100); // the life was reset first
    EXPECT_EQ(ci.deathtime, 0);
    // a loadout is pending: another request changes nothing
    receive(a, "0D");
    EXPECT_EQ(ci.lifenumber, 1);
    // the wrong life number is ignored, the right one makes it alive with its gun
    receive(a, "0F 02 04");
    EXPECT_EQ(ci.lifestate, clientdead);
    receive(a, "0F 01 04");
    EXPECT_EQ(ci.lifestate, clientalive);
    EXPECT_EQ(ci.spawnedat, -1);
    EXPECT_EQ(ci.state.selectedgun, 4);
    EXPECT_EQ(relayed(a), "0F 01 64 64 00 00 04 00 00 00 00 01 28");
    EXPECT_EQ(mode.calls, (std::vector<std::string>{ "mayspawn", "spawned" }));
    // a gun outside the table leaves the gun in hand
    ci.lifestate = clientdead;
    ci.spawnedat = 5;
    receive(a, "0F 01 07");
    EXPECT_EQ(ci.lifestate, clientalive);
    EXPECT_EQ(ci.state.selectedgun, 4);
    // the rules may keep a dead player waiting
    ci.lifestate = clientdead;
    ci.spawnedat = -1;
    mode.refusespawns = true;
    receive(a, "0D");
    EXPECT_EQ(ci.spawnedat, -1);
}

TEST_F(fpsservertest, weaponswitchesofliveplayersandrealguns)
{
    int a = connect("127.0.0.1");
    servclient &ci = record(a);
    struct { int state; const char *packet; int gun; const char *relay; } cases[] = {
        { clientalive, "12 02", 2, "12 02" }, { clientalive, "12 00", 0, "12 00" }, { clientalive, "12 07", 6, "" },
        { clientalive, "12 FF", 6, "" }, { clientdead, "12 03", 6, "" },
    };
    for(const auto &c : cases)
    {
        ci.lifestate = c.state;
        ci.state.selectedgun = 6;
        ci.relaybytes.shrink(0);
        receive(a, c.packet);
        EXPECT_EQ(ci.state.selectedgun, c.gun) << c.packet;
        EXPECT_EQ(relayed(a), c.relay) << c.packet;
    }
}

TEST_F(fpsservertest, itemlistsgrowwithinthebound)
{
    int a = connect("127.0.0.1");
    server.currentmode = 0;
    // shells at 2, quad at 5, health boost at 0
    receive(a, "20 02 08 05 12 00 0F FF");
    ASSERT_EQ(server.serveritems.length, 6);
    EXPECT_FALSE(server.itemsunknown);
    EXPECT_TRUE(server.serveritems[2].spawned);
    EXPECT_EQ(server.serveritems[1].type, itemshells); // the gap takes the pair's type, unspawned
    EXPECT_FALSE(server.serveritems[1].spawned);
    EXPECT_FALSE(server.serveritems[5].spawned);
    EXPECT_GE(server.serveritems[5].countdown, 40000);
    EXPECT_LT(server.serveritems[5].countdown, 80000);
    EXPECT_FALSE(server.serveritems[0].spawned);
    // known items: a second list is read and ignored
    receive(a, "20 09 08 FF 03 " + str("x"));
    EXPECT_EQ(server.serveritems.length, 6);
    EXPECT_EQ(relayed(a), "03 " + str("x"));

    // an index past the entity bound refuses the list; 2^31 reads negative and ends it
    for(const char *list : { "20 81 00 00 01 00 08", "20 81 00 00 00 80" })
    {
        server.serveritems.shrink(0);
        server.itemsunknown = true;
        receive(a, list);
        EXPECT_EQ(server.serveritems.length, 0) << list;
    }
    // a spectator without privilege sends none; negative modes spawn everything
    server.currentmode = -1;
    server.itemsunknown = true;
    record(a).lifestate = clientspectator;
    receive(a, "20 00 12 FF");
    EXPECT_TRUE(server.itemsunknown);
    record(a).privilegelevel = privmaster;
    receive(a, "20 00 12 FF");
    ASSERT_EQ(server.serveritems.length, 1);
    EXPECT_TRUE(server.serveritems[0].spawned);
}

TEST_F(fpsservertest, edittogglestashesandrestoresthelifestate)
{
    recordingmode mode(server);
    server.activemode = &mode;
    server.currentmode = 1;
    int a = connect("127.0.0.1");
    servclient &ci = record(a);
    ci.lifestate = clientalive;
    ci.eventqueue.appendnew();
    ci.rocketids.count = 3;
    receive(a, "22 01");
    EXPECT_EQ(ci.lifestate, clientediting);
    EXPECT_EQ(ci.stashedstate, clientalive);
    EXPECT_EQ(ci.eventqueue.length, 0);
    EXPECT_EQ(ci.rocketids.count, 0);
    receive(a, "22 01"); // already editing: refused, not relayed
    receive(a, "22 00");
    EXPECT_EQ(ci.lifestate, clientalive);
    EXPECT_EQ(relayed(a), "22 01 22 00");
    // joined sees the editing state still
    EXPECT_EQ(mode.calls, (std::vector<std::string>{ "left 0", "joined 4" }));
    ci.lifestate = clientspectator;
    receive(a, "22 01");
    EXPECT_EQ(ci.lifestate, clientspectator);
}

TEST_F(fpsservertest, newmapclearsthemapandtellstherules)
{
    recordingmode mode(server);
    server.activemode = &mode;
    server.currentmode = 1;
    copyfixed(server.servermapname, "m1");
    server.serveritems.appendnew();
    int a = connect("127.0.0.1");
    receive(a, "2E FF"); // an enlarged map keeps its name
    EXPECT_STREQ(server.servermapname, "m1");
    receive(a, "2E 0A");
    EXPECT_STREQ(server.servermapname, "");
    EXPECT_EQ(server.serveritems.length, 0);
    EXPECT_FALSE(server.itemsunknown);
    EXPECT_EQ(mode.calls, std::vector<std::string>{ "restart empty" });
    EXPECT_EQ(relayed(a), "2E FF 2E 0A");
    record(a).lifestate = clientspectator;
    record(a).relaybytes.shrink(0);
    receive(a, "2E 0A");
    EXPECT_EQ(relayed(a), "");
}

TEST_F(fpsservertest, uploadedmapsandtheiranswers)
{
    attachlocalclient();
    server.currentmode = 1;
    int a = connect("127.0.0.1");
    copyfixed(record(a).playername, "ann");
    takepackets();
    receive(0, "2F");
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1F " + str("no map to send") });

    std::string map(1048576, 'm');
    bytebuffer whole((void *)map.data(), (int)map.size());
    server.handlepacket(a, channelfiles, true, whole);
    ASSERT_NE(server.uploadedmap, nullptr);
    EXPECT_EQ(ftell(server.uploadedmap), 1048576);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1F " + str("[ann uploaded map to server, \"/getmap\" to receive it]") });
    receive(0, "2F");
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1F " + str("server sending map...") });

    // one byte more is ignored; outside coop and from spectators nothing is taken
    std::string big(1048577, 'm');
    bytebuffer toobig((void *)big.data(), (int)big.size());
    server.handlepacket(a, channelfiles, true, toobig);
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    receive(a, "01 02", channelfiles);
    EXPECT_EQ(takepackets().size(), 1u);
    EXPECT_EQ(ftell(server.uploadedmap), 2);
    // an empty upload removes the map
    receive(a, "", channelfiles);
    EXPECT_EQ(server.uploadedmap, nullptr);
    receive(0, "2F");
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1F " + str("no map to send") });
    server.currentmode = 0;
    receive(a, "01 02", channelfiles);
    EXPECT_EQ(server.uploadedmap, nullptr);
}

TEST_F(fpsservertest, endofasingleplayerlevel)
{
    attachlocalclient();
    recordingmode mode(server);
    server.activemode = &mode;
    for(int m : { 0, 1, -3 })
    {
        server.currentmode = m;
        server.minutesremaining = 10;
        receive(0, "3E");
        EXPECT_EQ(server.minutesremaining, 10) << m;
    }
    server.currentmode = -2;
    server.matchtime = 42000;
    server.timelimit = 600000;
    takepackets();
    receive(0, "3E");
    EXPECT_EQ(server.timelimit, 42000);
    EXPECT_EQ(server.minutesremaining, 0);
    EXPECT_EQ(server.intermissionend, 52000);
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1C 00" });
    EXPECT_EQ(mode.calls, std::vector<std::string>{ "intermission" });
    receive(0, "3E"); // once only
    EXPECT_EQ(takepackets(), std::vector<std::string>{});
    EXPECT_EQ(server.intermissionend, 52000);
}

TEST_F(fpsservertest, teamchatreachesteammatesonly)
{
    attachlocalclient();
    server.currentmode = 5;
    int a = connect("127.0.0.1");
    copyfixed(record(0).teamname, "good");
    copyfixed(record(a).teamname, "good");
    takepackets();
    receive(a, "54 " + str("\f2go  " + repeat("z", 300)));
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "54 01 " + str("go  " + repeat("z", 255)) });
    EXPECT_EQ(relayed(a), "");
    struct { int mode; const char *team; int state; } silent[] = {
        { 5, "evil", clientalive }, { 0, "good", clientalive }, { 5, "good", clientspectator },
    };
    for(const auto &c : silent)
    {
        server.currentmode = c.mode;
        copyfixed(record(0).teamname, c.team);
        record(a).lifestate = c.state;
        receive(a, "54 " + str("hi"));
        EXPECT_EQ(takepackets(), std::vector<std::string>{}) << c.mode << " " << c.team;
    }
}

TEST_F(fpsservertest, onepinganswerapacket)
{
    attachlocalclient();
    takepackets();
    receive(0, "19 05 19 06");
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1A 05" });
    receive(0, "19 80 D2 04");
    EXPECT_EQ(takepackets(), std::vector<std::string>{ "1A 80 D2 04" });
}

TEST_F(fpsservertest, ordersandchatkeeptoabudget)
{
    int a = connect("127.0.0.1");
    server.lastrealclock = 100000;
    receive(a, repeat("03 " + str("c") + " ", 30));
    EXPECT_EQ(record(a).relaybytes.length, 20 * 3);
    // a second later ten more may pass
    server.lastrealclock += 1000;
    record(a).relaybytes.shrink(0);
    receive(a, repeat("03 " + str("c") + " ", 30));
    EXPECT_EQ(record(a).relaybytes.length, 10 * 3);
    // orders count against the same budget
    server.lastrealclock += 500;
    record(a).relaybytes.shrink(0);
    record(a).lifestate = clientalive;
    server.currentmode = 1;
    receive(a, repeat("22 01 22 00 ", 10));
    EXPECT_EQ(relayed(a), "22 01 22 00 22 01 22 00 22 01");
    EXPECT_TRUE(connected(a));
}
