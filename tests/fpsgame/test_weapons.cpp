// The client's guns with a recording engine in place of the camera, HUD,
// light, rays, bouncing bodies, effects and sound: the reach and spread of
// shots, what they hit and the records they send, explosions, movables,
// projectiles and bouncers, and the gun commands. The world of these tests
// is empty but for a wall across +x where a test puts one.
#include <stdio.h>
#include "tests/core/scriptfixture.h"
#include "tests/fpsgame/clientfixture.h"
#include "fpsgame/guntable.h"
#include "fpsgame/protocol.h"

using namespace fps;

namespace
{
std::string text(const vec3 &p) { return vectext(p); }

// Each effect or sound call becomes one line of text in the order it came. The tests match those
// lines by their leading words or compare the whole list, so the order of the fields in every note
// matters to them.
struct recordingengine : engineservices, recordedcalls
{
    float wallx = 1e6f;        // the wall's x; none within reach by default
    std::vector<vec3> rayhits; // the next answers of raycasthit, in order
    bool thirdpersonview = false, bounceresult = false;
    int bouncesteps = 0, bounceframes = 0;

    // Distance along dir from o to the plane x = wallx, given a dir of length 1: from x 0 straight
    // along +x with the wall at 100 it is 100. A ray that does not head towards +x gets 1e6, which
    // stands for no hit.
    float wall(const vec3 &o, const vec3 &dir) const { return dir.x > 0 ? (wallx - o.x) / dir.x : 1e6f; }

    bool isviewthirdperson() override { return thirdpersonview; }
    int thirdperson() override { return 0; }
    vec3 viewup() override { return vec3(0, 0, 1); }
    // With the side axis along -y and up along +z, the first-person muzzle of the effects test
    // reads off directly: its y of -0.8 is a shift to the side and its z of -1 a shift down.
    vec3 viewside() override { return vec3(0, -1, 0); }
    void adddamageblend(int amount) override { note("blend " + std::to_string(amount)); }
    void adddamagecompass(int damage, const vec3 &source) override
    {
        note("compass " + std::to_string(damage) + " " + text(source));
    }
    void lightatpoint(const vec3 &p, vec3 &colour, vec3 &dir, float floor) override
    {
        colour = vec3(0.5f, 0.5f, 0.5f);
        dir = vec3(0, 0, 1);
        // std::to_string writes a float with six decimals, so a floor of 0.4 has to be matched as
        // 0.400000.
        note("light " + text(p) + " " + std::to_string(floor));
    }
    float raycast(const vec3 &o, const vec3 &dir, float maxdist, int mode) override
    {
        float t = wall(o, dir);
        // A maxdist of 0 or less means no limit; otherwise the wall counts only when it is nearer
        // than maxdist.
        return maxdist > 0 && t > maxdist ? maxdist : t;
    }
    float raycasthit(const vec3 &o, const vec3 &dir, vec3 &hit, float maxdist, int mode) override
    {
        // Queued answers come before the wall and ignore direction, maxdist and mode. Each call
        // uses up one, so a test has to queue them in the order in which the code under test casts
        // its rays.
        if(!rayhits.empty())
        {
            hit = rayhits.front();
            rayhits.erase(rayhits.begin());
            return o.distanceto(hit);
        }
        float t = wall(o, dir);
        // No surface is reported as -1 and leaves hit as it was, unlike raycast, which gives a
        // long distance instead.
        if(t >= 1e6f) return -1;
        hit = o + dir * t;
        return t;
    }
    // The body is not moved here: the step is counted and the answer is whatever the test has set.
    // A test that wants a bouncer somewhere else sets its pos by hand.
    bool bouncestep(dynent *d, float seconds, float elasticity, float liquidfriction) override
    {
        bouncesteps++;
        return bounceresult;
    }
    bool bounceframe(dynent *d, float elasticity, float liquidfriction) override
    {
        bounceframes++;
        return bounceresult;
    }
    void emitsplash(int kind, int count, int fade, const vec3 &p) override
    {
        note("splash " + std::to_string(kind) + " " + std::to_string(count) + " " + std::to_string(fade) + " " + text(p));
    }
    void emitsplashtimed(int kind, int count, int fade, const vec3 &p, int chance) override
    {
        note("timed " + std::to_string(kind) + " " + std::to_string(count) + " " + std::to_string(fade));
    }
    void emittrail(int kind, int fade, const vec3 &from, const vec3 &to) override
    {
        note("trail " + std::to_string(kind) + " " + std::to_string(fade) + " " + text(from) + " " + text(to));
    }
    void emitflare(const vec3 &from, const vec3 &to, int fade, int kind, dynent *owner) override
    {
        note("flare " + text(from) + " " + text(to) + " " + std::to_string(fade) + " " + std::to_string(kind));
    }
    void emitfireball(const vec3 &p, float maxsize, int kind, int fade) override
    {
        note("fireball " + text(p) + " " + std::to_string((int)maxsize) + " " + std::to_string(kind) + " " +
             std::to_string(fade));
    }
    void emittext(const vec3 &p, const char *t, int kind, int fade) override
    {
        note("text " + std::string(t) + " " + std::to_string(kind) + " " + std::to_string(fade) + " " + text(p));
    }
    void spawndecal(int type, const vec3 &centre, const vec3 &surface, float radius, const uint8_t colour[3],
                    int info) override
    {
        // Colour and info are left out, so the tests do not depend on them. The radius is cut to a
        // whole number.
        note("decal " + std::to_string(type) + " " + text(centre) + " " + text(surface) + " " + std::to_string((int)radius));
    }
    void spawndynlight(const vec3 &origin, float radius, const vec3 &colour, int fade, int peak, int flags,
                       float startradius, const vec3 &startcolour) override
    {
        note("dynlight " + std::to_string((int)radius) + " " + std::to_string(fade) + " " + std::to_string(peak) + " " +
             std::to_string((int)startradius) + " " + text(startcolour));
    }
    void startsound(int n, const vec3 *position) override
    {
        // A sound without a position has no brackets in its note, which is how the tests tell the
        // local player's own sounds from those placed in the world.
        note("sound " + std::to_string(n) + (position ? " " + text(*position) : ""));
    }
};

// One message as its decoded ints, the type first, so that a test can compare it with a braced
// list.
typedef std::vector<int> message;

// The fixture works on the client that client() returns rather than on one of its own. What a test
// changes there has to be set afresh in SetUp or taken back in TearDown.
struct weapontest : scripttest
{
    fpsclient &cl = client();
    weaponstate &ws = cl.weapons;
    // A reference to the client's own player, so SetUp's assignment of a new fpsplayer resets it
    // in place and pointers to it stay valid.
    fpsplayer &me = *client().localplayer;
    recordingengine fake;

