// The client sides of the capture and capture-the-flag modes: bases and flags
// from the map's entities, the lists the client reports, the server's
// messages about them as byte fixtures, the choice of bases to spawn at, the
// ammunition request and the flags' shown positions and touching.
#include <algorithm>
#include <string>
#include <vector>
#include "tests/core/scriptfixture.h"
#include "tests/fpsgame/clientfixture.h"
#include "tests/peer/enetpeer.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/world/world.h"

using namespace fps;

namespace
{
// the engine as the mode clients see it: sounds, effects and spawns written down
struct modeengine : engineservices
{
    std::vector<std::string> calls;
    bool floor = true; // whether dropped things find a floor
    int forcedspawn = -2;

    void note(const std::string &s) { calls.push_back(s); }
    void startsound(int n, const vec3 *p) override { note("sound " + std::to_string(n)); }
    void emittext(const vec3 &, const char *text, int kind, int) override
    {
        note(std::string("text ") + text + " " + std::to_string(kind));
    }
    void emitsplash(int kind, int count, int, const vec3 &) override { note("splash " + std::to_string(count)); }
    void emitflare(const vec3 &, const vec3 &, int, int kind, dynent *) override { note("line " + std::to_string(kind)); }
    void emitfireball(const vec3 &, float, int kind, int) override { note("fireball " + std::to_string(kind)); }
    void spawndynlight(const vec3 &, float, const vec3 &, int, int, int, float, const vec3 &) override {}
    bool dropposition(vec3 &p) override
    {
        if(floor) p.z = 8;
        return floor;
    }
    void pickspawnpoint(dynent *, int index, int) override { forcedspawn = index; }
    void sendtoserver(int, const unsigned char *, int, bool) override {}
};

struct modeclienttest : recordedclienttest<modeengine>
{
    void reset() override
    {
        fpsclient &c = client();
        dynarray<mapentity *> &ents = c.ents.entitylist();
        while(!ents.empty()) delete ents.pop();
        dropremoteplayers(c);
        c.capture.bases.shrink(0);
        c.capture.scores.shrink(0);
        c.ctf.flags.shrink(0);
        c.com.outqueue.shrink(0);
        c.com.isremote = false;
        c.localplayer->clientnumber = 1;
        c.localplayer->lifestate = lifealive;
        c.localplayer->pos = vec3(0, 0, 0);
        copyfixed(c.localplayer->teamname, "good");
        c.playmode = c.pendingmode = 0;
        c.clienttime = 100000;
        rec.calls.clear();
        rec.floor = true;
    }
    mapentity *entity(int kind, const vec3 &at, int a0 = 0, int a1 = 0)
    {
        mapentity *e = client().ents.createentity();
        e->entkind = (uint8_t)kind;
        e->entpos = at;
        e->entattrs[0] = (int16_t)a0;
        e->entattrs[1] = (int16_t)a1;
        client().ents.entitylist().append(e);
        return e;
    }
    void read(const wire &w)
    {
        bytebuffer p((void *)w.buf, w.p.length());
        client().com.readpacket(channelmessages, p);
    }
    std::string queued() const
    {
        const dynarray<unsigned char> &q = client().com.outqueue;
        return testpeer::hex(std::string((const char *)q.data, q.length));
    }
    clientbase &base(int i) { return client().capture.bases[i]; }
    void own(int i, const char *owner, const char *enemy = "")
    {
        copyfixed(base(i).owner, owner);
        copyfixed(base(i).enemy, enemy);
        base(i).enemies = enemy[0] ? 1 : 0;
    }
};
}

TEST_F(modeclienttest, basesfromthemapwiththeirnamesandtheirlist)
{
    fpsclient &c = client();
    c.playmode = 12;
    run("base_7 = [north gate]");
    entity(basekind, vec3(100, 100, 0), 0, 7);
    entity(entplayerstart, vec3(10, 10, 0));
    entity(basekind, vec3(300, 100, 0), 3, 2);
    c.capture.setupbases();
    ASSERT_EQ(c.capture.bases.length, 2);
    EXPECT_STREQ(base(0).name, "north gate");
    EXPECT_STREQ(base(1).name, "base 2");
    EXPECT_EQ(base(1).ammotype, 3);
    EXPECT_FLOAT_EQ(c.capture.radarrange, 200);
    unsigned char buf[256];
    bytebuffer p(buf, sizeof(buf));
    c.capture.writebaselist(p);
    EXPECT_EQ(testpeer::hex(std::string((char *)buf, p.length())), "39 02 00 80 40 06 80 40 06 00 03 80 C0 12 80 40 06 00");

    // the server's list gives the random type; more entries than bases are read and dropped
    read(wire().i({ msgbaselist, 3, 4 }).s("evil").s("").i({ 0, 2, 3 }).s("").s("good").i({ 40, 0, 5 }).s("x").s("y").i({ 1, 1 }));
    EXPECT_EQ(base(0).ammotype, 4);
    EXPECT_STREQ(base(0).owner, "evil");
    EXPECT_EQ(base(0).ammo, 2);
    EXPECT_STREQ(base(1).enemy, "good");
    EXPECT_EQ(base(1).converted, 40);
    EXPECT_EQ(takelines(), std::string());
}

