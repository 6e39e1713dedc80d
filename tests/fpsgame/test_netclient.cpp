// The shooter client on the network: the packet of each client update, the
// frame update's steps, the reader of the server's packets as byte fixtures,
// the network commands, the relay of edits and the shooter's entities.
#include <string>
#include <vector>
#include "tests/core/scriptfixture.h"
#include "tests/fpsgame/clientfixture.h"
#include "tests/peer/enetpeer.h"
#include "fpsgame/client/reader.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/editor/editor.h"
#include "engine/world/world.h"

using namespace fps;

// the engine as the network client sees it: every call written down
struct netengine : engineservices
{
    std::vector<std::string> calls;
    std::vector<std::pair<int, std::string>> sent; // channel, bytes
    bool loadresult = true;
    int clock = 1000;

    void note(const std::string &s) { calls.push_back(s); }
    bool called(const std::string &prefix) const
    {
        for(const std::string &c : calls) if(c.rfind(prefix, 0) == 0) return true;
        return false;
    }
    bool isviewthirdperson() override { return false; }
    int thirdperson() override { return 0; }
    void startsound(int n, const vec3 *p) override { note("sound " + std::to_string(n) + (p ? " at" : "")); }
    void emittext(const vec3 &p, const char *text, int kind, int fade) override
    {
        note(std::string("text ") + text + " " + std::to_string(kind));
    }
    void emitsplash(int, int, int, const vec3 &) override {}
    void emitflare(const vec3 &, const vec3 &, int, int, dynent *) override {}
    void emittrail(int, int, const vec3 &, const vec3 &) override {}
    void spawndecal(int, const vec3 &, const vec3 &, float, const uint8_t[3], int) override {}
    float raycast(const vec3 &, const vec3 &, float maxdist, int) override { return maxdist; }
    float raycasthit(const vec3 &o, const vec3 &dir, vec3 &hit, float maxdist, int) override
    {
        hit = o + dir * maxdist;
        return maxdist;
    }
    void sendtoserver(int channel, const unsigned char *data, int length, bool reliable) override
    {
        sent.push_back({ channel, std::string((const char *)data, length) });
    }
    void flushtoserver(dynent *) override { note("flush"); }
    void serviceclient() override { note("service"); }
    void sendclientupdate(dynent *, int interval) override { note("update " + std::to_string(interval)); }
    void badmessage(const char *text) override { note(std::string("bad ") + text); }
    void leaveserver() override { note("leave"); }
    void enddemoplayback() override {}
    void moveentityframe(dynent *d, int substeps, bool interpolated) override
    {
        note("move " + std::to_string(substeps) + (interpolated ? " i" : ""));
    }
    void refreshphysstate(dynent *) override {}
    void pickspawnpoint(dynent *, int, int tag) override { note("spawn " + std::to_string(tag)); }
    int realclock() override { return clock; }
    bool loadmap(const char *name, const char *) override
    {
        note(std::string("load ") + name);
        return loadresult;
    }
    bool createemptymap(int size, bool, const char *name) override
    {
        note("empty " + std::to_string(size) + " '" + name + "'");
        return true;
    }
    void switcheditmode(bool) override { note("editmode"); }
    bool enlargeworld(bool) override { note("enlarge"); return true; }
    void remipworld(bool) override { note("remip"); }
    void applyentedit(int index, const vec3 &, int kind, int, int, int, int) override
    {
        note("entedit " + std::to_string(index) + " " + std::to_string(kind));
    }
};

struct netclienttest : recordedclienttest<netengine>
{
    void reset() override
    {
        fpsclient &c = client();
        dropremoteplayers(c);
        c.com.outqueue.shrink(0);
        c.com.isremote = c.com.isspectator = false;
        c.com.sendlists = false;
        c.com.sentplayerinfo = true;
        c.localplayer->clientnumber = 1;
        c.localplayer->lifestate = lifealive;
        c.localplayer->lifenumber = 0;
        c.localplayer->privilegelevel = 0;
        copyfixed(c.localplayer->playername, "A");
        c.localplayer->teamname[0] = 0;
        c.playmode = c.pendingmode = 0;
        c.inintermission = false;
        c.followedclient = -1;
    }
    fpsplayer *remote(int n, const char *name)
    {
        fpsplayer *d = client().getremoteplayer(n);
        copyfixed(d->playername, name);
        return d;
    }
    void read(const wire &w, int channel = channelmessages)
    {
        bytebuffer p((void *)w.buf, w.p.length());
        client().com.readpacket(channel, p);
    }
    std::string queued() const
    {
        const dynarray<unsigned char> &q = client().com.outqueue;
        return testpeer::hex(std::string((const char *)q.data, q.length));
    }
};

