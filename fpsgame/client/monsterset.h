// The single-player monsters: the sleeping ones a map places, the invasion
// of the deathmatch-against-monsters modes, each monster's thinking, pain and
// death, and the end of a level. Monsters are player records driven here, so
// guns, physics and drawing treat them as players of their own kind.
#pragma once
#include "fpsgame/client/scriptidents.h"
#include "fpsgame/client/fpsplayer.h"

namespace fps
{
    struct fpsclient;
    struct monsterset;

    struct monstertype
    {
        const char *name, *model, *vwep; // vwep null: nothing held
        short gun, speed, health, spawnweight, aimdelay, decisiondelay, paindelay, loyalty, bodyscale, weight;
        short painsound, deathsound;
    };
    enum { monstertypecount = 9 };
    extern const monstertype monstertypes[monstertypecount];

    // the states of a monster
    enum { msnone = 0, mssearch, mshunt, msattacking, mspain, mssleeping, msaiming };

    struct monsterentity : fpsplayer
    {
        fpsclient &owner;
        const monstertype *types = monstertypes;
        monsterset &set;
        int monsterstate = msnone;
        int mtype = 0;
        dynent *enemy = nullptr;
        float targetyaw = 0;
        int trigger = 0;        // game time at which the state may change
        vec3 attacktarget;
        int anger = 0;          // hits taken from other monsters

        monsterentity(fpsclient &owner, monsterset &set) : owner(owner), set(set) { kind = dynai; }
        const monstertype &type() const { return types[mtype]; }
    };

    struct monsterset
    {
        fpsclient &cl;
        dynarray<int> teleports;
        intsetting killsendsp{ "killsendsp", 0, 1, 1, 0 };
        const monstertype *types = monstertypes;
        dynarray<monsterentity *> monsters;
        int nextspawntime = 0, spawnsleft = 0, killed = 0, total = 0, remaining = 0;
        bool monsterhurt = false;
        vec3 hurtposition;
        intsetting skill{ "skill", 1, 3, 10, 0 };
        commandobject endspcmd{ "endsp", endsp, "", this };

        explicit monsterset(fpsclient &cl) : cl(cl) {}
        ~monsterset() { clear(); }
        monsterset(const monsterset &) = delete;
        monsterset &operator=(const monsterset &) = delete;

        static void endsp(monsterset *ms) { ms->endlevel(false); }

        // the monsters of a map for its mode, at a map start and on entering edit mode
        void resetmonsters(int mode);
        monsterentity *newmonster(int type, int yaw, int state, int triggerdelay, bool moving);
        // a state change that may change again after n x 1.3 ms, less for a higher skill, plus up to r
        void transition(monsterentity &m, int state, bool moving, int n, int r);
        void monsterframe(int time);
        void monsterthink(monsterentity &m, int time);
        // a monster hurt by a shot, a blast or the world
        void monsterpain(fpsplayer &m, int damage, dynent *at);
        // all killed: the map is cleared; otherwise the exit was reached
        void endlevel(bool allkilled);

        // the monster that is this body, null for any other
        monsterentity *find(const dynent *d) const
        {
            for(monsterentity *m : monsters) if(m == d) return m;
            return nullptr;
        }

    private:
        void clear();
        void spawninvader();
        // the next time a state may change: a delay scaled by the skill, plus up to r at random
        int delayed(int n, int r) const;
        bool noticed(const monsterentity &m, float dist, float enemyyaw) const;
        void hunt(monsterentity &m, float dist);
        void unblock(monsterentity &m);
        void taketeleports(monsterentity &m);
        bool shouldmove(const monsterentity &m) const;
        void gib(monsterentity &m);
    };

    // a delay of n ms scaled by 1.3 and shortened by the skill: 13/16 at 3, 6/16 at 10
    int monsterdelay(int n, int skill);
}
