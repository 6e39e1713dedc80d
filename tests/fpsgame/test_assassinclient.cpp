// The assassin client: the server's target and hunter messages as byte
// fixtures read by the client's reader, lists that never hold a player twice
// nor one that has left, and the radar's range from the map's entities.
#include <string>
#include <vector>
#include "tests/core/scriptfixture.h"
#include "tests/fpsgame/clientfixture.h"
#include "fpsgame/client/reader.h"
#include "fpsgame/protocol.h"
#include "engine/world/world.h"

using namespace fps;

namespace
{
// the engine as far as the reader reaches it here: faults written down
struct faultengine : engineservices
{
    std::vector<std::string> faults;
    void badmessage(const char *text) override { faults.push_back(text); }
};

struct assassinclienttest : recordedclienttest<faultengine>
{
    void reset() override
    {
        fpsclient &c = client();
        dropremoteplayers(c);
        c.assassin.targets.shrink(0);
        c.assassin.hunters.shrink(0);
        c.assassin.radarrange = 0;
        // as the client starts, for the tests after these
        c.localplayer->clientnumber = -1;
        c.playmode = 0;
        for(mapentity *e : c.ents.ents) delete e;
        c.ents.ents.shrink(0);
    }
    // the ints as one packet on the message channel
    void read(const std::vector<int> &ints)
    {
        unsigned char buf[256];
        bytebuffer p(buf, sizeof(buf));
        for(int v : ints) packint(p, v);
        bytebuffer in(buf, p.length());
        client().com.readpacket(channelmessages, in);
    }
    static std::vector<int> numbers(const dynarray<fpsplayer *> &list)
    {
        std::vector<int> out;
        for(const fpsplayer *d : list) out.push_back(d->clientnumber);
        return out;
    }
};
}

TEST_F(assassinclienttest, targetandhuntermessagesinassassinmodesonly)
{
    fpsclient &c = client();
    struct
    {
        int mode;
        std::vector<int> packet;
        std::vector<int> targets, hunters;
    } cases[] = {
        { 15, { msgtargetadd, 1, msgtargetadd, 1, msgtargetadd, 2 }, { 1, 2 }, {} },
        { 16, { msghunteradd, 3, msghunteradd, 3 }, {}, { 3 } },
        { 15, { msgtargetadd, 1, msghunteradd, 1, msgtargetdrop, 1 }, {}, { 1 } },
        { 15, { msgtargetadd, 1, msghunteradd, 2, msghunterdrop, 2, msghunterdrop, 2 }, { 1 }, {} },
        // drops of numbers nobody has, or outside the table, change nothing
        { 15, { msgtargetadd, 1, msgtargetdrop, 7, msgtargetdrop, -1, msghunterdrop, 200 }, { 1 }, {} },
        { 15, { msgtargetadd, 1, msghunteradd, 2, msgtargetsclear }, {}, { 2 } },
        { 15, { msgtargetadd, 1, msghunteradd, 2, msgtargetsclear, msghuntersclear }, {}, {} },
        // outside the assassin modes the messages are read and do nothing
        { 0, { msgtargetadd, 1, msghunteradd, 2, msgchat }, {}, {} },
        { 12, { msgtargetadd, 1, msghunteradd, 2 }, {}, {} },
    };
    for(const auto &k : cases)
    {
        reset();
        c.playmode = k.mode;
        read(k.packet);
        EXPECT_EQ(numbers(c.assassin.targets), k.targets) << k.mode << " " << k.packet.size();
        EXPECT_EQ(numbers(c.assassin.hunters), k.hunters) << k.mode << " " << k.packet.size();
    }
    EXPECT_TRUE(rec.faults.empty());

    // a number past the table is a fault and adds nobody
    reset();
    c.playmode = 15;
    read({ msgtargetadd, 300 });
    EXPECT_EQ(rec.faults, std::vector<std::string>{ "clientnum" });
    EXPECT_TRUE(c.assassin.targets.empty());
}

TEST_F(assassinclienttest, aleavingplayerleavesbothlists)
{
    fpsclient &c = client();
    c.playmode = 16;
    read({ msgtargetadd, 1, msghunteradd, 1, msgtargetadd, 2, msghunteradd, 3 });
    ASSERT_EQ(numbers(c.assassin.targets), (std::vector<int>{ 1, 2 }));
    read({ msgplayerleft, 1 });
    EXPECT_EQ(numbers(c.assassin.targets), std::vector<int>{ 2 });
    EXPECT_EQ(numbers(c.assassin.hunters), std::vector<int>{ 3 });
    // the slot's new player is somebody else: not on the lists
    read({ msgtargetdrop, 1 });
    c.getremoteplayer(1);
    EXPECT_FALSE(c.assassin.istarget(c.remoteplayers[1]));
    EXPECT_FALSE(c.assassin.ishunter(c.remoteplayers[1]));
}

TEST_F(assassinclienttest, radarrangespansspawnpointsanditems)
{
    fpsclient &c = client();
    struct entity { int kind; vec3 pos; };
    struct
    {
        const char *what;
        std::vector<entity> ents;
        float range;
    } cases[] = {
        { "no entities", {}, 0 },
        { "lights and sounds only", { { entlight, vec3(0, 0, 0) }, { entsound, vec3(500, 0, 0) } }, 0 },
        { "one spawn point", { { entplayerstart, vec3(40, 40, 40) } }, 0 },
        { "a spawn point and an item", { { entplayerstart, vec3(0, 0, 0) }, { 8, vec3(100, 0, 0) } }, 100 },
        { "far light ignored", { { entplayerstart, vec3(0, 0, 0) }, { entlight, vec3(9000, 0, 0) }, { 30, vec3(0, 0, 60) } }, 60 },
        { "three in a line", { { entplayerstart, vec3(0, 0, 0) }, { 8, vec3(30, 0, 0) }, { 18, vec3(90, 0, 0) } }, 100 },
    };
    for(const auto &k : cases)
    {
        reset();
        for(const entity &e : k.ents)
        {
            mapentity *m = c.ents.createentity();
            m->entkind = (uint8_t)e.kind;
            m->entpos = e.pos;
            c.ents.ents.append(m);
        }
        c.playmode = 15;
        read({ msgtargetadd, 1 });
        c.assassin.setupmap();
        EXPECT_NEAR(c.assassin.radarrange, k.range, 0.01f) << k.what;
        EXPECT_TRUE(c.assassin.targets.empty()) << k.what;
    }

    // the radar shows its range within the player's cap, the cap without one
    struct { float range; int cap; float shown; } shown[] = {
        { 0, 1024, 1024 }, { 500, 1024, 500 }, { 1024, 1024, 1024 }, { 2000, 1024, 1024 }, { 300, 200, 200 },
    };
    int saved = c.maxradarscale;
    for(const auto &s : shown)
    {
        c.assassin.radarrange = s.range;
        c.maxradarscale.value = s.cap;
        EXPECT_EQ(c.assassin.shownrange(), s.shown) << s.range << " " << s.cap;
    }
    c.maxradarscale.value = saved;
}