TEST_F(netclienttest, packetcarriespositionlistsinfoqueueandping)
{
    fpsclient &c = client();
    unsigned char buf[5000];
    struct { int lifestate; bool position; } states[] = { { lifealive, true }, { lifeediting, true },
                                                          { lifedead, false }, { lifespectator, false } };
    for(const auto &s : states)
    {
        rec.sent.clear();
        c.localplayer->lifestate = (uint8_t)s.lifestate;
        bytebuffer p(buf, sizeof(buf));
        bool reliable = false;
        EXPECT_EQ(c.com.buildpacket(p, reliable, c.localplayer), 1);
        ASSERT_EQ(rec.sent.size(), s.position ? 1u : 0u) << s.lifestate;
        if(s.position)
        {
            EXPECT_EQ(rec.sent[0].first, 0);
            EXPECT_LE(rec.sent[0].second.size(), 100u);
            EXPECT_EQ(testpeer::hex(rec.sent[0].second.substr(0, 2)), "02 01"); // type, own number
        }
    }
    c.localplayer->lifestate = lifealive;

    // two messages of 3000 bytes: one per packet, the second waits
    std::string big(2990, 'y');
    c.com.sendgamemessage(msgchat, "rs", big.c_str());
    c.com.sendgamemessage(msgchat, "rs", big.c_str());
    int first = c.com.outqueue.length;
    for(int k = 0; k < 2; k++)
    {
        bytebuffer p(buf, sizeof(buf));
        bool reliable = false;
        c.com.buildpacket(p, reliable, c.localplayer);
        EXPECT_TRUE(reliable);
        EXPECT_GT(p.length(), 2990);
        EXPECT_LT(p.length(), 3100);
        EXPECT_EQ(c.com.outqueue.length, k ? 0 : first / 2) << k;
    }

    // the player's name goes out once, with the packet marked reliable
    c.com.sentplayerinfo = false;
    c.clienttime = c.com.lastpingtime; // no ping now
    bytebuffer p(buf, sizeof(buf));
    bool reliable = false;
    c.com.buildpacket(p, reliable, c.localplayer);
    EXPECT_TRUE(reliable);
    EXPECT_EQ(testpeer::hex(std::string((char *)buf, p.length())), "01 41 00 00");
    // the ping comes after 250 ms and does not make the packet reliable
    c.clienttime = c.com.lastpingtime + 251;
    bytebuffer q(buf, sizeof(buf));
    reliable = false;
    c.com.buildpacket(q, reliable, c.localplayer);
    EXPECT_FALSE(reliable);
    EXPECT_EQ(q.length() > 0 && buf[0] == msgpingout, true);
}

TEST_F(netclienttest, listsofthemapbymode)
{
    fpsclient &c = client();
    dynarray<mapentity *> &ents = c.ents.entitylist();
    int kinds[] = { itemshells, itemhealth, 3, itemquaddamage };
    for(int k : kinds)
    {
        mapentity *e = c.ents.createentity();
        e->entkind = (uint8_t)k;
        ents.append(e);
    }
    struct { int mode; bool reliable; const char *bytes; } cases[] = {
        { 0, true, "20 00 08 01 0E 03 12 FF" },
        { 12, true, "20 01 0E 03 12 FF 39 00" }, // no ammo, then the (empty) base list
        { 17, true, "20 00 08 01 0E 03 12 FF 53 00" },
        { 4, false, "" },
    };
    unsigned char buf[5000];
    c.localplayer->lifestate = lifedead;
    for(const auto &k : cases)
    {
        c.playmode = k.mode;
        c.com.sendlists = true;
        c.clienttime = c.com.lastpingtime;
        bytebuffer p(buf, sizeof(buf));
        bool reliable = false;
        c.com.buildpacket(p, reliable, c.localplayer);
        EXPECT_EQ(reliable, k.reliable) << k.mode;
        EXPECT_EQ(testpeer::hex(std::string((char *)buf, p.length())), k.bytes) << k.mode;
        EXPECT_FALSE(c.com.sendlists);
    }
    while(!ents.empty()) delete ents.pop();
}

