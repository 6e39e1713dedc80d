// Strikes, bolts and the AI's mode machine, over the small world with a floor:
// the player and placed bodies stand at set points and the results are read
// from the bodies and the objects the use scripts changed.
#include "tests/rpg/rpgfixture.h"

namespace
{
    struct fighttest : rpgtest
    {
        // a weapon object, held by nothing, whose use hurts the target by 5
        rpgobj *weapon(int usetype, int maxrange, int maxangle = 0, int attackrate = 0)
        {
            rpgobj *w = set.spawn("weapon");
            w->usetype = usetype;
            w->damage = 1;
            w->maxrange = maxrange;
            w->maxangle = maxangle;
            w->attackrate = attackrate;
            w->useoption.script = set.intern("r_pop; r_applydamage 5");
            // Takes the weapon off the top so that it does not stand between the test and the
            // player. The caller keeps the pointer and deletes it, unless the last use has already
            // destroyed it.
            set.pop();
            return w;
        }
        rpgobj *at(const char *name, const vec3 &p, int ai = 1)
        {
            rpgobj *o = placed(name, p, ai);
            // Sets the exact point again after placing, because the tests depend on single units
            // of distance.
            o->body->pos = p;
            o->body->yaw = -90; // its outline is not turned
            return o;
        }
        void advance(int ms) { c.clientclock += ms; }
        void SetUp() override
        {
            rpgtest::SetUp();
            // The one client carries its player from test to test; an old attack time could hold
            // back the first strike, and an old bolt could still be in flight.
            c.player.lastattack = 0;
            c.player.boltactive = false;
            c.player.yaw = 180;
        }
    };
}

// A hundred calls, 10 ms apart, cover the clock from 1000 to 1990. The strikes fall at 1000 and
// 1500, and the next would be due at 2000. A change of lastattack is what marks a strike as made.
TEST_F(fighttest, anattackrateof500strikestwiceasecondwhateverthetype)
{
    rpgobj *w = weapon(0, 10, 0, 500);
    c.clientclock = 1000;
    int strikes = 0;
    for(int t = 0; t < 1000; t += 10, advance(10))
    {
        int before = c.player.lastattack;
        strike(&c.player, vec3(0, 0, 0), w);
        strikes += c.player.lastattack != before;
    }
    EXPECT_EQ(strikes, 2);
    EXPECT_EQ(c.player.lastattack, 1500);
    delete w;
}

// With an angle of 0 an outline point must lie exactly on the attacker's line: a target at x 496
// with an extent of 4 has one at 500, while at 497 its sides are at 493 and 501 and both miss. An
// angle of 10 forgives that unit, and 180 takes in targets behind.
TEST_F(fighttest, meleereachesalongitsangleandrangeandoverlapsvertically)
{
    // the attacker looks along +y; a target's outline point at x + 4 lies on the attacker's line
    struct
    {
        vec3 target;
        int range, angle;
        bool hit;
    } cases[] = {
        { { 496, 510, 526 }, 12, 0, true },   // exactly ahead, 10 away
        { { 497, 510, 526 }, 12, 0, false },  // one unit aside: no point lies on the line
        { { 497, 510, 526 }, 12, 10, true },
        { { 496, 510, 526 }, 8, 0, false },   // too short
        { { 496, 510, 560 }, 12, 0, false },  // above the attacker's head
        { { 496, 490, 526 }, 12, 0, false },  // behind
        { { 496, 490, 526 }, 12, 180, true },
    };
    for(auto &k : cases)
    {
        rpgcharacter t;
        t.pos = k.target;
        t.yaw = -90;
        t.xextent = t.yextent = 4;
        // Two full turns too many: the call has to bring the attacker's own yaw back into range,
        // and the check below reads it afterwards.
        c.player.yaw = 180 + 720; // brought back within 180 degrees of each direction
        EXPECT_EQ(meleehits(&c.player, &t, k.range, k.angle), k.hit) << k.target.x << " " << k.target.y << " " << k.angle;
        if(k.hit) EXPECT_LE(fabsf(c.player.yaw - 180), 180.0f);
    }
}

TEST_F(fighttest, aswingstopswhenitsweaponisusedup)
{
    rpgobj *a = at("a", vec3(496, 510, 526)), *b = at("b", vec3(496, 511, 526));
    rpgobj *w = weapon(1, 20, 45);
    c.player.yaw = 180;
    c.clientclock = 100;
    strike(&c.player, vec3(0, 0, 0), w);
    EXPECT_EQ(a->hp, 95);
    EXPECT_EQ(b->hp, 95) << "one swing hits every target in reach";
    // With one use left, the hit on a deletes the weapon while b is still in reach. The swing must
    // end there, as going on would read a deleted object; b keeping its 95 shows it did. For the
    // same reason the test does not delete the weapon itself.
    w->useamount = 1;
    advance(100);
    strike(&c.player, vec3(0, 0, 0), w); // destroys the weapon at the first hit
    EXPECT_EQ(a->hp, 90);
    EXPECT_EQ(b->hp, 95);
}