TEST_F(modeclienttest, basestatesandteamscoresintheconsole)
{
    fpsclient &c = client();
    c.playmode = 12;
    entity(basekind, vec3(100, 100, 0), 1, 1);
    c.capture.setupbases();
    takelines();
    struct
    {
        const char *owner, *enemy;
        int ammo;
        const char *lines;
        std::vector<std::string> calls;
    } cases[] = {
        { "", "evil", 0, "", {} },
        { "good", "", 0, "\f2good captured base 1", { "sound 52", "splash 200" } },
        { "good", "", 1, "", { "sound 13" } }, // the same owner: only the new pack is heard
        { "", "evil", 0, "\f2good lost base 1", { "sound 53", "splash 200" } },
        { "evil", "", 0, "\f2evil captured base 1", { "splash 200" } },
    };
    for(const auto &k : cases)
    {
        rec.calls.clear();
        read(wire().i({ msgbasestate, 0 }).s(k.owner).s(k.enemy).i({ 0, k.ammo }));
        EXPECT_EQ(std::string(takelines()), k.lines) << k.owner;
        EXPECT_EQ(rec.calls, k.calls) << k.owner;
    }
    // an index outside the list changes nothing
    read(wire().i({ msgbasestate, 1 }).s("good").s("").i({ 0, 0 }));
    read(wire().i({ msgbasestate, -1 }).s("good").s("").i({ 0, 0 }));
    EXPECT_STREQ(base(0).owner, "evil");
    read(wire().i({ msgteamscore }).s("good").i({ 9999 }));
    EXPECT_EQ(std::string(takelines()), "");
    read(wire().i({ msgteamscore }).s("good").i({ 10000 }));
    EXPECT_EQ(std::string(takelines()), "team good captured all bases");
    EXPECT_EQ(c.capture.findscore("good").score, 10000);
}

TEST_F(modeclienttest, pickbaseandpickspawn)
{
    fpsclient &c = client();
    c.playmode = 12;
    // good at 0 and 1000, evil at 1200; base 3 at 3000 is good's and attacked
    for(float x : { 0.0f, 1000.0f, 1200.0f, 3000.0f }) entity(basekind, vec3(x, 0, 0));
    c.capture.setupbases();
    own(0, "good");
    own(1, "good");
    own(2, "evil");
    own(3, "good", "evil");
    struct { bool unattacked, farthest; int chosen; } cases[] = {
        { false, false, 1 }, // nearest the front
        { false, true, 3 },  // farthest from it
        { true, true, 0 },   // farthest among the unattacked
        { true, false, 1 },
    };
    for(const auto &k : cases)
        EXPECT_EQ(c.capture.pickbase("good", k.unattacked, k.farthest), k.chosen) << k.unattacked << k.farthest;
    // without another owner: the attacked base with the fewest enemies, the first of equals
    own(2, "");
    own(0, "good", "evil");
    base(0).enemies = 2;
    EXPECT_EQ(c.capture.pickbase("good", false, false), 3);
    EXPECT_EQ(c.capture.pickbase("red", false, false), -1);

    // spawns near the chosen base: the nearest or second-nearest untagged start
    own(0, "good");
    own(2, "evil");
    dynarray<mapentity *> &ents = c.ents.entitylist();
    entity(entplayerstart, vec3(990, 0, 0));
    entity(entplayerstart, vec3(1000, 5, 0), 0, 1); // tagged: never
    entity(entplayerstart, vec3(1030, 0, 0));
    entity(entplayerstart, vec3(0, 40, 0));
    std::vector<int> seen;
    for(int k = 0; k < 40; k++)
    {
        int s = c.capture.pickspawn("good");
        if(std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{ ents.length - 4, ents.length - 2 }));
    // regen capture: the farthest unattacked base, else none
    c.playmode = 14;
    seen.clear();
    for(int k = 0; k < 40; k++)
    {
        int s = c.capture.pickspawn("good");
        if(std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{ ents.length - 4, ents.length - 1 }));
    own(0, "good", "evil");
    own(1, "good", "evil");
    EXPECT_EQ(c.capture.pickspawn("good"), -1);
    EXPECT_EQ(c.capture.pickspawn("red"), -1);
}