TEST_F(netclienttest, frameupdatesteps)
{
    fpsclient &c = client();
    // the first call after a map start only records the start
    c.mapstarttime = 0;
    c.frameupdate(vec3(0, 0, 0), 20, 5000);
    EXPECT_EQ(c.mapstarttime, 5020);
    EXPECT_TRUE(rec.calls.empty());
    // a frame of 0 ms sets the clock and moves nothing
    c.frameupdate(vec3(0, 0, 0), 0, 5100);
    EXPECT_EQ(c.clienttime, 5100);
    EXPECT_TRUE(rec.calls.empty());

    // slow-motion regeneration: one point when health squared / 2 is below the time since
    c.playmode = -5;
    struct { int since; int health; } regen[] = { { 51, 11 }, { 50, 10 } };
    for(const auto &r : regen)
    {
        c.localplayer->health = 10;
        c.localplayer->healthlimit = 100;
        c.regentime = 6000 - r.since;
        c.frameupdate(vec3(0, 0, 0), 0, 6000);
        EXPECT_EQ(c.localplayer->health, r.health) << r.since;
    }
    c.inintermission = true;
    c.frameupdate(vec3(0, 0, 0), 0, 6000);
    EXPECT_EQ(getintvar("gamespeed"), 100);
    c.inintermission = false;
    c.playmode = 0;
    c.localplayer->health = 100;

    // a remote player is still moved 1000 ms after its update, lagged after 1001
    fpsplayer *b = remote(0, "B");
    struct { int age; int state; bool moved; } lag[] = { { 1000, lifealive, true }, { 1001, lifelagged, false } };
    for(const auto &l : lag)
    {
        rec.calls.clear();
        b->lifestate = lifealive;
        b->lastpositiontime = 10000 - l.age;
        b->smoothstart = 0;
        c.clienttime = 10000;
        c.moveremoteplayers(10);
        EXPECT_EQ(b->lifestate, l.state) << l.age;
        EXPECT_EQ(rec.called("move 1"), l.moved) << l.age;
    }

    // smoothing: 30 ms into 75 the offset counts 0.6
    b->lifestate = lifealive;
    b->lastpositiontime = 9990;
    b->physpos = vec3(100, 100, 50);
    b->interpdelta = vec3(10, 0, 0);
    b->smoothyaw = 10;
    b->smoothyawdelta = -20;
    b->smoothpitch = 0;
    b->smoothpitchdelta = 0;
    b->smoothstart = 9970;
    c.clienttime = 10000;
    c.moveremote(*b);
    EXPECT_NEAR(b->pos.x, 106, 1e-3);
    EXPECT_NEAR(b->yaw, 358, 1e-3); // 10 - 12, brought back into 0..360
    EXPECT_NEAR(b->physpos.x, 100, 1e-3);

    // the whole frame in order: shots, remote players, the network, the local player, the update
    rec.calls.clear();
    c.localplayer->clientnumber = 1;
    c.frameupdate(vec3(0, 0, 0), 10, 10010);
    ASSERT_GE(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls.back(), "update 33");
    EXPECT_TRUE(rec.called("service"));
    EXPECT_TRUE(rec.called("move 10 i"));
}

TEST_F(netclienttest, touchingjumppadsteleportsrespawnpointsanditems)
{
    fpsclient &c = client();
    dynarray<mapentity *> &ents = c.ents.entitylist();
    auto add = [&](int kind, vec3 pos, std::initializer_list<int> attrs) {
        mapentity *e = c.ents.createentity();
        e->entkind = (uint8_t)kind;
        e->entpos = pos;
        int k = 0;
        for(int a : attrs) e->entattrs[k++] = (int16_t)a;
        e->entspawned = 1;
        ents.append(e);
        return e;
    };
    fpsplayer &me = *c.localplayer;
    me.pos = vec3(500, 500, 500 + me.heightbelow);
    add(23, vec3(500, 500, 500), { 200, 300, -10 });
    c.clienttime = 20000;
    me.lasttriggertype = -1;
    c.touchentities();
    EXPECT_FLOAT_EQ(me.velocity.x, -100);
    EXPECT_FLOAT_EQ(me.velocity.y, 440);
    EXPECT_FLOAT_EQ(me.velocity.z, 2500);
    // again only after 300 ms
    struct { int after; bool again; } pads[] = { { 299, false }, { 300, true } };
    for(const auto &k : pads)
    {
        me.velocity = vec3(0, 0, 0);
        me.lasttriggertype = 23;
        me.lasttriggertime = 20000;
        c.clienttime = 20000 + k.after;
        c.touchentities();
        EXPECT_EQ(me.velocity.z != 0, k.again) << k.after;
    }
    while(!ents.empty()) delete ents.pop();

    // an item is asked for once, and only when it helps
    mapentity *armour = add(itemgreenarmour, vec3(500, 500, 500), {});
    struct { int kind, amount; bool asked; } items[] = { { 2, 150, false }, { 0, 50, true } };
    for(const auto &k : items)
    {
        c.com.outqueue.shrink(0);
        armour->entspawned = 1;
        me.armourkind = k.kind;
        me.armour = k.amount;
        c.touchentities();
        EXPECT_EQ(c.com.outqueue.length > 0, k.asked) << k.kind;
        c.com.outqueue.shrink(0);
        c.touchentities();
        EXPECT_EQ(c.com.outqueue.length, 0);
    }
    me.armour = me.armourkind = 0;
    while(!ents.empty()) delete ents.pop();

    // a respawn point is announced once
    add(25, vec3(500, 500, 500), {});
    c.chosenrespawnpoint = -1;
    c.touchentities();
    c.touchentities();
    EXPECT_STREQ(takelines(), "\f2respawn point set!");
    c.chosenrespawnpoint = -1;
    while(!ents.empty()) delete ents.pop();
}