// The far body is placed first, so a choice by list order would pick the wrong one. Health carries
// over between rows: range 30 hits the near body at 20 units, range 15 falls short and leaves it
// at 95, and range 60 reaches both but again hits just the near one.
TEST_F(fighttest, rangedhitsthenearestbodyonthelinebelowitsrange)
{
    rpgobj *far = at("far", vec3(500, 540, 526)), *near = at("near", vec3(500, 520, 526));
    at("aside", vec3(540, 510, 526));
    struct
    {
        int range, farhp, nearhp;
    } cases[] = { { 30, 100, 95 }, { 15, 100, 95 }, { 60, 100, 90 } };
    c.clientclock = 100;
    for(auto &k : cases)
    {
        rpgobj *w = weapon(2, k.range);
        strike(&c.player, vec3(500, 600, 526), w);
        advance(100);
        EXPECT_EQ(far->hp, k.farhp) << k.range;
        EXPECT_EQ(near->hp, k.nearhp) << k.range;
        delete w;
    }
}

// A frame of 10 ms moves the bolt 2 units, so 50 units take about 25 frames and the full range of
// 300 about 150. A target 500 away is not reached. The tolerance of 2 is one frame's travel, and
// the limit of 1000 frames ends the loop if a bolt should never stop.
TEST_F(fighttest, boltsflytotheirtargetortheirrangeandnofurther)
{
    struct
    {
        float distance, flown;
    } cases[] = { { 50, 50 }, { 500, 300 } };
    for(auto &k : cases)
    {
        rpgobj *w = weapon(3, 300);
        c.player.boltactive = false;
        c.clientclock += 1000;
        vec3 from = c.player.pos;
        strike(&c.player, from + vec3(k.distance, 0, 0), w);
        ASSERT_TRUE(c.player.boltactive);
        int frames = 0;
        while(c.player.boltactive && frames < 1000) updatebolt(&c.player, 10), frames++;
        EXPECT_NEAR(c.player.boltpos.distanceto(from), k.flown, 2.0f) << k.distance;
        EXPECT_NEAR(frames * 2.0f, k.flown, 2.0f) << "200 units a second";
        delete w;
    }
}

// One long frame carries the bolt from y 500 to 520, past both bodies at once. The one placed
// first is hit although the other is nearer, and the bolt ends there, costing one use and not two.
TEST_F(fighttest, aboltcrossingtwobodieshitsthefirstincandidateorder)
{
    rpgobj *first = at("first", vec3(500, 515, 526)), *second = at("second", vec3(500, 505, 526));
    rpgobj *w = weapon(3, 300);
    w->useamount = 2;
    c.clientclock = 1000;
    strike(&c.player, vec3(500, 600, 526), w);
    updatebolt(&c.player, 100); // 20 units: through both
    EXPECT_FALSE(c.player.boltactive);
    EXPECT_EQ(first->hp, 95);
    EXPECT_EQ(second->hp, 100);
    EXPECT_EQ(w->useamount, 1);
    // the last use destroys the weapon at the hit
    advance(1000);
    strike(&c.player, vec3(500, 600, 526), w);
    updatebolt(&c.player, 100);
    EXPECT_EQ(first->hp, 90);
    // The bolt's pointer to its weapon must be cleared along with the weapon, or the next update
    // would follow it to a deleted object.
    EXPECT_EQ(c.player.boltitem, nullptr);
}

// A maxrange of 0 launches no bolt: the script runs at once with the caster as its target, even
// though the strike was aimed at another body.
TEST_F(fighttest, aspellwithoutrangeactsonitscaster)
{
    rpgobj *target = at("target", vec3(500, 510, 526));
    rpgobj *w = weapon(3, 0);
    w->useoption.script = set.intern("r_pop; r_gold 9");
    c.clientclock = 1000;
    strike(&c.player, vec3(500, 510, 526), w);
    EXPECT_FALSE(c.player.boltactive);
    EXPECT_EQ(player()->gold, 9);
    EXPECT_EQ(target->gold, 0);
    delete w;
}

