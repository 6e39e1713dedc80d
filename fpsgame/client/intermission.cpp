// The end of a match: its statistics on the console, in the single-player
// modes the time score with the best one kept per map, then the scoreboard.
#include <stdlib.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/intermission.h"
#include "fpsgame/gamemodes.h"
#include "engine/core/core.h"

namespace fps
{
    // Closes a match by turning the player's counters into console statistics and, in
    // single-player modes, a penalty score. startintermission gathers the inputs, takes the
    // accuracy from accuracypercent, and passes them to timescore, which reads and updates the
    // best score in a script alias named after the map. Accuracy is a whole percentage rounded
    // down, and its divisor is at least 1, so a match without shots gives 0 rather than a division
    // by zero.
    int accuracypercent(int dealt, int possible) { return dealt * 100 / (possible > 1 ? possible : 1); }

    int timescore(const timescoreinput &in, const char *mapname)
    {
        consoleprint(linegameinfo, "\f2--- single player time score: ---");
        if(in.realseconds)
            consoleprint(linegameinfo, "\f2time taken: %d seconds (%d simulated seconds)", in.realseconds, in.simseconds);
        // Each penalty is in seconds. With 300 real seconds, 2 deaths (120), 3 monsters left (30),
        // skill 7 (60) and 80 accuracy (20), the total is 530.
        int deaths = in.deaths * 60, monsters = in.monstersleft * 10, skill = (10 - in.skill) * 20, missed = 100 - in.accuracy;
        if(deaths)
            consoleprint(linegameinfo, "\f2time penalty for %d deaths (1 minute each): %d seconds", in.deaths, deaths);
        if(monsters)
            consoleprint(linegameinfo, "\f2time penalty for %d monsters remaining (10 seconds each): %d seconds",
                         in.monstersleft, monsters);
        if(skill) consoleprint(linegameinfo, "\f2time penalty for lower skill level (20 seconds each): %d seconds", skill);
        if(missed) consoleprint(linegameinfo, "\f2time penalty for missed shots (1 second each %%): %d seconds", missed);
        int total = in.realseconds + deaths + monsters + skill + missed;
        fixedstring alias;
        formatfixed(alias, "bestscore_%s", mapname);
        // a stored value that is no number counts as none
        const char *stored = aliasvalue(alias);
        char *end = nullptr;
        long best = stored && stored[0] ? strtol(stored, &end, 10) : 0;
        // The old best stays only if the whole text parsed as a number and it is not above the new
        // total; "12x" fails because end stops at the x. Lower is better, and a tie keeps the old
        // value.
        bool kept = end && end != stored && !*end && best <= total;
        if(!kept)
        {
            best = total;
            fixedstring text;
            formatfixed(text, "%d", total);
            // The alias gets a copy because text is a local buffer that ends with this block.
            definealias(alias, dupstring(text));
        }
        consoleprint(linegameinfo, "\f2TOTAL SCORE (time + time penalties): %d seconds (best so far: %d seconds)", total,
                     int(best));
        // The caller gets this match's total, even when an earlier best is lower.
        return total;
    }

    void fpsclient::startintermission()
    {
        inintermission = true;
        fpsplayer &me = *localplayer;
        me.attackheld = false;
        int accuracy = accuracypercent(me.damagedealt, me.damagepossible);
        consoleprint(linegameinfo, "\f2intermission:");
        consoleprint(linegameinfo, "\f2game has ended!");
        consoleprint(linegameinfo, "\f2player frags: %d, deaths: %d", me.fragcount, me.deathcount);
        consoleprint(linegameinfo, "\f2player total damage dealt: %d, damage wasted: %d, accuracy(%%): %d", me.damagedealt,
                     me.damagepossible - me.damagedealt, accuracy);
        if(issingleplayermode(playmode))
        {
            timescoreinput in;
            // Real time and game time are measured separately because the game clock can run at
            // another speed; both starts were stamped on the map's first frame.
            in.realseconds = (engine->realclock() - mapstartrealtime) / 1000;
            in.simseconds = (clienttime - mapstarttime) / 1000;
            in.deaths = me.deathcount;
            in.monstersleft = monsters.remaining;
            in.skill = monsters.skill;
            in.accuracy = accuracy;
            timescore(in, currentmapname);
        }
        scores.show();
        // The zoom variable is touched only if it is known, so a setup without it is left alone.
        if(identknown("zoom")) setintvar("zoom", -1, true);
    }
}