TEST_F(netclienttest, readerconnectionplayersandchat)
{
    fpsclient &c = client();
    // another protocol: the error, the server is left, nothing after it is read
    read(wire().i({ msghello, 3, 255, 0, msgservertext }).s("after"));
    EXPECT_STREQ(takelines(), "you are using a different game protocol (you: 256, server: 255)");
    EXPECT_TRUE(rec.called("leave"));

    read(wire().i({ msghello, 2, 256, 1 }));
    EXPECT_EQ(c.localplayer->clientnumber, 2);

    // names: cleaned, cut, announced once, renamed
    struct { const char *name, *stored, *line; } names[] = {
        { "\f3Bob  Smith\t", "BobSmith", "connected: BobSmith" },
        { "   ", "unnamed", "BobSmith is now known as unnamed" },
        { "abcdefghijklmnopqrst", "abcdefghijklmno", "unnamed is now known as abcdefghijklmno" },
    };
    for(const auto &n : names)
    {
        read(wire().forward(4, wire().i({ msgplayerinfo }).s(n.name).s("good team")));
        ASSERT_TRUE(c.remoteplayers.length > 4 && c.remoteplayers[4]);
        EXPECT_STREQ(c.remoteplayers[4]->playername, n.stored);
        EXPECT_STREQ(takelines(), n.line);
    }
    EXPECT_STREQ(c.remoteplayers[4]->teamname, "good");

    // two players with one name carry their numbers; the first name is copied before the second is made
    remote(5, "abcdefghijklmno");
    read(wire().forward(5, wire().i({ msgplayerinfo }).s("zed").s("")));
    EXPECT_STREQ(takelines(), "abcdefghijklmno \fs\f5(5)\fr is now known as zed");

    // chat, relayed and at top level (no sender: the packet ends silently)
    read(wire().forward(4, wire().i({ msgchat }).s("hi")).i({ msgchat }).s("lost").i({ msgservertext }).s("never"));
    EXPECT_STREQ(takelines(), "abcdefghijklmno:\f0 hi");
    EXPECT_FALSE(rec.called("bad"));

    // a number past 255, a forward in a forward, a type the client never reads
    struct { wire w; const char *fault; } faults[] = {
        { wire().forward(300, wire().i({ msgplayerinfo }).s("x").s("y")), "bad clientnum" },
        { wire().forward(4, wire().forward(4, wire().i({ msgtaunt }))), "bad type" },
        { wire().i({ msgitemgrab, 1 }), "bad type" },
        { wire().i({ 86 }), "bad type" },
    };
    for(auto &f : faults)
    {
        rec.calls.clear();
        read(f.w);
        EXPECT_EQ(rec.calls.size(), 1u);
        EXPECT_TRUE(rec.called(f.fault)) << f.fault;
    }
    EXPECT_EQ(c.remoteplayers.length, 6);

    // a chat of 60000 characters is cut to a console line
    std::string longtext(60000, 'q');
    read(wire().forward(4, wire().i({ msgchat }).s(longtext.c_str())));
    EXPECT_EQ(strlen(takelines()), 259u);

    // the ping averages the round trip the server echoes; a bogus echo leaves it in range
    struct { int sent, clienttime, before, after; } pings[] = {
        { 900, 1000, 0, 16 },
        { 900, 1000, 60, 66 },
        { -2147483647 - 1, 2147483647, 0, (1 << 24) / 6 },
        { 2147483647, -2147483647 - 1, 600, 500 },
    };
    for(const auto &q : pings)
    {
        c.localplayer->pingtime = q.before;
        c.clienttime = q.clienttime;
        read(wire().i({ msgpingback, q.sent }));
        EXPECT_EQ(c.localplayer->pingtime, q.after) << q.sent;
    }
}