    void SetUp() override
    {
        scripttest::SetUp();
        cl.engine = &fake;
        // In this mode hits are recorded for the server. The test of hits on others switches to -1
        // to see them applied by the client instead.
        cl.playmode = 0;
        cl.clienttime = 100000;
        // Messages carry times counted from the start of the map, so a shot or a projectile id at
        // 100000 is sent as 100000 - 40000 = 60000.
        cl.mapstarttime = 40000;
        cl.lasthittime = 0;
        me = fpsplayer();
        me.clientnumber = 0;
        me.lifenumber = 1;
        // Without this shoot would do nothing for the local player.
        me.attackheld = true;
        me.yaw = 90;
        // Drops whatever was queued before, so that the first sent() of a test shows that test's
        // messages alone.
        cl.com.outqueue.shrink(0);
    }
    void TearDown() override
    {
        // Projectiles and bouncers point to their owners, so they go before the players are
        // deleted.
        ws.resetweapons();
        ws.hitrecords.shrink(0);
        // Slots that remote() filled up with null are harmless here, as deleting a null pointer
        // does nothing.
        for(fpsplayer *d : cl.remoteplayers) delete d;
        cl.remoteplayers.shrink(0);
        while(!cl.movables.objects.empty()) delete cl.movables.objects.pop();
        // The fake is a member of this fixture and dies with it, so the client must not keep
        // pointing to it.
        cl.engine = &theengine();
        scripttest::TearDown();
    }
    // Puts a living player into the slot of its client number, filling any gap below with null.
    // TearDown deletes it. Use each number once in a test, since a second call would overwrite the
    // pointer without deleting the first player. The life number 3 comes back as the second int of
    // a hit.
    fpsplayer *remote(int cn, const vec3 &pos)
    {
        fpsplayer *d = new fpsplayer;
        d->clientnumber = cn;
        d->lifenumber = 3;
        d->pos = pos;
        while(cl.remoteplayers.length <= cn) cl.remoteplayers.append(nullptr);
        cl.remoteplayers[cn] = d;
        return d;
    }
    movable *object(int type, const vec3 &pos, int health = 50, int weight = 25)
    {
        movable *m = new movable;
        m->enttype = type;
        m->kind = dyninanimate;
        m->pos = pos;
        // Health is given to barrels alone; for a box or a platform the argument is ignored and 0
        // is stored.
        m->health = type == entbarrel ? health : 0;
        m->weight = weight;
        m->owner = &cl.movables;
        cl.movables.objects.append(m);
        return m;
    }
    // the messages queued since the last call, each as its ints
    std::vector<message> sent()
    {
        std::vector<message> out;
        dynarray<unsigned char> &q = cl.com.outqueue;
        for(int i = 0; i + 2 <= q.length;)
        {
            // Each queued message has a two-byte header: the low byte of the length, then its
            // upper seven bits. The top bit of the second byte is no part of the length and is
            // masked off, so the bytes 5 and 0x80 mean 5. The length leaves out the header itself,
            // hence the step of 2 + length below.
            int length = q[i] | ((q[i + 1] & 0x7F) << 8);
            bytebuffer b(q.data + i + 2, length);
            message m;
            while(b.pos < b.limit) m.push_back(unpackint(b));
            out.push_back(m);
            i += 2 + length;
        }
        // Emptying the queue makes each call report just what was sent since the one before.
        q.shrink(0);
        return out;
    }
    // the local player fires the gun at the point, as the frame does
    void fire(int gun, const vec3 &target)
    {
        me.selectedgun = gun;
        me.ammo[gun] = 10;
        // Zero times make the gun ready at once, whatever it fired before, and make it look long
        // quiet, which the quad damage sound in a later test relies on.
        me.lastshottime = me.gunwaittime = 0;
        ws.shoot(&me, target);
    }
    // Cuts out the hits of a message, where at is the index of their count. Each takes six ints:
    // target, life number, value and three of direction. With at = 9, as in msgfire, the first hit
    // is ints 10 to 15 and the second 16 to 21.
    std::vector<message> hitsof(const message &m, int at) const
    {
        std::vector<message> hits;
        for(int i = 0; i < m[at]; i++) hits.push_back(message(m.begin() + at + 1 + i * 6, m.begin() + at + 7 + i * 6));
        return hits;
    }
};
}

