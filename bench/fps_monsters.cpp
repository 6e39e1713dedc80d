// The single-player monsters' frame: DMSP at skill 10 on the monsters' map
// with all 100 invaders alive, each frame's thinking and movement of the
// monster set (no drawing), against as many bodies of the same size at the
// same places that physics alone moves forward and turns, measured in the
// same run in alternating rounds. The health of the player and of the
// monsters is topped up between frames so that all stay alive.
//   bench_fps_monsters [MAP.ogz] [-r rounds]   (bench/run_fps_monsters_bench.sh)
#include <stdio.h>
#include <stdlib.h>
#include "bench/benchclock.h"
#include "bench/benchmaps.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/driver/driver.h"
#include "engine/shell/gamemodule.h"
#include "fpsgame/client/fpsclient.h"

namespace
{
    enum { monstercount = 100, framems = 16, framesperround = 300 };

    // the engine without its sound, effects and connection: what a frame without drawing leaves
    struct silentengine : fps::engineservices
    {
        void adddamageblend(int) override {}
        void adddamagecompass(int, const vec3 &) override {}
        void emitsplash(int, int, int, const vec3 &) override {}
        void emitsplashtimed(int, int, int, const vec3 &, int) override {}
        void emittrail(int, int, const vec3 &, const vec3 &) override {}
        void emitflare(const vec3 &, const vec3 &, int, int, dynent *) override {}
        void emitfireball(const vec3 &, float, int, int) override {}
        void emittext(const vec3 &, const char *, int, int) override {}
        void spawndecal(int, const vec3 &, const vec3 &, float, const uint8_t *, int) override {}
        void spawndynlight(const vec3 &, float, const vec3 &, int, int, int, float, const vec3 &) override {}
        void startsound(int, const vec3 *) override {}
        void sendtoserver(int, const unsigned char *, int, bool) override {}
        void serviceclient() override {}
        void sendclientupdate(dynent *, int) override {}
        void dropownerparticles(dynent *) override {}
    };

    void nextframe(fps::fpsclient &cl)
    {
        gameclock += framems;
        framestep = framems;
        cl.clienttime = gameclock;
        beginphysicsframe();
    }

    // what the rest of a game frame does between the measured parts
    void settle(fps::fpsclient &cl)
    {
        cl.weapons.updateprojectiles(framems);
        cl.weapons.updatebouncers(framems);
        cl.localplayer->health = 100000;
        cl.localplayer->lifestate = lifealive;
        // nobody dies: the monsters' own shots would thin the crowd
        for(fps::monsterentity *m : cl.monsters.monsters) m->health = 100000;
    }

    // the ms of one frame of the monster set, over a round
    double monsterround(fps::fpsclient &cl)
    {
        double total = 0;
        for(int f = 0; f < framesperround; f++)
        {
            nextframe(cl);
            double t = nowms();
            cl.monsters.monsterframe(framems);
            total += nowms() - t;
            settle(cl);
        }
        return total / framesperround;
    }

    // The same number of bodies where the monsters stand, sized as they are,
    // walking forward and turning now and then; while they move they take the
    // monsters' place in the client's list, so they collide with each other.
    double physicsround(fps::fpsclient &cl, dynarray<fps::fpsplayer *> &bodies)
    {
        dynarray<fps::monsterentity *> kept;
        dynarray<fps::monsterentity *> &list = cl.monsters.monsters;
        for(int i = 0; i < list.length; i++)
        {
            fps::fpsplayer &b = *bodies[i];
            static_cast<dynent &>(b) = *list[i];
            b.kind = dynai;
            b.lifestate = lifealive;
            b.fwdmove = 1;
            b.inmotion = true;
            kept.append(list[i]);
        }
        list.shrink(0);
        for(fps::fpsplayer *b : bodies) cl.remoteplayers.append(b);
        invalidatedynentcache();
        double total = 0;
        for(int f = 0; f < framesperround; f++)
        {
            nextframe(cl);
            double t = nowms();
            for(int i = 0; i < bodies.length; i++)
            {
                dynent *d = bodies[i];
                if((f + i) % 30 == 0)
                {
                    d->aimyaw = d->yaw + 90;
                    d->turnrate = 180;
                }
                cl.movebody(d, 1, true);
            }
            total += nowms() - t;
        }
        cl.remoteplayers.shrink(0);
        for(fps::monsterentity *m : kept) list.append(m);
        invalidatedynentcache();
        return total / framesperround;
    }
}

int main(int argc, char **argv)
{
    benchmaps b;
    const char *args[10] = { argv[0] };
    int n = 1;
    if(argc < 2 || argv[1][0] == '-') args[n++] = "packages/base/spmonsters.ogz";
    for(int i = 1; i < argc && n < 10; i++) args[n++] = argv[i];
    if(!b.readargs(n, (char **)args, "bench_fps_monsters [MAP.ogz] [-r rounds]")) return 2;
    if(!b.open()) return 1;

    startgamemodule("fps");
    fps::fpsclient &cl = *static_cast<fps::fpsclient *>(gameclient);
    silentengine engine;
    cl.engine = &engine;
    cl.firststart = false;
    cl.monsters.skill.value = 10;
    cl.playmode = -1;
    gameclock = 1000;
    if(!b.load(0))
    {
        fprintf(b.out, "%s: does not load\n", b.paths[0]);
        return 1;
    }
    cameraent = playerent = cl.localplayer;
    // the invasion: 10 s, then one a second until all 100 are in
    int alive = 0;
    for(int f = 0; f < 200000 && alive < monstercount; f++)
    {
        nextframe(cl);
        cl.monsters.monsterframe(framems);
        settle(cl);
        alive = 0;
        for(fps::monsterentity *m : cl.monsters.monsters) alive += m->lifestate == lifealive;
    }
    fprintf(b.out, "%s, DMSP at skill 10: %d monsters alive after %d s of game time\n", b.paths[0], alive,
            (gameclock - 1000) / 1000);

    dynarray<fps::fpsplayer *> bodies;
    for(int i = 0; i < cl.monsters.monsters.length; i++) bodies.append(new fps::fpsplayer);
    double monster[50], physics[50];
    for(int r = 0; r < b.rounds; r++)
    {
        monster[r] = monsterround(cl);
        physics[r] = physicsround(cl, bodies);
    }
    double m = median(monster, b.rounds), p = median(physics, b.rounds);
    int states[7] = {};
    for(fps::monsterentity *e : cl.monsters.monsters) if(e->lifestate == lifealive) states[e->monsterstate]++;
    fprintf(b.out, "rounds: %d of %d frames of %d ms (medians)\n", b.rounds, framesperround, framems);
    fprintf(b.out, "  monster set, thinking and moving     %8.3f ms a frame  (%.2f us a monster)\n", m,
            m * 1000 / monstercount);
    fprintf(b.out, "  physics-only bodies (reference)      %8.3f ms a frame  (%.2f us a body)\n", p,
            p * 1000 / monstercount);
    fprintf(b.out, "  ratio %.2f (goal at most 1.5)\n", m / p);
    fprintf(b.out, "  states at the end: search %d, hunt %d, attacking %d, pain %d, aiming %d\n", states[fps::mssearch],
            states[fps::mshunt], states[fps::msattacking], states[fps::mspain], states[fps::msaiming]);
    for(fps::fpsplayer *d : bodies) delete d;
    b.close();
    return 0;
}