// A forwarded block acts for the record its own messages make or free: a
// newcomer's name comes with the confirmation of its first loadout, and a
// block may carry its sender's leaving (the server never forwards that, a demo
// file may).
TEST_F(netclienttest, forwardedblockfollowsitssendersrecord)
{
    fpsclient &c = client();
    wire joined;
    joined.i({ msgplayerinfo }).s("C").s("").i({ msgrespawned });
    packstateblock(joined.p, { 1, 100, 100, 0, 0, gunpistol, { 0, 0, 0, 0, 0, 40 } });
    read(wire().forward(3, joined));
    ASSERT_TRUE(c.remoteplayers.length > 3 && c.remoteplayers[3]);
    fpsplayer &d = *c.remoteplayers[3];
    EXPECT_EQ(d.lifenumber, 1);
    EXPECT_EQ(d.lifestate, (int)lifespawning);
    EXPECT_EQ(d.ammo[gunpistol], 40);
    // its first life's positions are its own, and its death is told
    dynent at;
    at.pos = vec3(64, 64, 64);
    wire position;
    packposition(position.p, makeposition(at, 3, 1));
    read(position, channelpositions);
    EXPECT_EQ(d.lifestate, (int)lifealive);
    read(wire().i({ msgkilled, 3, 1, 1 }));
    EXPECT_STREQ(takelines(), "connected: C|\f2you fragged C");

    // the sender's leaving ends its block, the packet goes on after it
    wire after;
    after.forward(3, wire().i({ msgplayerleft, 3, msgnewmap, 0, msgchat }).s("x")).i({ msgservertext }).s("after");
    const struct
    {
        const char *name;
        std::string bytes;
        int leaver;
        const char *lines;
    } leaving[] = {
        { "a new map and chat after it", std::string((const char *)after.buf, after.p.length()), 3,
          "player C disconnected|after" },
        // the reader's fuzz case: a record made by a death, then a block that ends with a new map
        { "fuzz case", testpeer::fromhex("10 45 55 45 45 05 45 2E"), 69, "" },
    };
    for(const auto &l : leaving)
    {
        rec.calls.clear();
        bytebuffer p((void *)l.bytes.data(), (int)l.bytes.size());
        c.com.readpacket(channelmessages, p);
        EXPECT_TRUE(c.remoteplayers.length <= l.leaver || !c.remoteplayers[l.leaver]) << l.name;
        EXPECT_FALSE(rec.called("empty")) << l.name;
        EXPECT_FALSE(rec.called("bad")) << l.name;
        EXPECT_STREQ(takelines(), l.lines) << l.name;
    }
}

TEST_F(netclienttest, readerstatesshotsmapsanditems)
{
    fpsclient &c = client();
    fpsplayer *b = remote(0, "B");
    // a player-state list whose count runs past the packet stops at its end
    wire states;
    states.i({ msgplayerstates, 0, 0, 7, 0, 3, 100, 100, 0, 0, 200, 1, 2, 3, 4, 5, 6 });
    states.i({ 0 }); // a second entry cut off
    read(states);
    EXPECT_EQ(b->fragcount, 7);
    EXPECT_EQ(b->selectedgun, gunpistol); // gun 200 is no gun: the held one stays
    EXPECT_EQ(b->ammo[gunshotgun], 1);

    // a shot effect with gun 200 shows nothing and keeps a gun of the table
    read(wire().i({ msgshoteffect, 0, 200, 0, 0, 0, 16, 16, 16 }));
    EXPECT_EQ(b->selectedgun, gunpistol);
    read(wire().i({ msgweaponswitch }));
    read(wire().forward(0, wire().i({ msgweaponswitch, 99 })));
    EXPECT_EQ(b->selectedgun, gunpistol);
    read(wire().forward(0, wire().i({ msgweaponswitch, 3 })));
    EXPECT_EQ(b->selectedgun, 3);

    // map names: the server's mode is bounded, a name that leaves the map folder is not loaded
    c.com.isremote = true;
    struct { const char *name; int mode; int playmode; const char *call; } maps[] = {
        { "metl4", 25, 0, "load metl4" }, { "metl4", -2, 0, "load metl4" }, { "../../x", 0, 0, "empty 0 ''" },
        { "c:x", 0, 0, "empty 0 ''" }, { "", 1, 1, "empty 0 ''" },
    };
    for(const auto &m : maps)
    {
        rec.calls.clear();
        read(wire().i({ msgloadmap }).s(m.name).i({ m.mode, 1 }));
        EXPECT_EQ(c.playmode, m.playmode) << m.name;
        EXPECT_TRUE(rec.called(m.call)) << m.name << " " << (rec.calls.empty() ? "" : rec.calls[0]);
    }
    rec.loadresult = false;
    rec.calls.clear();
    read(wire().i({ msgloadmap }).s("nosuchmap").i({ 0, 1 }));
    EXPECT_TRUE(rec.called("empty 0 'nosuchmap'"));
    rec.loadresult = true;
    takelines();

    // the item list sets items only after a map in the same packet
    dynarray<mapentity *> &ents = c.ents.entitylist();
    mapentity *e = c.ents.createentity();
    e->entkind = itemshells;
    ents.append(e);
    read(wire().i({ msgloadmap }).s("metl4").i({ 0, 0, msgmapitems, 0, itemshells, -1 }));
    EXPECT_EQ(e->entspawned, 1);
    e->entspawned = 0;
    read(wire().i({ msgmapitems, 0, itemshells, -1 }));
    EXPECT_EQ(e->entspawned, 0);
    // an entity edit far beyond any world's list is dropped
    read(wire().forward(0, wire().i({ msgentityedit, 1000000000, 0, 0, 0, 9, 0, 0, 0, 0 })));
    EXPECT_FALSE(rec.called("entedit"));
    read(wire().forward(0, wire().i({ msgentityedit, 3, 16, 32, 48, 9, 1, 2, 3, 4 })));
    EXPECT_TRUE(rec.called("entedit 3 9"));
    while(!ents.empty()) delete ents.pop();

    struct { int minutes; const char *line; } times[] = {
        { 1, "\f2time remaining: 1 minute" }, { 2, "\f2time remaining: 2 minutes" }, { -1, "" } };
    for(const auto &t : times)
    {
        read(wire().i({ msgtimeleft, t.minutes }));
        EXPECT_STREQ(takelines(), t.line);
    }
    c.com.isremote = false;
}