TEST_F(weapontest, reachisclippedbyrangeandwalls)
{
    struct
    {
        const char *what;
        int gun;
        float target, wall;
        // Coordinates are sent as whole sixteenths of a unit, so an end at 1024 is expected as
        // 16384.
        int endx; // x16
    } cases[] = {
        { "pistol beyond its range", gunpistol, 2000, 1e6f, 1024 * 16 },
        { "pistol at a wall", gunpistol, 2000, 100, 100 * 16 },
        { "a wall beyond the range", gunpistol, 3000, 2000, 1024 * 16 },
        { "rifle's longer range", gunrifle, 3000, 1e6f, 2048 * 16 },
        { "fist", gunfist, 50, 1e6f, 12 * 16 },
        { "within the range", gunpistol, 300, 1e6f, 300 * 16 },
    };
    // The player is not reset between the cases, so the recoil adds up. The pitch checked after
    // the loop is that of four pistol shots at 7, one rifle shot at 30 and one blow of the fist at
    // 1, each times 0.05: 2.95.
    for(const auto &c : cases)
    {
        fake.wallx = c.wall;
        fire(c.gun, vec3(c.target, 0, 0));
        std::vector<message> m = sent();
        ASSERT_EQ(m.size(), 1u) << c.what;
        // After type, time and gun come the start and the end of the shot, three ints each, and
        // last the count of hits, which is 0 as nobody stands in the way.
        EXPECT_EQ(m[0], (message{ msgfire, 60000, c.gun, 0, 0, 0, c.endx, 0, 0, 0 })) << c.what;
        EXPECT_EQ(me.gunwaittime, guntable[c.gun].attackdelay) << c.what;
        EXPECT_EQ(me.ammo[c.gun], c.gun == gunfist ? 10 : 9) << c.what;
    }
    // recoil pushes back and tilts up
    EXPECT_NEAR(me.pitch, 4 * 7 * 0.05f + 30 * 0.05f + 0.05f, 0.001f);
    EXPECT_LT(me.velocity.x, 0);

    // a monster's bite reaches 12 units too
    me.pos = vec3(0, 500, 0);
    fpsplayer monster;
    monster.kind = dynai;
    // Reach is measured to the side of the body and not to its centre: the player at 15 is struck
    // by a bite that ends at 12, the one at 17 is out of reach.
    fpsplayer *near = remote(1, vec3(15, 0, 0)), *far = remote(2, vec3(17, 0, 0));
    for(fpsplayer *target : { near, far })
    {
        // Both are made dead and one is revived, so each bite has a single possible target.
        near->lifestate = far->lifestate = lifedead;
        target->lifestate = lifealive;
        monster.selectedgun = gunbite;
        monster.ammo[gunbite] = 5;
        monster.lastshottime = monster.gunwaittime = 0;
        ws.shoot(&monster, vec3(100, 0, 0));
        // The second bite finds nobody and leaves the list empty, which also shows that shoot
        // drops the records of the shot before.
        EXPECT_EQ(ws.hitrecords.length, target == near ? 1 : 0);
    }
    EXPECT_TRUE(sent().empty()); // a monster tells the server nothing
}

TEST_F(weapontest, shotgunpelletsgobytarget)
{
    // The second player stands 30 units off the line of aim, so it can be struck only through the
    // ends of single pellets and not by the shot's main line.
    fpsplayer *first = remote(1, vec3(50, 0, 0)), *second = remote(2, vec3(50, 30, 0));
    // pellets 0, 2 and 4 strike the first, 1 and 3 the second, the rest a wall
    for(int i = 0; i < pellets; i++)
        fake.rayhits.push_back(i < 5 ? (i % 2 ? second->pos : first->pos) : vec3(200, -100 - i, 0));
    fire(gunshotgun, vec3(100, 0, 0));
    std::vector<message> m = sent();
    ASSERT_EQ(m.size(), 1u);
    // Pellets on the same target are merged into one record whose value is their number. The
    // direction is that of the aim, scaled by 100, even for the second player, who stands to the
    // side.
    EXPECT_EQ(hitsof(m[0], 9), (std::vector<message>{ { 1, 3, 3, 100, 0, 0 }, { 2, 3, 2, 100, 0, 0 } }));
    // Three pellets at 10 damage each show as one number, drawn 5 units above the target's
    // position.
    EXPECT_EQ(fake.count("text @30 8 2000 (50 0 5)"), 1);
    EXPECT_EQ(fake.count("text @20 8 2000 (50 30 5)"), 1);
    EXPECT_EQ(fake.count("splash 3 3 1000"), 1);
    EXPECT_EQ(fake.count("decal 2"), pellets - 5);
    EXPECT_EQ(fake.count("flare"), pellets);
    // This counts what the whole shot could have done, not the 50 points that landed.
    EXPECT_EQ(me.damagepossible, 200);
    // a pellet that struck is cut short at its target's distance
    EXPECT_FLOAT_EQ(ws.pelletends[1].distanceto(vec3(0, 0, 0)), second->pos.distanceto(vec3(0, 0, 0)));
}