// The rows show the modes in use: 0 stands, 1 roams, 2 hunts and 4 dodges an obstacle. The player
// is at x 500, so 530 is near and 800 is far enough for a hunter to give up. A blocked roamer or
// idler dodges, but a blocked hunter goes on hunting.
TEST_F(fighttest, themodemachinemovesbetweenitsmodes)
{
    rpgcharacter &p = c.player;
    struct
    {
        const char *name;
        int ai;
        vec3 at;
        int mode;      // before the step
        bool blocked, hurt;
        int wantmode, wantforward, wantturn;
    } cases[] = {
        { "peaceful near", 1, { 530, 500, 526 }, 0, false, false, 0, 0, 200 },
        { "hostile near", 2, { 530, 500, 526 }, 0, false, false, 2, 1, 200 },
        { "hunter far", 2, { 800, 500, 526 }, 2, false, false, 1, 1, 200 },
        { "blocked", 1, { 800, 500, 526 }, 0, true, false, 4, 1, 200 },
        { "blocked hunter", 2, { 530, 500, 526 }, 2, true, false, 2, 1, 200 },
        { "hurt", 1, { 800, 500, 526 }, 0, false, true, 2, 1, 200 },
        { "roaming near", 1, { 530, 500, 526 }, 1, false, false, 0, 0, 0 }, // stops; keeps its turn
        { "dodging done", 1, { 800, 500, 526 }, 4, false, false, 1, 1, 200 },
    };
    for(auto &k : cases)
    {
        set.resetworld();
        // With aiclock at 0 this makes any waiting time long past, so the step is free to change
        // the mode.
        c.clientclock = 5000;
        rpgobj *o = at(k.name, k.at, k.ai);
        rpgcharacter *b = o->body;
        b->aimode = k.mode;
        b->aiclock = 0;
        b->wasblocked = k.blocked;
        // Lowered directly and not through hurt, so aistep has to notice the loss of health by
        // itself.
        if(k.hurt) o->hp -= 10;
        aistep(o, 10);
        EXPECT_EQ(b->aimode, k.wantmode) << k.name;
        EXPECT_EQ(b->fwdmove, k.wantforward) << k.name;
        EXPECT_EQ(b->turnrate, k.wantturn) << k.name;
        if(!strcmp(k.name, "peaceful near") || !strcmp(k.name, "hostile near"))
            EXPECT_NEAR(b->aimyaw, yawtoward(b->pos, p.pos), 0.01f) << k.name;
        if(k.ai == 2 && k.wantmode == 2) EXPECT_EQ(b->chasepoint, &p.pos) << k.name;
    }
}

// Home is about 283 units away at first, so the turn heads straight for it. In the second part it
// is 50 away, and the turn is taken from a range instead of a direction.
TEST_F(fighttest, roamingturnshomefrombeyond128)
{
    rpgobj *o = at("wanderer", vec3(700, 500, 526));
    rpgcharacter *b = o->body;
    b->homespot = vec3(500, 700, 526);
    turnaround(b);
    EXPECT_NEAR(b->aimyaw, yawtoward(b->pos, b->homespot), 0.01f);
    EXPECT_EQ(b->aimode, 1);
    b->homespot = vec3(650, 500, 526); // near home: a turn of 90 to 270 degrees
    // Starting from 0 makes the new aimyaw equal to the size of the turn.
    b->aimyaw = 0;
    turnaround(b);
    EXPECT_GE(b->aimyaw, 90);
    EXPECT_LT(b->aimyaw, 270);
}

// A living hostile 30 units from the player would hunt. The movement left over from life is set
// first, so the step has to clear it and not merely add none.
TEST_F(fighttest, adeadbodystandsstill)
{
    rpgobj *o = at("corpse", vec3(530, 500, 526), 2);
    rpgcharacter *b = o->body;
    b->lifestate = lifedead;
    b->fwdmove = 1;
    b->keyforward = b->wantjump = true;
    b->turnrate = b->aimyaw = 90;
    aistep(o, 10);
    EXPECT_EQ(b->fwdmove, 0);
    EXPECT_FALSE(b->keyforward || b->wantjump);
    EXPECT_EQ(b->turnrate, 0);
    EXPECT_EQ(b->aimode, 0);
}

TEST_F(fighttest, ahurtpeacefulcharacterhuntsandstrikesitsattacker)
{
    rpgobj *o = at("guard", vec3(530, 500, 526), 1);
    run("r_spawn club; r_usetype 2; r_damage 1; r_maxrange 100; r_action_use [r_pop; r_applydamage 7]; r_contain 1");
    set.resetstack();
    set.push(o);
    set.push(player()); // hurt by the player
    // r_applydamage hurts the top object in the name of the one below; after the swap the guard is
    // on top and the player is its attacker.
    set.swap();
    run("r_applydamage 3");
    ASSERT_EQ(o->body->chasepoint, &c.player.pos);
    player()->hp = 50;
    c.clientclock = 5000;
    // This step changes the mode without striking. The one a second later uses the club the guard
    // carries, and a single hit takes the player from 50 to 43.
    aistep(o, 10); // starts hunting
    EXPECT_EQ(o->body->aimode, 2);
    c.clientclock = 6000;
    aistep(o, 10); // strikes along its line of sight
    EXPECT_EQ(player()->hp, 43);
}