TEST_F(netclienttest, positionsstaleandsmoothed)
{
    fpsclient &c = client();
    fpsplayer *b = remote(0, "B");
    b->lifenumber = 1;
    b->pos = vec3(100, 100, 100);
    b->smoothstart = 0;
    c.clienttime = 3000;
    auto position = [&](vec3 at, bool lifebit) {
        dynent d;
        d.pos = at;
        wire w;
        packposition(w.p, makeposition(d, 0, lifebit ? 1 : 0));
        read(w, channelpositions);
    };
    position(vec3(200, 100, 100), false); // the previous life's
    EXPECT_FLOAT_EQ(b->pos.x, 100);
    position(vec3(110, 100, 100), true); // near: drawn from where it was
    EXPECT_FLOAT_EQ(b->pos.x, 100);
    EXPECT_FLOAT_EQ(b->physpos.x, 110);
    EXPECT_EQ(b->smoothstart, 3000);
    position(vec3(300, 100, 100), true); // a jump beyond smoothdist is taken at once
    EXPECT_FLOAT_EQ(b->pos.x, 300);
    EXPECT_EQ(b->smoothstart, 0);
    // a number without a record is skipped; a wrong type is a fault
    dynent d;
    wire w;
    packposition(w.p, makeposition(d, 9, 0));
    read(w, channelpositions);
    EXPECT_FALSE(rec.called("bad"));
    read(wire().i({ msgchat }), channelpositions);
    EXPECT_TRUE(rec.called("bad type"));
}

TEST_F(netclienttest, commandsandtargets)
{
    fpsclient &c = client();
    c.localplayer->clientnumber = 2;
    remote(0, "Bob");
    c.getremoteplayer(5);
    copyfixed(c.remoteplayers[5]->playername, "carol");
    struct { const char *text; int n; } targets[] = {
        { "3", 3 }, { "2", 2 }, { "6", -1 }, { "-1", -1 }, { "bob", 0 }, { "Bob", 0 }, { "carol", 5 }, { "", -1 },
        { "nobody", -1 },
    };
    for(const auto &t : targets) EXPECT_EQ(c.com.clientnumfromtext(t.text), t.n) << t.text;
    EXPECT_STREQ(run("listclients 1"), "2 0 5");
    EXPECT_STREQ(run("listclients 0"), "0 5");
    EXPECT_STREQ(run("getclientnum bob"), "0");
    EXPECT_STREQ(run("getclientnum \"\""), "2");
    EXPECT_STREQ(run("getclientname 5"), "carol");
    EXPECT_STREQ(run("getclientname 7"), "");

    c.com.isremote = true;
    struct { const char *arg; const char *bytes; } masters[] = {
        { "0", "03 80 36 00 00" }, { "1", "03 80 36 01 00" }, { "secret", "09 80 36 01 73 65 63 72 65 74 00" },
        { "\"\"", "" },
    };
    for(const auto &m : masters)
    {
        c.com.outqueue.shrink(0);
        run((std::string("setmaster ") + m.arg).c_str());
        EXPECT_EQ(queued(), m.bytes) << m.arg;
    }
    c.com.outqueue.shrink(0);
    run("setteam 2 evil"); // oneself: the team command's work
    run("kick 2");
    EXPECT_EQ(queued(), "");
    run("setteam carol evil");
    EXPECT_EQ(queued(), "07 80 37 05 65 76 69 6C 00");
    c.com.outqueue.shrink(0);
    c.com.isremote = false;

    run("name \"\f1  \"");
    EXPECT_STREQ(c.localplayer->playername, "unnamed");
    EXPECT_FALSE(c.com.sentplayerinfo);
    run("name A; team good");
    EXPECT_STREQ(run("getname"), "A");
    takelines();
    run("name; team");
    EXPECT_STREQ(takelines(), "your name is: A|your team is: good");
    run("goto carol"); // alive and not editing: nothing
    EXPECT_NE(c.localplayer->pos, c.remoteplayers[5]->pos - vec3(0, 0, 0) + vec3(1, 1, 1));
}