TEST_F(weapontest, closesthitisthenearestlivingbody)
{
    me.pos = vec3(0, 500, 0);
    // The first two stand mirrored about the line and so are equally near; the third is behind
    // them and is found once both are out of play.
    fpsplayer *a = remote(1, vec3(30, 1, 0)), *b = remote(2, vec3(30, -1, 0)), *c = remote(3, vec3(60, 0, 0));
    EXPECT_EQ(ws.closesthit(vec3(0, 0, 0), vec3(100, 0, 0), &me), a); // of equals the first
    a->lifestate = lifedead;
    EXPECT_EQ(ws.closesthit(vec3(0, 0, 0), vec3(100, 0, 0), &me), b);
    b->lifestate = lifespectator;
    EXPECT_EQ(ws.closesthit(vec3(0, 0, 0), vec3(100, 0, 0), &me), c);
    // The line ends at 40, well short of the third player at 60, so the length of the shot limits
    // the search.
    EXPECT_EQ(ws.closesthit(vec3(0, 0, 0), vec3(40, 0, 0), &me), nullptr);
    EXPECT_EQ(ws.closesthit(vec3(0, 0, 0), vec3(100, 0, 0), c), nullptr); // never the shooter
}

TEST_F(weapontest, explosionsbydistanceandtheirpush)
{
    // Keeps the local player clear of this first blast; the second part of the test moves it in.
    me.pos = vec3(0, 500, 0);
    fpsplayer *owner = remote(5, vec3(-100, 0, 0));
    // body centres lie 6.5 below the eye
    remote(1, vec3(30, 0, 6.5f));
    remote(2, vec3(0, 40, 6.5f));
    remote(3, vec3(0, 0, 6.5f));
    ws.explode(true, owner, vec3(0, 0, 0), nullptr, 120, gunrocket);
    std::vector<message> hits;
    for(const hitrecord &h : ws.hitrecords)
        hits.push_back({ h.target, h.lifenumber, h.value, h.dir[0], h.dir[1], h.dir[2] });
    // 30 units: half; 40: nothing; at the very centre: whole, without a direction
    EXPECT_EQ(hits, (std::vector<message>{ { 1, 3, 480, 100, 0, 0 }, { 3, 3, 0, 0, 0, 0 } }));
    EXPECT_EQ(fake.count("text @60"), 1);
    EXPECT_EQ(fake.count("text @120"), 1);
    // the debris starts 8 units towards the owner, lit from there
    EXPECT_EQ(fake.count("light (-8 0 0) 0.400000"), 1);
    EXPECT_EQ(fake.count("fireball (0 0 0) 40 22 -1"), 1);
    EXPECT_EQ(fake.count("dynlight 46 900 100 20 (1 0.75 0.5)"), 1);
    EXPECT_EQ(fake.count("sound 7 (0 0 0)"), 1);
    // The number of debris pieces varies from run to run, so the test checks a range.
    EXPECT_GE(ws.bouncers.length, 5);
    EXPECT_LT(ws.bouncers.length, 25);
    for(bouncer *b : ws.bouncers) EXPECT_EQ(b->bouncetype, bouncedebris);

    // the own rocket does half and pushes five times as hard; another's twice
    for(dynent *from : { (dynent *)&me, (dynent *)owner })
    {
        me.pos = vec3(15, 0, 6.5f);
        me.velocity = vec3(0, 0, 0);
        // Records and notes of the blast before would otherwise be counted again.
        ws.hitrecords.shrink(0);
        fake.calls.clear();
        ws.explode(true, from, vec3(0, 0, 0), nullptr, 120, gunrocket);
        bool own = from == &me;
        EXPECT_EQ(fake.count(own ? "text @45" : "text @90"), 1);
        // At 15 units the blast does 120 * (1 - 15 / 60) = 90, halved to 45 for the own rocket.
        // The push is 0.8 per point of damage, so 45 gives 36, times 5, and 90 gives 72, times 2.
        EXPECT_FLOAT_EQ(me.velocity.x, own ? 36 * 5 : 72 * 2);
        EXPECT_EQ(fake.count("blend"), 1);
    }
    // a blast that is not ours hurts nobody here
    fake.calls.clear();
    // The local player still stands 15 units away, so the missing damage number comes from the
    // first argument and not from distance.
    ws.explode(false, owner, vec3(0, 0, 0), nullptr, 120, gungrenade);
    EXPECT_EQ(fake.count("text"), 0);
    EXPECT_EQ(fake.count("fireball (0 0 0) 40 23 -1"), 1);
    EXPECT_EQ(fake.count("dynlight 46 900 100 8 (0.25 1 1)"), 1);
}

