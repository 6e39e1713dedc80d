// The shooter's play on the client with a recording engine: map start,
// damage with armour, kill lines and what a death leaves, respawn waits and
// gates, spectators following players, the HUD's parts, the crosshair, the
// first-person gun's name, the choices of player drawing and the models
// loaded with a map.
#include <string>
#include <vector>
#include "tests/core/scriptfixture.h"
#include "tests/fpsgame/clientfixture.h"
#include "tests/peer/enetpeer.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"

using namespace fps;

namespace
{
// Answers the client's engine calls without sound, drawing, network or map files. Calls that a
// test checks leave a line of text in rec, such as "blend 40" for a damage flash, and the tests
// count those texts, so the wording of a note is part of the expectations. The empty overrides
// swallow calls whose effect no test here reads.
struct playengine : engineservices, recordedcalls
{
    // Both view queries answer from this one number, so they cannot disagree. reset() does not put
    // it back, so a test that changes it has to restore it.
    int third = 0;

    bool isviewthirdperson() override { return third != 0; }
    int thirdperson() override { return third; }
    void adddamageblend(int amount) override { note("blend " + std::to_string(amount)); }
    void adddamagecompass(int damage, const vec3 &) override { note("compass " + std::to_string(damage)); }
    // The note ends in " at" when a position is passed, which keeps placed sounds apart from those
    // played without a place.
    void startsound(int n, const vec3 *p) override { note("sound " + std::to_string(n) + (p ? " at" : "")); }
    void emitsplash(int, int, int, const vec3 &) override {}
    void emitsplashtimed(int, int, int, const vec3 &, int) override {}
    void emittext(const vec3 &, const char *, int, int) override {}
    // Returns the full distance, as if nothing stood in the way of the ray.
    float raycast(const vec3 &, const vec3 &, float maxdist, int) override { return maxdist; }
    float raycasthit(const vec3 &, const vec3 &, vec3 &, float, int) override { return -1; }
    void sendtoserver(int, const unsigned char *, int, bool) override {}
    // Only notes the request and leaves the entity where it is, so positions in these tests are
    // the ones the tests set.
    void pickspawnpoint(dynent *, int index, int tag) override
    {
        note("spawn " + std::to_string(index) + " " + std::to_string(tag));
    }
    // Reports success without loading, so the client goes on as if the map were there.
    bool loadmap(const char *name, const char *) override
    {
        note(std::string("load ") + name);
        return true;
    }
};

struct playtest : recordedclienttest<playengine>
{
    // Puts the shared client into one known state: alive, health 100, client number 1, mode 0, no
    // remote players. Tests with rows call it again between rows. It clears neither the recorded
    // calls nor the printed lines, and it does not touch respawnrefusedtime or deathcopy, so tests
    // that depend on those set or empty them themselves.
    void reset() override
    {
        fpsclient &c = client();
        dropremoteplayers(c);
        c.weapons.resetweapons();
        c.com.outqueue.shrink(0);
        c.com.isremote = c.com.isspectator = false;
        fpsplayer &me = *c.localplayer;
        // Runs before the assignments below so that their values are the ones that last.
        resetforspawn(me);
        me.clientnumber = 1;
        me.lifestate = lifealive;
        me.lifenumber = 0;
        me.health = 100;
        copyfixed(me.playername, "A");
        me.teamname[0] = 0;
        c.playmode = c.pendingmode = 0;
        c.inintermission = false;
        c.followedclient = -1;
        c.followstep = 0;
        // Far enough from 0 that a test can subtract several seconds and still get a positive
        // time. It also puts a lasthittime of 0 well outside the hit crosshair's time.
        c.clienttime = 100000;
        c.lasthittime = 0;
        // -1 matches no life number, so the first respawn or kill request of life 0 still goes
        // out.
        c.spawnrequestlife = c.selfkilllife = -1;
        // Tests put player pointers into these lists, so they are emptied along with the remote
        // players dropped above.
        c.assassin.targets.shrink(0);
        c.assassin.hunters.shrink(0);
        c.render.teamskins.value = 0;
        c.render.playermodel.value = 0;
        c.firststart = false;
        ineditmode = false;
    }
    // Gives a living player with full health in slot n. State is written straight into the player
    // because no server message arrives to spawn it. Without a team name the player belongs to no
    // team.
    fpsplayer *remote(int n, const char *name, const char *team = "")
    {
        fpsplayer *d = client().getremoteplayer(n);
        copyfixed(d->playername, name);
        copyfixed(d->teamname, team);
        d->lifestate = lifealive;
        d->health = 100;
        return d;
    }
    // Shows the outgoing bytes as hex and leaves them queued. A second read therefore gives the
    // same text unless something was added, which is how the tests notice a repeated request.
    static std::string queued()
    {
        const dynarray<unsigned char> &q = client().com.outqueue;
        return testpeer::hex(std::string((const char *)q.data, q.length));
    }
};
}