TEST_F(netclienttest, editsrelayedincoopeditonly)
{
    fpsclient &c = client();
    selection sel{};
    sel.pickcorner = 13;
    sel.subx = 9; sel.subxsize = 10; sel.suby = 11; sel.subysize = 12;
    sel.boxorigin = ivec3(1, 2, 3);
    sel.boxextent = ivec3(4, 5, 6);
    sel.boxgrid = 7;
    sel.boxfacing = 8;
    c.playmode = 0;
    c.editevent(sel, 0, 1, 2, 0);
    EXPECT_EQ(queued(), "");
    c.playmode = 1;
    struct { int code; const char *bytes; } cases[] = {
        { 0, "10 80 24 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 01 02" },
        { 2, "0F 80 26 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 01" },
        { 8, "0E 80 2C 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D" },
        { 9, "01 80 2D" },
    };
    for(const auto &k : cases)
    {
        c.com.outqueue.shrink(0);
        c.editevent(sel, k.code, 1, 2, 0);
        EXPECT_EQ(queued(), k.bytes) << k.code;
    }
    c.com.outqueue.shrink(0);
    c.playmode = 0;
}

// Another player's copy reaches the editor only when the editor takes its
// selection: on its grid, and within maxeditcells cells.
TEST_F(netclienttest, remotecopiesheldtotheeditorsbounds)
{
    cube *savedroot = octroot;
    int savedspan = worldspan, savedbits = worldbits, savedcap = maxeditcells;
    worldbits = 10;
    worldspan = 1 << worldbits;
    octroot = alloccubes(cubeemptyword);
    maxeditcells = 64;
    fpsplayer *b = remote(4, "B");
    struct { int origin, extent, grid; bool copied; } cases[] = {
        { 0, 4, 16, true },    // 64 cells
        { 0, 5, 16, false },   // 125 cells, past the limit
        { 8, 2, 16, false },   // off the grid
        { 0, 2, 512, true },
    };
    for(const auto &k : cases)
    {
        freeeditclip(b->editclipboard);
        // selection in wire order: origin, extent, grid, facing, subx, subxsize, suby, subysize, corner
        read(wire().forward(4, wire().i({ msgeditcopy, k.origin, k.origin, k.origin, k.extent, k.extent, k.extent,
                                           k.grid, 0, 0, 0, 0, 0, 0 })));
        EXPECT_EQ(b->editclipboard != nullptr, k.copied) << k.extent << " " << k.grid;
    }
    freeeditclip(b->editclipboard);
    freecubearray(octroot);
    octroot = savedroot;
    worldspan = savedspan;
    worldbits = savedbits;
    maxeditcells = savedcap;
}

TEST_F(netclienttest, entitykindsconversionsfixupsandteleports)
{
    fpsclient &c = client();
    EXPECT_STREQ(c.ents.entitytypename(31), "planet");
    for(int k : { 32, 35, 36, -1, 1000 }) EXPECT_STREQ(c.ents.entitytypename(k), "") << k;

    mapentity box;
    box.entkind = 26;
    box.entattrs[0] = 10; box.entattrs[1] = 20; box.entattrs[2] = 30;
    c.localplayer->yaw = 90.7f;
    c.ents.fixupentity(box);
    EXPECT_EQ(box.entattrs[0], 90);
    EXPECT_EQ(box.entattrs[1], 10);
    EXPECT_EQ(box.entattrs[2], 20);
    EXPECT_EQ(box.entattrs[3], 30);

    // an edited entity is told to the server with every stored field but the fifth
    dynarray<mapentity *> &ents = c.ents.entitylist();
    mapentity *e = c.ents.createentity();
    e->entkind = 19;
    e->entpos = vec3(1, 2, 3);
    e->entattrs[0] = 7;
    ents.append(e);
    c.ents.entitychanged(0);
    EXPECT_EQ(queued(), "0A 80 23 00 10 20 30 13 07 00 00 00");
    c.ents.teleportentity(0, c.localplayer);
    EXPECT_STREQ(takelines(), "no teleport destination for tag 7");
    while(!ents.empty()) delete ents.pop();
    EXPECT_FLOAT_EQ(c.ents.dropoffset(box), 4.0f);
}