TEST_F(weapontest, movablesarepushedbyweightandbarrelsgooff)
{
    // These stand far off the x axis, out of the way of the rifle shot and the barrel blasts
    // further down. The weights 25 and 26 are chosen to show how the push is rounded.
    movable *light = object(entbox, vec3(500, 500, 0)), *heavy = object(entbox, vec3(500, 600, 0), 0, 26);
    movable *lift = object(entplatform, vec3(500, 700, 0));
    for(movable *m : { light, heavy, lift })
    {
        m->inmotion = false;
        ws.applyhit(120, m, &me, vec3(1, 0, 0), gunrocket, 0);
    }
    EXPECT_FLOAT_EQ(light->velocity.x, 384);
    // The push is 80 * 120 / weight in whole numbers: 9600 / 25 is 384 exactly, while 9600 / 26 is
    // 369.2 and is cut to 369.
    EXPECT_FLOAT_EQ(heavy->velocity.x, 369);
    EXPECT_FLOAT_EQ(lift->velocity.x, 0);
    EXPECT_TRUE(light->inmotion);
    EXPECT_FALSE(lift->inmotion);
    // an inanimate body that is no movable takes no notice
    dynent other;
    other.kind = dyninanimate;
    ws.applyhit(120, &other, &me, vec3(1, 0, 0), gunrocket, 0);
    EXPECT_TRUE(ws.hitrecords.empty());

    // a rifle shot sets one barrel off at once; its blast sets the next off 200 ms later
    movable *first = object(entbarrel, vec3(100, 0, 0)), *second = object(entbarrel, vec3(120, 0, 0));
    // Both barrels lie on the line of fire, but the shot stops at the nearer one. The second, 20
    // units further on, is reached by the blast alone.
    fire(gunrifle, vec3(200, 0, 0));
    EXPECT_EQ(first->lifestate, lifedead);
    EXPECT_EQ(fake.count("fireball (100 0 0) 40 22 -1"), 1);
    EXPECT_EQ(fake.count("dynlight 46 900 100 0 (0 0 0)"), 1);
    EXPECT_EQ(second->lifestate, lifealive);
    EXPECT_EQ(second->exploding, cl.clienttime + 200);
    int left = second->health;
    // The blast takes more than the 50 points the barrel had, yet it still counts as alive until
    // its exploding time comes.
    EXPECT_LT(left, 0);
    int barreldebris = 0;
    for(bouncer *b : ws.bouncers) barreldebris += b->bouncetype == bouncebarreldebris;
    EXPECT_GE(barreldebris, 5);
    EXPECT_LT(barreldebris, 10);
    // one waiting to go off takes no more
    ws.applyhit(30, second, &me, vec3(1, 0, 0), gunpistol, 1);
    EXPECT_EQ(second->health, left);
    // pistol shots: 25 left, then gone
    movable *third = object(entbarrel, vec3(300, 300, 0));
    ws.applyhit(25, third, &me, vec3(1, 0, 0), gunpistol, 1);
    EXPECT_EQ(third->health, 25);
    EXPECT_EQ(third->lifestate, lifealive);
    // The second shot brings the health from 25 to exactly 0, which is enough to set the barrel
    // off.
    ws.applyhit(25, third, &me, vec3(1, 0, 0), gunpistol, 1);
    EXPECT_EQ(third->lifestate, lifedead);
}

TEST_F(weapontest, hitsonthelocalplayerandonothers)
{
    fpsplayer *other = remote(4, vec3(40, 0, 0));
    me.roll = 5;
    ws.applyhit(30, &me, other, vec3(1, 0, 0), gunchaingun, 1);
    ASSERT_EQ(ws.hitrecords.length, 1);
    // A reference into the array, so it is read before the next applyhit adds a record and may
    // move the elements.
    const hitrecord &mine = ws.hitrecords[0];
    // A hit on the local player is recorded without a direction, since its push is applied here,
    // as the velocity below shows.
    EXPECT_EQ(message(mine.dir, mine.dir + 3), (message{ 0, 0, 0 }));
    // 30 points of damage add 60 to the roll of 5.
    EXPECT_FLOAT_EQ(me.roll, 65);
    // The same 0.8 per point as in a blast, without its extra factor: 30 gives 24.
    EXPECT_FLOAT_EQ(me.velocity.x, 24);
    EXPECT_EQ(me.deathtime, cl.clienttime);
    EXPECT_EQ(fake.count("blend 30"), 1);
    EXPECT_EQ(fake.count("compass 30 (40 0 0)"), 1);
    EXPECT_EQ(fake.count("sound 22"), 1);
    // The time of the last hit belongs to hits the local player deals, so one it takes leaves it
    // alone.
    EXPECT_EQ(cl.lasthittime, 0);
    // ours on another: the time of our last hit, its pain at its place, no push here
    ws.applyhit(30, other, &me, vec3(0, 1, 0), gunchaingun, 1);
    EXPECT_EQ(cl.lasthittime, cl.clienttime);
    EXPECT_EQ(message(ws.hitrecords[1].dir, ws.hitrecords[1].dir + 3), (message{ 0, 100, 0 }));
    // The push is left to the server: the direction travels in the record as 100 times the unit
    // vector, and the velocity here stays as it was.
    EXPECT_FLOAT_EQ(other->velocity.y, 0);
    EXPECT_EQ(me.damagedealt, 30);
    int pains = 0;
    // The pain sound is one of five, 17 to 21, so the test adds up their counts instead of
    // expecting a certain one.
    for(int n = 17; n <= 21; n++) pains += fake.count("sound " + std::to_string(n) + " (40 0 0)");
    EXPECT_EQ(pains, 1);
    // outside the multiplayer modes the client applies it: a push, no record
    cl.playmode = -1;
    ws.hitrecords.shrink(0);
    ws.applyhit(30, other, &me, vec3(0, 1, 0), gunchaingun, 1);
    EXPECT_FLOAT_EQ(other->velocity.y, 24);
    EXPECT_TRUE(ws.hitrecords.empty());
}