TEST_F(playtest, mapstartannouncesthemoderunsmapstartandbestscore)
{
    fpsclient &c = client();
    run("alias mapstart [echo started]");
    c.mapstarted("metl4");
    // takelines joins the printed lines with "|", so this checks their order too: the mode comes
    // first and the alias runs after it.
    EXPECT_STREQ(takelines(), "\f2game mode is ffa/default|\f1started");
    EXPECT_EQ(rec.count("spawn -1 0"), 1);
    EXPECT_STREQ(c.currentmap(), "metl4");

    // a single-player map spawns here, with the best score to beat
    c.playmode = -2;
    // The best score is looked up in an alias whose name ends in the map's name, so it has to
    // exist before the map starts.
    run("alias bestscore_metl4 123");
    c.mapstarted("metl4");
    EXPECT_STREQ(takelines(), "\f2game mode is SP|\f2try to beat your best score so far: 123|\f1started");
    EXPECT_EQ(c.localplayer->lifestate, lifealive);
    // Aliases outlive reset(), so the hook is emptied here to keep "started" out of later tests.
    run("mapstart = []");
}

TEST_F(playtest, armourtakesitsshareofalocalhit)
{
    // The rows fit a share of (kind + 1) * 25 percent, rounded down and limited to the armour
    // left. 7 damage on kind 0 gives 1.75, so 1 is absorbed; 40 on kind 2 asks for 30, but with no
    // armour left nothing is absorbed.
    struct { int damage, kind, armour, absorbed; } rows[] = {
        { 40, 1, 30, 20 }, { 40, 2, 30, 30 }, { 40, 0, 100, 10 }, { 7, 0, 100, 1 }, { 40, 2, 0, 0 },
    };
    for(auto &r : rows) EXPECT_EQ(armourabsorbs(r.damage, r.kind, r.armour), r.absorbed) << r.damage << " " << r.kind;

    fpsclient &c = client();
    c.playmode = -2;
    fpsplayer &me = *c.localplayer;
    fpsplayer *b = remote(0, "B");
    me.armour = 30;
    me.armourkind = 1;
    // Kind 1 absorbs half: 20 of the 40 come off the armour, 30 to 10, and 20 off the health, 100
    // to 80. The blend and the compass are still given the full 40.
    c.applydamage(40, &me, b, true);
    EXPECT_EQ(me.armour, 10);
    EXPECT_EQ(me.health, 80);
    EXPECT_EQ(rec.count("blend 40"), 1);
    EXPECT_EQ(rec.count("compass 40"), 1);
    EXPECT_EQ(rec.count("sound 22"), 1);
    EXPECT_NE(me.roll, 0);
    // announced damage changes no numbers; a dead target takes nothing
    c.applydamage(40, &me, b, false);
    EXPECT_EQ(me.health, 80);
    me.lifestate = lifedead;
    // Drops the notes of the earlier hits, so the empty check below sees only what the dead target
    // causes.
    rec.calls.clear();
    c.applydamage(40, &me, b, true);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(playtest, everykillline)
{
    fpsclient &c = client();
    // One row is one call of announcekill. victim and killer index the array who below, and roles
    // is a set of bits that decides which assassin lists the two are put into first.
    struct row
    {
        int mode;
        int victim, killer; // 1 the local player, 0 B, 2 C, 3 a barrel, 4 a monster
        const char *vteam, *kteam;
        int roles;          // assassin: 1 killer hunts, 2 killer is a target; 4 victim target, 8 victim hunts
        const char *line;
    } rows[] = {
        { 0, 0, 4, "", "", 0, "\f2B got killed by M!" },
        { 0, 0, 0, "", "", 0, "\f2B suicided" },
        { 0, 1, 1, "", "", 0, "\f2you suicided!" },
        { 0, 0, 3, "", "", 0, "\f2B suicided" },
        { 3, 1, 0, "good", "good", 0, "\f2you got fragged by a teammate (B)" },
        { 3, 0, 2, "good", "good", 0, "\f2C fragged a teammate (B)" },
        { 15, 1, 0, "", "", 1, "\f2you got fragged by B (assassin)" },
        { 15, 1, 0, "", "", 2, "\f2you got fragged by B (target)" },
        { 15, 1, 0, "", "", 0, "\f2you got fragged by B (friend)" },
        { 15, 0, 1, "", "", 4, "\f2you fragged B (target +1)" },
        { 15, 0, 1, "", "", 8, "\f2you fragged B (assassin +0)" },
        { 15, 0, 1, "", "", 0, "\f2you fragged B (friend -1)" },
        { 15, 0, 2, "", "", 0, "\f2C fragged B" },
        { 0, 1, 0, "", "", 0, "\f2you got fragged by B" },
        { 0, 0, 1, "", "", 0, "\f2you fragged B" },
        { 0, 0, 2, "", "", 0, "\f2C fragged B" },
    };
    for(const row &r : rows)
    {
        // The previous row left its victim dead and may have filled the assassin lists, so each
        // row begins from a fresh client.
        reset();
        c.playmode = r.mode;
        fpsplayer *b = remote(0, "B"), *cc = remote(2, "C"), *monster = new fpsplayer;
        copyfixed(monster->playername, "M");
        // The kind makes this killer an AI, which gives the "got killed by" wording instead of
        // "fragged".
        monster->kind = dynai;
        movable barrel;
        barrel.kind = dyninanimate;
        dynent *who[5] = { b, c.localplayer, cc, &barrel, monster };
        fpsplayer *victim = static_cast<fpsplayer *>(who[r.victim]);
        // The barrel is a movable and not an fpsplayer, so it must not be cast. killer stays null
        // for it, and announcekill gets the barrel through who instead.
        fpsplayer *killer = r.killer == 3 ? nullptr : static_cast<fpsplayer *>(who[r.killer]);
        copyfixed(victim->teamname, r.vteam);
        if(killer) copyfixed(killer->teamname, r.kteam);
        // The lists are seen from the local player: hunters are after it, targets are what it is
        // after. With roles 4, B is a target, so the local player's kill reads "target +1" and B
        // must be off the list afterwards.
        if(r.roles & 1) c.assassin.hunters.append(killer);
        if(r.roles & 2) c.assassin.targets.append(killer);
        if(r.roles & 4) c.assassin.targets.append(victim);
        if(r.roles & 8) c.assassin.hunters.append(victim);
        // Throws away lines printed so far, so the next take holds the kill line alone.
        takelines();
        c.announcekill(victim, who[r.killer]);
        EXPECT_STREQ(takelines(), r.line) << r.line;
        EXPECT_EQ(victim->lifestate, lifedead);
        if(r.roles & 1) { EXPECT_FALSE(c.assassin.ishunter(killer)); }
        if(r.roles & 4) { EXPECT_FALSE(c.assassin.istarget(victim)); }
        // The monster is not among the remote players, so the test frees it. The one row that uses
        // it has no roles, so no assassin list holds its pointer.
        delete monster;
    }
    // a kill line of the viewed player's is of its own category
    reset();
    fpsplayer *b = remote(0, "B"), *cc = remote(2, "C");
    c.announcekill(b, c.localplayer);
    // The mask keeps just the two kill categories, since other bits are not under test.
    EXPECT_EQ(categories & (lineviewedkill | lineotherkill), lineviewedkill);
    takelines();
    // The first kill left B dead, so B is revived to be killed a second time.
    b->lifestate = lifealive;
    c.announcekill(b, cc);
    EXPECT_EQ(categories & (lineviewedkill | lineotherkill), lineotherkill);
}

TEST_F(playtest, deathleavesgibsbyoverkillandacopyofthelocalplayer)
{
    // The counts fit overkill / 25 + 1 with overkill limited to 1000: 130 gives 5 + 1 = 6, 24
    // gives 0 + 1 = 1, and both 1100 and two billion stop at 41.
    struct { int overkill, gibs; } rows[] = { { 130, 6 }, { 1100, 41 }, { 24, 1 }, { 2000000000, 41 } };
    for(auto &r : rows) EXPECT_EQ(gibcount(r.overkill), r.gibs);
    fpsclient &c = client();
    fpsplayer *b = remote(0, "B");
    b->health = -130;
    c.showdeath(b, false);
    EXPECT_EQ(b->overkill, 130);
    EXPECT_EQ(c.weapons.bouncers.length, 6);
    // Removes the six gibs of the first death, so the count of 0 below belongs to the second call.
    c.weapons.resetweapons();
    b->health = -1100;
    c.showdeath(b, true); // only shown again: no overkill, no gibs
    EXPECT_EQ(b->overkill, 0);
    EXPECT_EQ(c.weapons.bouncers.length, 0);

    fpsplayer &me = *c.localplayer;
    me.ammo[gunshotgun] = 30;
    me.pitch = 20;
    int deaths = me.deathcount;
    c.showdeath(&me, false);
    EXPECT_TRUE(c.scores.shown);
    // The copy keeps the ammo held at death. The single-player respawn test below shows what it is
    // used for.
    EXPECT_EQ(c.deathcopy.ammo[gunshotgun], 30);
    EXPECT_EQ(me.deathcount, deaths + 1);
    EXPECT_EQ(me.pitch, 0);
}

TEST_F(playtest, respawnwaitsandthesingleplayerammocut)
{
    fpsclient &c = client();
    fpsplayer &me = *c.localplayer;
    // Modes 12, 13 and 17 make a dead player wait and modes 14 and 0 do not. The limit itself
    // counts as waited: in mode 12, 9500 ms is refused and 10000 ms passes.
    struct { int mode, deadfor; bool respawns; } rows[] = {
        { 12, 9500, false }, { 12, 10000, true }, { 14, 0, true }, { 13, 4999, false }, { 17, 5000, true }, { 0, 0, true },
    };
    for(auto &r : rows)
    {
        reset();
        c.playmode = r.mode;
        me.lifestate = lifedead;
        me.deathtime = c.clienttime - r.deadfor;
        // Set to 0 so that finding clienttime in it afterwards proves a refusal in this very row.
        c.respawnrefusedtime = 0;
        c.respawnifallowed();
        EXPECT_EQ(queued() == "01 80 0D", r.respawns) << r.mode << " " << r.deadfor;
        EXPECT_EQ(c.respawnrefusedtime == c.clienttime, !r.respawns);
    }
    // one request a life
    c.respawnifallowed();
    EXPECT_EQ(queued(), "01 80 0D");

    reset();
    c.playmode = 8;
    me.lifestate = lifedead;
    EXPECT_FALSE(c.jumpallowed());
    EXPECT_STREQ(takelines(), "\f2waiting for new round to start...");

    reset();
    c.playmode = -2;
    // The respawn takes its ammo from this copy with a limit per gun: 30 shotgun shells become 10
    // and 7 rockets become 5, while 4 grenades are few enough to stay.
    c.deathcopy.ammo[gunshotgun] = 30;
    c.deathcopy.ammo[gunrocket] = 7;
    c.deathcopy.ammo[gungrenade] = 4;
    me.lifestate = lifedead;
    me.deathtime = 0;
    // Pressing attack while dead asks for a respawn. In this mode the player is alive again at
    // once, without waiting for a server.
    c.setattacking(true);
    EXPECT_EQ(me.lifestate, lifealive);
    EXPECT_EQ(me.ammo[gunshotgun], 10);
    EXPECT_EQ(me.ammo[gunrocket], 5);
    EXPECT_EQ(me.ammo[gungrenade], 4);
    EXPECT_EQ(me.ammo[gunpistol], 80);
    EXPECT_STREQ(takelines(), "\f2You wasted another life! The monsters stole your armour and some ammo...");

    // a restart of the level in DMSP
    reset();
    c.playmode = -1;
    copyfixed(c.currentmapname, "metl4");
    me.lifestate = lifedead;
    c.respawnifallowed();
    // reset() left pendingmode at 0, so -1 can only come from the respawn.
    EXPECT_EQ(c.pendingmode, -1);
}

TEST_F(playtest, killonceatauntandthegates)
{
    fpsclient &c = client();
    run("kill");
    // The second kill in the same life must add nothing to the queue.
    run("kill");
    EXPECT_EQ(queued(), "01 80 08");
    reset();
    c.playmode = -2;
    // In single player the command kills the local player right away and prints the line.
    run("kill");
    EXPECT_STREQ(takelines(), "\f2you suicided!");
    EXPECT_EQ(c.localplayer->lifestate, lifedead);

    fpsplayer *b = remote(0, "B");
    EXPECT_TRUE(c.moveallowed(b));
    // A taunt holds its player still for 1000 ms: at 999 moving is refused, at exactly 1000 it is
    // allowed again.
    b->lasttaunttime = c.clienttime - 999;
    EXPECT_FALSE(c.moveallowed(b));
    b->lasttaunttime = c.clienttime - 1000;
    EXPECT_TRUE(c.moveallowed(b));
    c.inintermission = true;
    EXPECT_FALSE(c.jumpallowed());
}

TEST_F(playtest, followingplayers)
{
    fpsclient &c = client();
    fpsplayer &me = *c.localplayer;
    remote(0, "B");
    // The local player is still alive here, and only a spectator may follow, so the command
    // changes and prints nothing.
    run("follow B");
    EXPECT_EQ(c.followedclient, -1);
    EXPECT_STREQ(takelines(), "");

    me.lifestate = lifespectator;
    remote(2, "C");
    remote(3, "D");
    // slots 0, 2 and 3 filled (1 is the local player's and empty)
    struct { int dir; int expect[3]; } rows[] = { { 1, { 2, 3, 0 } }, { -1, { 2, 0, 3 } } };
    for(auto &r : rows)
    {
        // Back to following nobody, so both directions begin from the same state.
        c.stopfollowing();
        for(int k = 0; k < 3; k++)
        {
            c.stepfollow(r.dir);
            EXPECT_EQ(c.followedclient, r.expect[k]) << r.dir << " " << k;
        }
    }
    c.stopfollowing();
    takelines();
    run("nextfollow 1");
    EXPECT_STREQ(takelines(), "follow on");
    // the followed player leaves: the next in that direction
    c.removeremoteplayer(2, false);
    EXPECT_EQ(c.followedclient, 3);
    run("follow B");
    EXPECT_EQ(c.followedclient, 0);
    // B was chosen by name, which leaves no direction to step in. Following ends although slot 3
    // is still filled.
    c.removeremoteplayer(0, false);
    EXPECT_EQ(c.followedclient, -1);
    EXPECT_STREQ(takelines(), "follow on|follow off");
    // 1 is the local player's own number, and following oneself means following nobody.
    run("follow 1");
    EXPECT_STREQ(takelines(), "follow off");

    // the camera takes the followed player's view; a dead one's pitch is level
    fpsplayer *d = c.remoteplayers[3];
    run("follow D");
    d->pos = vec3(10, 20, 30);
    d->yaw = 45;
    d->pitch = 10;
    // The view is copied into the local player itself, which is why the checks read me and not a
    // separate camera.
    c.updatecamera();
    EXPECT_EQ(me.pos, vec3(10, 20, 30));
    EXPECT_EQ(me.pitch, 10);
    EXPECT_FALSE(c.cameradetached());
    d->lifestate = lifedead;
    c.updatecamera();
    EXPECT_EQ(me.pitch, 0);
    EXPECT_TRUE(c.cameradetached());
}

TEST_F(playtest, hudpartsbystate)
{
    fpsclient &c = client();
    fpsplayer &me = *c.localplayer;
    me.armour = 50;
    // Armour and ammo appear only for a living player. A dead one still gets a shown player, but
    // with health 0.
    struct { int state; bool label, shown, armour, ammo; int health; } rows[] = {
        { lifealive, false, true, true, true, 100 },
        { lifedead, false, true, false, false, 0 },
        { lifeediting, false, false, false, false, 0 },
        { lifespectator, true, false, false, false, 0 },
    };
    for(auto &r : rows)
    {
        me.lifestate = r.state;
        hudplan p;
        c.planhud(p);
        EXPECT_EQ(p.spectatorlabel, r.label) << r.state;
        EXPECT_EQ(p.shown != nullptr, r.shown) << r.state;
        EXPECT_EQ(p.armour, r.armour) << r.state;
        EXPECT_EQ(p.ammo, r.ammo) << r.state;
        EXPECT_EQ(p.healthvalue, r.health) << r.state;
    }
    // a spectator sees the numbers of the player it follows
    remote(0, "B")->health = 55;
    c.followedclient = 0;
    hudplan p;
    c.planhud(p);
    ASSERT_NE(p.shown, nullptr);
    EXPECT_EQ(p.healthvalue, 55);
}

TEST_F(playtest, crosshairslotsandcolours)
{
    fpsclient &c = client();
    fpsplayer &me = *c.localplayer;
    // sincehit is the time in ms since the last hit, with -1 for none. The hit slot 2 lasts while
    // it is below 425. Health up to 25 is red and up to 50 orange, except in mode 4, and a gun
    // still waiting halves the colour: red 1 becomes 0.5.
    struct row
    {
        int mode, health, sincehit, gunwait;
        int slot;
        float r, g, b;
    } rows[] = {
        { 0, 100, -1, 0, 0, 1, 1, 1 },
        { 0, 100, 424, 0, 2, 1, 1, 1 },
        { 0, 100, 425, 0, 0, 1, 1, 1 },
        { 0, 25, -1, 0, 0, 1, 0, 0 },
        { 0, 26, -1, 0, 0, 1, 0.5f, 0 },
        { 0, 50, -1, 0, 0, 1, 0.5f, 0 },
        { 0, 51, -1, 0, 0, 1, 1, 1 },
        { 4, 1, -1, 0, 0, 1, 1, 1 },
        { 0, 25, -1, 100, 0, 0.5f, 0, 0 },
        { 0, 100, -1, 100, 0, 0.5f, 0.5f, 0.5f },
    };
    for(const row &r : rows)
    {
        c.playmode = r.mode;
        me.health = r.health;
        me.gunwaittime = r.gunwait;
        c.lasthittime = r.sincehit < 0 ? 0 : c.clienttime - r.sincehit;
        // Starts from white in each row, so a colour from the row before cannot leak in.
        float cr = 1, cg = 1, cb = 1;
        EXPECT_EQ(c.pickcrosshair(cr, cg, cb), r.slot) << r.health << " " << r.sincehit;
        EXPECT_FLOAT_EQ(cr, r.r);
        EXPECT_FLOAT_EQ(cg, r.g);
        EXPECT_FLOAT_EQ(cb, r.b);
    }
    me.gunwaittime = 0;
    me.health = 100;
    float cr = 1, cg = 1, cb = 1;
    // The setting is the length of the hit mark in ms. 0 turns it off, even 1 ms after a hit.
    c.hitcrosshair.value = 0;
    c.lasthittime = c.clienttime - 1;
    EXPECT_EQ(c.pickcrosshair(cr, cg, cb), 0);
    // Restored because reset() does not set it. The hit is still recent, so the -1 results below
    // come from the life state alone.
    c.hitcrosshair.value = 425;
    me.lifestate = lifedead;
    EXPECT_EQ(c.pickcrosshair(cr, cg, cb), -1);
    me.lifestate = lifespectator;
    EXPECT_EQ(c.pickcrosshair(cr, cg, cb), -1);

    // a team mate under the crosshair gives the blue team slot
    reset();
    c.playmode = 3;
    copyfixed(me.teamname, "good");
    me.pos = vec3(0, 0, 0);
    fpsplayer *b = remote(0, "B", "good");
    b->pos = vec3(30, 0, 0);
    // Along the x axis B stands at 30, between the viewer at 0 and the aim point at 100, so the
    // line of aim passes through B.
    c.aimpoint = vec3(100, 0, 0);
    cr = cg = cb = 1;
    EXPECT_EQ(c.pickcrosshair(cr, cg, cb), 1);
    EXPECT_EQ(cr, 0);
    EXPECT_EQ(cg, 0);
    EXPECT_EQ(cb, 1);
    EXPECT_STREQ(c.crosshairfile(1), "data/teammate.png");
    EXPECT_STREQ(c.crosshairfile(2), "data/hit.png");
    EXPECT_STREQ(c.crosshairfile(0), "data/crosshair.png");
}

TEST_F(playtest, firstpersongunnames)
{
    fpsclient &c = client();
    fpsplayer &me = *c.localplayer;
    fpsplayer *b = remote(0, "B", "evil");
    // Modes 3 and 15 colour the gun by themselves, other rows only with team skins on; the local
    // player's is blue and B's red. Mode 2 stays plain although B has a team name. Guns -1 and 7
    // lie outside the known ones and give no name.
    struct { int mode, skins, gun; bool local; const char *name; } rows[] = {
        { 0, 0, gunpistol, true, "hudguns/pistol" },
        { 0, 1, gunpistol, true, "hudguns/pistol/blue" },
        { 0, 1, gunrocket, false, "hudguns/rocket/red" },
        { 15, 0, gunshotgun, true, "hudguns/shotg/blue" },
        { 3, 0, gunfist, false, "hudguns/fist/red" },
        { 2, 0, gunrifle, false, "hudguns/rifle" },
        { 0, 0, -1, true, nullptr },
        { 0, 0, 7, true, nullptr },
    };
    for(auto &r : rows)
    {
        c.playmode = r.mode;
        c.render.teamskins.value = r.skins;
        fpsplayer &d = r.local ? me : *b;
        d.selectedgun = r.gun;
        fixedstring name = "";
        bool has = c.hudgunname(d, name);
        EXPECT_EQ(has, r.name != nullptr) << r.gun;
        if(r.name) { EXPECT_STREQ(name, r.name); }
    }
    me.selectedgun = gunpistol;
}

TEST_F(playtest, playerdrawingchoices)
{
    fpsclient &c = client();
    fpsrender &rd = c.render;
    fpsplayer *b = remote(0, "B");
    b->selectedgun = gunrocket;
    b->armour = 50;
    b->armourkind = 1;
    b->quadtimeleft = 1000;
    // The first model has its own quad and armour attachments and the second uses the shared ones.
    // The ogro carries its own weapon model, shows neither quad nor shield, and keeps a delay of
    // 300 with either gun, where the others follow the gun: 850 for the rocket, 50 for none.
    struct { int row, gun, colour; const char *model, *weapon, *quad, *shield; int delay; } rows[] = {
        { 0, gunrocket, 0, "mrfixit", "vwep/rocket", "mrfixit/horns", "mrfixit/armor/green", 850 },
        { 1, gunrocket, 1, "ironsnout/blue", "vwep/rocket", "quadspheres", "shield/green", 850 },
        { 2, gunrocket, 2, "monster/ogro/red", "monster/ogro/vwep", nullptr, nullptr, 300 },
        { 2, gunfist, 0, "monster/ogro", nullptr, nullptr, nullptr, 300 },
        { 0, -1, 0, "mrfixit", nullptr, "mrfixit/horns", "mrfixit/armor/green", 50 },
    };
    for(auto &r : rows)
    {
        b->selectedgun = r.gun;
        playerdraw p;
        rd.planplayer(*b, playermodels[r.row], r.colour, p);
        EXPECT_STREQ(p.model, r.model);
        EXPECT_EQ(p.attackdelay, r.delay) << r.row << " " << r.gun;
        // Gives null for a tag that was not attached, so a row can expect an attachment to be
        // absent.
        auto find = [&](const char *tag) -> const char * {
            for(int i = 0; i < p.attachmentcount; i++) if(!strcmp(p.attachments[i].tag, tag)) return p.attachments[i].name;
            return nullptr;
        };
        // Two nulls count as equal, and strcmp runs only when both names exist.
        auto same = [](const char *a, const char *e) { return a == e || (a && e && !strcmp(a, e)); };
        EXPECT_TRUE(same(find("tag_weapon"), r.weapon)) << r.row << " " << r.gun;
        EXPECT_TRUE(same(find("tag_powerup"), r.quad)) << r.row;
        EXPECT_TRUE(same(find("tag_shield"), r.shield)) << r.row;
        // The entry after the last attachment must have a null name, which marks the end of the
        // list.
        EXPECT_EQ(p.attachments[p.attachmentcount].name, nullptr);
    }

    // colours by mode, the torn and the drawn, the name text with the health limit
    copyfixed(c.localplayer->teamname, "good");
    copyfixed(b->teamname, "good");
    EXPECT_EQ(rd.remotecolour(b, 3), colourblue);
    copyfixed(b->teamname, "evil");
    EXPECT_EQ(rd.remotecolour(b, 3), colourred);
    EXPECT_EQ(rd.remotecolour(b, 0), colourplain);
    rd.teamskins.value = 1;
    // Team skins colour players even in mode 0, where the same player was plain a line earlier.
    EXPECT_EQ(rd.remotecolour(b, 0), colourred);
    b->lifestate = lifedead;
    b->overkill = 50;
    EXPECT_TRUE(fpsrender::torn(*b));
    b->overkill = 49;
    EXPECT_FALSE(fpsrender::torn(*b));
    // The text shows the limit's excess over 100: 150 gives +50.
    b->healthlimit = 150;
    rd.makeoverheadtext(*b);
    EXPECT_STREQ(b->overheadtext, "B +50");
    // A second player called B makes the name ambiguous, so the text now carries the client number
    // as well.
    remote(2, "B");
    rd.makeoverheadtext(*b);
    EXPECT_STREQ(b->overheadtext, "@B \fs\f5(0)\fr +50");
}

TEST_F(playtest, intermissionwinners)
{
    fpsclient &c = client();
    fpsrender &rd = c.render;
    fpsplayer *b = remote(0, "B"), *cc = remote(2, "C");
    c.localplayer->fragcount = 3;
    b->fragcount = 5;
    cc->fragcount = 5;
    // Two players share the top score of 5, and both must be kept as winners. The list has to be
    // filled before planplayer is asked, since the attack value of a player in intermission
    // depends on being in it.
    rd.findwinners(0);
    ASSERT_EQ(rd.bestplayers.length, 2);
    c.inintermission = true;
    playerdraw p;
    rd.planplayer(*b, playermodels[0], 0, p);
    EXPECT_EQ(p.attack, 0x110);
    rd.planplayer(*c.localplayer, playermodels[0], 0, p);
    EXPECT_EQ(p.attack, 0x111);
}

TEST_F(playtest, modelsloadedwithamap)
{
    // Builds the whole list anew for a mode and a row of the player models, then searches it by
    // name.
    auto has = [](int mode, int row, const char *name) {
        dynarray<modelname> names;
        preloadmodelnames(mode, row, names);
        for(const modelname &m : names) if(!strcmp(m.name, name)) return true;
        return false;
    };
    const char *always[] = { "hudguns/fist", "hudguns/pistol/blue", "vwep/gl", "gibc", "gibh", "projectiles/grenade",
                             "projectiles/rocket", "debris/debris04", "barreldebris/debris01", "mrfixit/armor/yellow",
                             "ammo/shells", "quad", "teleporter", "carrot", "checkpoint", "planet" };
    for(const char *n : always) EXPECT_TRUE(has(0, 0, n)) << n;
    // Only the chosen row's player model is loaded, so the ogro's weapon is in the list and
    // mrfixit is not.
    EXPECT_TRUE(has(0, 2, "monster/ogro/vwep"));
    EXPECT_FALSE(has(0, 2, "mrfixit"));
    EXPECT_TRUE(has(12, 0, "base/neutral"));
    EXPECT_TRUE(has(17, 0, "flags/blue"));
    EXPECT_TRUE(has(-2, 0, "monster/spider"));
    EXPECT_FALSE(has(0, 0, "monster/spider"));
}