// the kept cases of the reader's fuzz target, read as that target reads them
TEST_F(netclienttest, keptfuzzcasesreadsafely)
{
    fpsclient &c = client();
    std::string dir = std::string(TM_SOURCE_DIR) + "/tests/fuzz/cases/fuzz_fpsclient/";
    int cases = 0;
    for(const char *name : { "nestedforward", "clientnum300", "longchat", "statelistpastend", "farentityedit",
                             "mapoutsidefolder", "shotgun200", "positions", "editsinforward", "lists", "modes",
                             "senderleavesitsblock" })
    {
        FILE *f = fopen((dir + name).c_str(), "rb");
        ASSERT_TRUE(f) << name;
        std::string data;
        char buf[4096];
        for(size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0; ) data.append(buf, n);
        fclose(f);
        for(size_t pos = 0; pos + 3 <= data.size(); )
        {
            int control = (unsigned char)data[pos], length = (unsigned char)data[pos + 1] | ((unsigned char)data[pos + 2] << 8);
            pos += 3;
            std::string packet = data.substr(pos, length);
            pos += packet.size();
            c.com.isremote = (control & 4) != 0;
            int channel = control & 3;
            bytebuffer p((void *)packet.data(), (int)packet.size());
            c.com.readpacket(channel == 3 ? 1 : channel, p);
            EXPECT_LE(p.pos, p.limit) << name;
        }
        reset();
        cases++;
    }
    EXPECT_EQ(cases, 12);
    EXPECT_TRUE(rec.called("bad clientnum"));
    EXPECT_TRUE(rec.called("bad type"));
    EXPECT_TRUE(rec.called("empty 0 ''"));
}

TEST_F(netclienttest, readerdemolistsplaybackandtheendofamatch)
{
    fpsclient &c = client();
    c.com.isremote = true;
    // a count beyond the packet lists what it holds; the next message is read after it
    struct { wire w; const char *lines; } lists[] = {
        { wire().i({ msgdemolist, 0 }), "no demos available" },
        { std::move(wire().i({ msgdemolist, 2 }).s("first.dmo").s("second.dmo")), "1. first.dmo|2. second.dmo" },
        { std::move(wire().i({ msgdemolist, 1 }).s("only.dmo").i({ msgtimeleft, 3 })),
          "1. only.dmo|\f2time remaining: 3 minutes" },
        { std::move(wire().i({ msgdemolist, 1000000000 }).s("a.dmo")), "1. a.dmo" },
    };
    for(const auto &l : lists)
    {
        read(l.w);
        EXPECT_STREQ(takelines(), l.lines);
        EXPECT_FALSE(rec.called("bad type"));
    }

    // playback starts as a spectator and ends on the script's aliases
    run("alias demostart [echo started]; alias demoend [echo ended]");
    takelines();
    read(wire().i({ msgreplaymode, 1 }));
    EXPECT_EQ(c.localplayer->lifestate, lifespectator);
    EXPECT_TRUE(c.com.demoplaying);
    EXPECT_STREQ(takelines(), "\f1started");
    read(wire().i({ msgreplaymode, 0 }));
    EXPECT_FALSE(c.com.demoplaying);
    EXPECT_STREQ(takelines(), "\f1ended");
    run("alias demostart []; alias demoend []");

    // no time left: the intermission, and the scoreboard opens
    c.scores.hide();
    c.localplayer->fragcount = 2;
    c.localplayer->deathcount = 3;
    read(wire().i({ msgtimeleft, 0 }));
    EXPECT_STREQ(takelines(), "\f2intermission:|\f2game has ended!|\f2player frags: 2, deaths: 3|"
                              "\f2player total damage dealt: 0, damage wasted: 0, accuracy(%): 0");
    EXPECT_TRUE(c.inintermission);
    EXPECT_EQ(c.minutesleft, 0);
    EXPECT_TRUE(c.scores.shown);
    c.scores.hide();
    c.localplayer->fragcount = c.localplayer->deathcount = 0;
    c.com.isremote = false;
}