TEST_F(weapontest, theeffectsofashot)
{
    fpsplayer *other = remote(4, vec3(0, 0, 0));
    other->yaw = 90;
    struct
    {
        int gun;
        bool local;
        // Compared as a whole list, so an extra call or a different order fails as much as a
        // missing one.
        std::vector<std::string> calls;
    } cases[] = {
        { gunpistol, false, { "sound 51 (0 0 0)", "splash 0 200 250 (100 0 0)", "flare (8.2 2.05 -2.75) (100 0 0) 600 10",
                              "decal 2 (100 0 0) (-1 0 0) 2" } },
        { gunrifle, false, { "sound 2 (0 0 0)", "splash 0 200 250 (100 0 0)", "trail 21 500 (8.2 2.05 -2.75) (100 0 0)",
                             "decal 2 (100 0 0) (-1 0 0) 3" } },
        { gunfist, false, { "sound 3 (0 0 0)" } },
        { gunbarrel, false, {} },
        // guns the table does not have show nothing
        { guncount, false, {} },
        { -1, false, {} },
    };
    for(const auto &c : cases)
    {
        fake.calls.clear();
        ws.shoteffects(c.gun, vec3(0, 0, 0), vec3(100, 0, 0), other, c.local);
        EXPECT_EQ(fake.calls, c.calls) << c.gun;
    }
    // the local player's own: no position, no decal, the muzzle by the first-person gun
    fake.calls.clear();
    ws.shoteffects(gunchaingun, vec3(0, 0, 0), vec3(100, 0, 0), &me, true);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{ "sound 5", "splash 0 200 250 (100 0 0)",
                                                     "flare (2 -0.8 -1) (100 0 0) 600 10" }));
    run("hudgun 0");
    EXPECT_EQ(text(ws.muzzleorigin(vec3(0, 0, 0), vec3(100, 0, 0), &me)), "(2 0 0)");
    // Back on, so that the next answer differs through the view from outside alone.
    run("hudgun 1");
    // seen from outside, the local player's muzzle is where others see it
    fake.thirdpersonview = true;
    EXPECT_EQ(text(ws.muzzleorigin(vec3(0, 0, 0), vec3(100, 0, 0), &me)), "(8.2 2.05 -2.75)");
}

TEST_F(weapontest, anemptyguntriesanother)
{
    me.ammo[gunchaingun] = 5;
    me.selectedgun = gunrifle;
    me.ammo[gunrifle] = 0;
    ws.shoot(&me, vec3(100, 0, 0));
    // The refusal and the change of gun are both reported, and no msgfire goes out for the empty
    // rifle.
    EXPECT_EQ(sent(), (std::vector<message>{ { msgsound, 15 }, { msgweaponswitch, gunchaingun } }));
    EXPECT_EQ(me.gunwaittime, 600);
    EXPECT_EQ(me.lastshotgun, -1);
    EXPECT_EQ(me.selectedgun, gunchaingun);
    // a held gun fires only while the attack is held, and only after its delay
    me.attackheld = false;
    me.gunwaittime = 0;
    ws.shoot(&me, vec3(100, 0, 0));
    me.attackheld = true;
    // 50 of the 100 ms have passed, so the gun is still waiting although the attack is held.
    me.lastshottime = cl.clienttime - 50;
    me.gunwaittime = 100;
    ws.shoot(&me, vec3(100, 0, 0));
    EXPECT_TRUE(sent().empty());
    // quad damage is heard when the gun was quiet for a while
    me.quadtimeleft = 1000;
    fire(gunpistol, vec3(100, 0, 0));
    std::vector<message> m = sent();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], (message{ msgsound, 12 }));
    // The shots that were refused add nothing; the 100 comes from the one pistol shot under quad
    // damage.
    EXPECT_EQ(me.damagepossible, 100);
}

TEST_F(weapontest, projectilesflytotheirpointandexplode)
{
    fire(gunrocket, vec3(1000, 0, 0));
    ASSERT_EQ(ws.projectiles.length, 1);
    std::vector<message> m = sent();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][9], 0); // a rocket's hits come with its explosion
    const projectile &p = ws.projectiles[0];
    EXPECT_FLOAT_EQ(p.speed, 320);
    EXPECT_EQ(p.id, cl.clienttime);
    ws.updateprojectiles(100);
    // 320 units a second for 100 ms.
    EXPECT_FLOAT_EQ(ws.projectiles[0].pos.x, 32);
    EXPECT_EQ(fake.count("timed 5 2 300"), 1);
    // at its point it goes off and tells the server its id
    ws.updateprojectiles(5000);
    // The long step would cover 1600 units with 968 left to go, yet the blast is expected at 1000:
    // a step does not overshoot the point. The short one after it lets a rocket that has arrived
    // go off.
    ws.updateprojectiles(10);
    EXPECT_TRUE(ws.projectiles.empty());
    EXPECT_EQ(fake.count("fireball (1000 0 0) 40 22 -1"), 1);
    // The scorch faces back along the flight. Negating the direction (1 0 0) gives negative zeros,
    // which the text shows as -0.
    EXPECT_EQ(fake.count("decal 0 (1000 0 0) (-1 -0 -0) 20"), 1);
    m = sent();
    ASSERT_EQ(m.size(), 1u);
    // The fourth int is the projectile's id, sent relative to the start of the map like the time
    // before it; the last is the count of hits.
    EXPECT_EQ(m[0], (message{ msgdetonate, 60000, gunrocket, 60000, 0 }));

    // aimed at open sky: on as long as a surface lies at least 4 ahead
    fire(gunrocket, vec3(2, 0, 0));
    // The rocket is within 4 units of its point at 2, so it looks further ahead. The surface at
    // 102 is far enough away, and the rocket takes it as its new point.
    fake.rayhits.push_back(vec3(102, 0, 0));
    ws.updateprojectiles(1);
    ASSERT_EQ(ws.projectiles.length, 1);
    EXPECT_FLOAT_EQ(ws.projectiles[0].to.x, 102);
    ws.projectiles[0].pos = vec3(100, 0, 0);
    // Now the surface lies 3 units ahead of the rocket at 100, less than 4, and the rocket goes
    // off.
    fake.rayhits.push_back(vec3(103, 0, 0));
    ws.updateprojectiles(1);
    EXPECT_TRUE(ws.projectiles.empty());
    sent();

    // on its way it strikes a body: the blast spares it, the impact is its own hit
    remote(2, vec3(50, 0, 0));
    fire(gunrocket, vec3(1000, 0, 0));
    sent();
    // 150 ms carry it 48 units, up to the near side of the body at 50.
    ws.updateprojectiles(150);
    EXPECT_TRUE(ws.projectiles.empty());
    m = sent();
    ASSERT_EQ(m.size(), 1u);
    // Four ints of head, the count of hits and six ints for one hit make 11. A second record for
    // the same body from the blast would make it 17.
    ASSERT_EQ(m[0].size(), 11u);
    EXPECT_EQ(message(m[0].begin() + 4, m[0].begin() + 7), (message{ 1, 2, 3 }));
    // A direct impact is sent with distance 0.
    EXPECT_EQ(m[0][7], 0);

    // a monster's ball splashes without a blast and flies at half speed
    fpsplayer monster;
    monster.kind = dynai;
    monster.pos = vec3(0, 300, 0);
    monster.selectedgun = gunfireball;
    monster.ammo[gunfireball] = 3;
    ws.shoot(&monster, vec3(0, 310, 0));
    ASSERT_EQ(ws.projectiles.length, 1);
    // Half of the 200 units a second at which this gun's ball would otherwise fly.
    EXPECT_FLOAT_EQ(ws.projectiles[0].speed, 100);
    fake.calls.clear();
    ws.updateprojectiles(1000);
    ws.updateprojectiles(10);
    EXPECT_EQ(fake.count("splash 0 100 200 (0 310 0)"), 1);
    EXPECT_EQ(fake.count("sound 26"), 1);
    EXPECT_EQ(fake.count("fireball"), 0);
}