TEST_F(modeclienttest, ammunitionisaskedofthefirstbaseonly)
{
    fpsclient &c = client();
    c.playmode = 12;
    entity(basekind, vec3(100, 100, 0), 3);
    entity(basekind, vec3(110, 100, 0), 1);
    c.capture.setupbases();
    own(0, "good");
    own(1, "good");
    fpsplayer &me = *c.localplayer;
    me.pos = vec3(105, 100, 14);
    me.ammo[3] = itemtable[2].maximum;
    me.ammo[1] = 0;
    // full of rockets in the first base: no request, though the second holds shells
    run("repammo");
    EXPECT_EQ(queued(), "");
    me.ammo[3] = 0;
    run("repammo");
    EXPECT_EQ(queued(), "01 80 3C");
    c.com.outqueue.shrink(0);
    // regen capture hands out nothing on request
    c.playmode = 14;
    run("repammo");
    EXPECT_EQ(queued(), "");

    // the automatic request: once per stay on a stocked base
    c.playmode = 12;
    base(0).ammo = 1;
    me.pos = vec3(100, 100, 14);
    c.capture.checkammo();
    EXPECT_EQ(queued(), "01 80 3C");
    c.capture.checkammo();
    EXPECT_EQ(queued(), "01 80 3C");
    me.pos = vec3(400, 100, 14);
    c.capture.checkammo();
    EXPECT_EQ(c.capture.lastammobase, -1);
    me.pos = vec3(100, 100, 14);
    c.capture.checkammo();
    EXPECT_EQ(queued(), "01 80 3C 01 80 3C");
}

TEST_F(modeclienttest, flagsfromthemapkeepahundred)
{
    fpsclient &c = client();
    c.playmode = 17;
    entity(flagkind, vec3(5, 5, 5), 0, 0); // no team: not a flag of the game
    for(int i = 0; i < 120; i++) entity(flagkind, vec3(float(10 * i), 0, 0), 0, 1 + (i & 1));
    c.ctf.setupflags();
    ASSERT_EQ(c.ctf.flags.length, 100);
    EXPECT_EQ(c.ctf.flags[99].team, 2);
    EXPECT_FLOAT_EQ(c.ctf.flags[99].spawnloc.x, 990);
    EXPECT_FLOAT_EQ(c.ctf.radarrange, 990);
    reset();
    c.ctf.setupflags();
    EXPECT_EQ(c.ctf.flags.length, 0);
    EXPECT_FLOAT_EQ(c.ctf.radarrange, 0);
}

TEST_F(modeclienttest, flagpositionsinterpolateoverhalfasecond)
{
    fpsclient &c = client();
    c.playmode = 17;
    entity(flagkind, vec3(100, 0, 0), 90, 2);
    c.ctf.setupflags();
    fpsplayer *carrier = c.getremoteplayer(3);
    carrier->pos = vec3(200, 0, 10);
    carrier->heightabove = 1;
    carrier->yaw = 180;
    // B (3) takes it at 100000: it moves from its home to 6 above B's eye
    read(wire().i({ msgflagtake, 3, 0 }));
    clientflag &f = c.ctf.flags[0];
    EXPECT_EQ(f.owner, carrier);
    struct { int after; float x, z, yaw; } cases[] = {
        { 0, 100, 0, 90 }, { 250, 150, 8, 135 }, { 500, 200, 16, 180 }, { 900, 200, 16, 180 },
    };
    for(const auto &k : cases)
    {
        c.clienttime = 100000 + k.after;
        float yaw;
        vec3 at = c.ctf.flagposition(f, yaw);
        EXPECT_FLOAT_EQ(at.x, k.x) << k.after;
        EXPECT_FLOAT_EQ(at.z, k.z) << k.after;
        EXPECT_FLOAT_EQ(yaw, k.yaw) << k.after;
    }
    EXPECT_NE(std::string(takelines()).find("stole the enemy flag"), std::string::npos);
    // a carrier who leaves takes no flag along
    c.removeremoteplayer(3, false);
    EXPECT_EQ(f.owner, nullptr);
}

