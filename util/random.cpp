// The program's one random-number generator: MT19937 with the older
// multiplicative seeding. Nothing depends on a particular sequence.
#include "util/files.h"
#include <time.h>

enum { mtwords = 624, mtshift = 397 };

static unsigned int mtstate[mtwords];
static int mtnext = 0, mtleft = -1; // -1: never seeded

void randomseed(unsigned int seed)
{
    mtstate[0] = seed | 1;
    for(int i = 1; i < mtwords; i++) mtstate[i] = mtstate[i - 1] * 69069u;
    mtleft = 0; // the next draw regenerates the block
}

static void regenerate()
{
    for(int i = 0; i < mtwords; i++)
    {
        unsigned int y = (mtstate[i] & 0x80000000u) | (mtstate[(i + 1) % mtwords] & 0x7FFFFFFFu);
        mtstate[i] = mtstate[(i + mtshift) % mtwords] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
    }
    mtnext = 0;
    mtleft = mtwords;
}

unsigned int randomnumber()
{
    if(mtleft < 0) randomseed((unsigned int)time(nullptr) | 1);
    if(mtleft == 0) regenerate();
    mtleft--;
    unsigned int y = mtstate[mtnext++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

int randomint(int n)
{
    // a zero or negative range from a script would divide by zero
    if(n <= 0) return 0;
    return (int)((randomnumber() & 0xFFFFFF) % (unsigned int)n);
}