TEST_F(weapontest, bouncersendbytheirbodiesortheirlifetime)
{
    ws.shoteffects(gungrenade, vec3(0, 0, 0), vec3(100, 0, 0), &me, true);
    ASSERT_EQ(ws.bouncers.length, 1);
    // Valid only until the grenade goes off below, when it is taken out of the list; nothing reads
    // g after that.
    bouncer &g = *ws.bouncers[0];
    // thrown a little above the point, at 200 a second, out of the thrower's body
    EXPECT_NEAR(g.velocity.length(), 200, 0.01f);
    // The aim is raised by an eighth of the distance: for a point 100 away it goes 12.5 higher, a
    // slope of 0.125.
    EXPECT_NEAR(g.velocity.z / g.velocity.x, 0.125f, 0.0001f);
    EXPECT_GT(g.pos.x, me.hradius);
    ws.updatebouncers(16);
    EXPECT_EQ(g.lifetime, 1984);
    EXPECT_EQ(fake.count("timed 5 1 150"), 1);
    // it lands on a body, away from the thrower: the blast, the scorch and the server's message
    g.pos = vec3(500, 500, 0);
    fake.bounceresult = true;
    ws.updatebouncers(16);
    EXPECT_EQ(fake.count("fireball"), 1);
    EXPECT_EQ(fake.count("decal 0"), 1);
    std::vector<message> m = sent();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], (message{ msgdetonate, 60000, gungrenade, 60000, 0 }));
    // The grenade itself is gone by now, so what is left in the list is its debris.
    int debris = ws.bouncers.length;
    EXPECT_GE(debris, 5);

    // debris moves in steps of at most 30 ms until its lifetime ends
    fake.bounceresult = false;
    fake.bouncesteps = 0;
    ws.updatebouncers(100);
    // 100 ms are split into 30, 30, 30 and 10, which makes four steps for each piece.
    EXPECT_EQ(fake.bouncesteps, 4 * debris);
    ws.updatebouncers(3000);
    EXPECT_TRUE(ws.bouncers.empty());

    // a grenade that lands nowhere goes off when its time is up
    ws.shoteffects(gungrenade, vec3(0, 0, 0), vec3(100, 0, 0), &me, true);
    // One millisecond short of the grenade's 2000; the 2 ms that follow carry it past the end.
    ws.updatebouncers(1999);
    EXPECT_EQ(ws.bouncers.length, 1);
    ws.updatebouncers(2);
    // The notes were not cleared in between, so this counts the first grenade's blast as well.
    EXPECT_EQ(fake.count("fireball"), 2);

    // a player who leaves takes its grenades and rockets along; the others keep their order
    ws.resetweapons();
    fpsplayer *other = remote(3, vec3(0, 100, 0));
    for(fpsplayer *owner : { &me, other, &me, other })
    {
        ws.shoteffects(gungrenade, owner->pos, vec3(100, 0, 0), owner, owner == &me);
        ws.shoteffects(gunrocket, owner->pos, vec3(100, 0, 0), owner, owner == &me);
    }
    // The grenades lie in the order me, other, me, other, so index 2 is the local player's second,
    // which has to move up to index 1.
    bouncer *mine = ws.bouncers[2];
    ws.removeowned(other);
    EXPECT_EQ(ws.bouncers.length, 2);
    EXPECT_EQ(ws.bouncers[1], mine);
    EXPECT_EQ(ws.projectiles.length, 2);
    for(const projectile &p : ws.projectiles) EXPECT_EQ(p.owner, &me);
    ws.resetweapons();
    EXPECT_TRUE(ws.bouncers.empty());
    EXPECT_TRUE(ws.projectiles.empty());
}

