// The single-player time score of an ended level, apart from the client so
// its sums can be checked on their own.
#pragma once

namespace fps
{
    struct timescoreinput
    {
        int realseconds = 0, simseconds = 0, deaths = 0, monstersleft = 0, skill = 10, accuracy = 100;
    };
    // damage dealt as a whole percentage of the damage the shots could do
    int accuracypercent(int dealt, int possible);
    // prints the score's lines and keeps the lowest total in bestscore_<map>; the total
    int timescore(const timescoreinput &in, const char *mapname);
}