TEST_F(modeclienttest, aflagdroppedintothevoidisshownnowhereuntilitgoeshome)
{
    fpsclient &c = client();
    c.playmode = 17;
    entity(flagkind, vec3(100, 0, 0), 0, 2);
    c.ctf.setupflags();
    read(wire().i({ msgflagtake, 3, 0 }));
    rec.floor = false;
    read(wire().i({ msgflagdrop, 3, 0, 1600, 160, 160 }));
    clientflag &f = c.ctf.flags[0];
    float yaw;
    EXPECT_LT(c.ctf.flagposition(f, yaw).x, 0);
    EXPECT_EQ(f.interptime, 0);
    EXPECT_EQ(f.owner, nullptr);
    // nobody can touch it there
    c.localplayer->pos = vec3(-1, -1, 13);
    c.ctf.checkflags();
    EXPECT_EQ(queued(), "");
    // the server brings it home
    rec.calls.clear();
    read(wire().i({ msgflagreset, 0 }));
    EXPECT_FLOAT_EQ(c.ctf.flagposition(f, yaw).x, 100);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{ "fireball 35", "splash 150", "sound 64" }));
    // on a floor it lies 8 up, where the engine drops it
    rec.floor = true;
    read(wire().i({ msgflagtake, 3, 0 }));
    read(wire().i({ msgflagdrop, 3, 0, 1600, 160, 160 }));
    c.clienttime += 1000;
    vec3 at = c.ctf.flagposition(f, yaw);
    EXPECT_FLOAT_EQ(at.x, 100);
    EXPECT_FLOAT_EQ(at.z, 8);
    // indices outside the list and unknown players change nothing
    read(wire().i({ msgflagtake, 3, 1 }));
    read(wire().i({ msgflagreset, -1 }));
    EXPECT_NE(f.droptime, 0);
}

TEST_F(modeclienttest, flagsaretouchedonceperapproach)
{
    fpsclient &c = client();
    c.playmode = 17;
    entity(flagkind, vec3(100, 0, 0), 0, 1); // good's own: only when dropped
    entity(flagkind, vec3(300, 0, 0), 0, 2);
    c.ctf.setupflags();
    fpsplayer &me = *c.localplayer;
    me.pos = vec3(100, 0, 14);
    c.ctf.checkflags();
    EXPECT_EQ(queued(), "");
    me.pos = vec3(310, 0, 14);
    c.ctf.checkflags();
    c.ctf.checkflags();
    EXPECT_EQ(queued(), "02 80 4E 01");
    me.pos = vec3(316, 0, 14);
    c.ctf.checkflags();
    me.pos = vec3(315, 0, 14);
    c.ctf.checkflags();
    EXPECT_EQ(queued(), "02 80 4E 01 02 80 4E 01");
    // the server's list: the local player carries evil's flag, good's lies dropped
    c.com.outqueue.shrink(0);
    read(wire().i({ msgflaglist, 2, 0, -1, 1, 1600, 16, 160, 3, 1 }));
    EXPECT_EQ(c.ctf.flags[1].owner, c.localplayer);
    EXPECT_EQ(c.ctf.flags[1].score, 3);
    EXPECT_NE(c.ctf.flags[0].droptime, 0);
    EXPECT_FLOAT_EQ(c.ctf.flags[0].droploc.x, 100);
    me.pos = vec3(101, 1, 14);
    c.ctf.checkflags();
    EXPECT_EQ(queued(), "02 80 4E 00");
    takelines();
    read(wire().i({ msgflagreturn, 1, 0 }));
    EXPECT_EQ(std::string(takelines()), "You returned your flag");
    EXPECT_EQ(c.ctf.flags[0].droptime, 0);
    read(wire().i({ msgflagtake, 1, 0 }));
    read(wire().i({ msgflagdrop, 1, 0, 1600, 16, 160 }));
    // a score tells the scorer's team, with the text above another scorer
    c.getremoteplayer(3);
    rec.calls.clear();
    read(wire().i({ msgflagscore, 3, 0, 1, 10 }));
    EXPECT_EQ(c.ctf.flags[1].score, 10);
    EXPECT_EQ(c.ctf.flags[0].owner, nullptr);
    EXPECT_EQ(c.ctf.flags[0].droptime, 0);
    EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "text 10 9"), rec.calls.end());
    std::string lines = takelines();
    EXPECT_NE(lines.find("scored for the enemy team"), std::string::npos) << lines;
    EXPECT_NE(lines.find("the enemy team captured 10 flags"), std::string::npos) << lines;
}