TEST_F(weapontest, guncommands)
{
    struct
    {
        // In nextweapon and setweapon a second argument of 1 skips the ammo check. It does not
        // open every gun to setweapon: 7 is ignored without a sound even then.
        const char *script;
        // cycleweapon goes on from this gun's place in the given list. From 2 in the list 1 2 3 it
        // tries 3, then 1, and stays silently on 2 if both are empty. A gun outside the list
        // starts at its beginning, and entries such as "" or 99 are passed over.
        int selected;
        std::vector<int> ammo; // guns 0..6
        // nextweapon wraps round at both ends and passes over empty guns: from the pistol, gun 6,
        // with ammo in 0, 2 and 6, one step forward comes to 0 and one step back from 0 returns to
        // 6.
        int after;
        const char *result, *sound; // the refusal's sound, or ""
    } cases[] = {
        { "nextweapon 1", gunpistol, { 1, 0, 5, 0, 0, 0, 10 }, gunfist, "(none)", "" },
        { "nextweapon -1", gunfist, { 1, 0, 5, 0, 0, 0, 10 }, gunpistol, "(none)", "" },
        { "nextweapon 1", gunfist, { 1, 0, 5, 0, 0, 0, 10 }, gunchaingun, "(none)", "" },
        { "nextweapon 1 1", gunpistol, { 1, 0, 0, 0, 0, 0, 10 }, gunfireball, "(none)", "" },
        { "nextweapon -1 1", gunfist, { 1, 0, 0, 0, 0, 0, 10 }, gunbarrel, "(none)", "" },
        { "nextweapon 1", gunpistol, { 0, 0, 0, 0, 0, 0, 10 }, gunpistol, "(none)", "sound 15" },
        { "cycleweapon 1 2 3", gunchaingun, { 1, 5, 5, 5, 0, 0, 0 }, gunrocket, "(none)", "" },
        { "cycleweapon 1 2 3", gunchaingun, { 1, 5, 5, 0, 0, 0, 0 }, gunshotgun, "(none)", "" },
        { "cycleweapon 1 2 3", gunchaingun, { 1, 0, 5, 0, 0, 0, 0 }, gunchaingun, "(none)", "" },
        { "cycleweapon 1 \"\" 4 99", gunpistol, { 1, 0, 0, 0, 5, 0, 9 }, gunrifle, "(none)", "" },
        { "cycleweapon 1 3", gunpistol, { 1, 0, 0, 0, 0, 0, 9 }, gunpistol, "(none)", "sound 15" },
        { "setweapon 4", gunpistol, { 1, 0, 0, 0, 0, 0, 9 }, gunpistol, "(none)", "sound 15" },
        { "setweapon 4 1", gunpistol, { 1, 0, 0, 0, 0, 0, 9 }, gunrifle, "(none)", "" },
        { "setweapon 7 1", gunpistol, { 1, 0, 0, 0, 0, 0, 9 }, gunpistol, "(none)", "" },
        { "weapon 3 -5", gunpistol, { 1, 0, 5, 5, 0, 0, 9 }, gunpistol, "(none)", "" },
        { "weapon 12", gunpistol, { 1, 0, 5, 5, 0, 0, 9 }, gunpistol, "(none)", "" },
        { "weapon \"\" 3", gunpistol, { 1, 0, 5, 5, 0, 0, 9 }, gunrocket, "(none)", "" },
        { "weapon 4", gunpistol, { 1, 5, 0, 5, 0, 0, 9 }, gunrocket, "(none)", "" }, // 4 is empty: 2, 3 in turn
        { "weapon", gunpistol, { 1, 0, 0, 0, 0, 0, 9 }, gunfist, "(none)", "" },
        { "getweapon", gunrifle, { 1, 0, 0, 0, 0, 0, 9 }, gunrifle, "4", "" },
    };
    for(const auto &c : cases)
    {
        me.selectedgun = c.selected;
        // Guns past the listed seven get no ammo, so they can be reached only by a command that
        // skips the ammo check.
        for(int g = 0; g < guncount; g++) me.ammo[g] = g < (int)c.ammo.size() ? c.ammo[g] : 0;
        fake.calls.clear();
        EXPECT_STREQ(run(c.script), c.result) << c.script;
        EXPECT_EQ(me.selectedgun, c.after) << c.script;
        std::vector<message> m = sent();
        if(c.after != c.selected)
        {
            // A change of gun sends one message and plays its sound at the player's position,
            // whichever command caused it.
            EXPECT_EQ(m, (std::vector<message>{ { msgweaponswitch, c.after } })) << c.script;
            EXPECT_EQ(fake.calls, (std::vector<std::string>{ "sound 8 (0 0 0)" })) << c.script;
        }
        else
        {
            EXPECT_TRUE(m.empty()) << c.script;
            EXPECT_EQ(fake.calls, c.sound[0] ? std::vector<std::string>{ c.sound } : std::vector<std::string>{})
                << c.script;
        }
    }
    // the dead choose nothing
    me.lifestate = lifedead;
    me.selectedgun = gunpistol;
    me.ammo[gunrocket] = 5;
    // The forced forms are included to show that skipping the ammo check does not get past being
    // dead.
    for(const char *script : { "weapon 3", "setweapon 3 1", "nextweapon 1 1", "cycleweapon 3" }) run(script);
    EXPECT_STREQ(run("getweapon"), "(none)");
    EXPECT_EQ(me.selectedgun, gunpistol);
    EXPECT_TRUE(sent().empty());
}
