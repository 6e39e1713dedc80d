// Liquids: how water and lava look in this map.  The colours are the map
// header's (the colour commands write them, all zero means the default), and
// the fog distances below each surface are settings a map may override.
#include "engine/world/world.h"
#include "engine/core/core.h"

INTVAR(waterfog, 0, 150, 10000, bitoverrideonly);
INTVAR(lavafog, 0, 50, 10000, bitoverrideonly);

// The colour commands keep the low 8 bits, unchecked, so a map file holds
// exactly the bytes typed.
static void storecolour(uint8_t *c, int r, int g, int b)
{
    c[0] = uint8_t(r);
    c[1] = uint8_t(g);
    c[2] = uint8_t(b);
}
static void watercolour(int *r, int *g, int *b) { storecolour(curmapheader.watercolour, *r, *g, *b); }
static void waterfallcolour(int *r, int *g, int *b) { storecolour(curmapheader.waterfallcolour, *r, *g, *b); }
static void lavacolour(int *r, int *g, int *b) { storecolour(curmapheader.lavacolour, *r, *g, *b); }
SCRIPTCOMMAND(watercolour, "iii");
SCRIPTCOMMAND(waterfallcolour, "iii");
SCRIPTCOMMAND(lavacolour, "iii");

// all zero means the default
static bool headercolour(const uint8_t *c, unsigned char &r, unsigned char &g, unsigned char &b)
{
    if(!c[0] && !c[1] && !c[2]) return false;
    r = c[0];
    g = c[1];
    b = c[2];
    return true;
}
void watertint(unsigned char &r, unsigned char &g, unsigned char &b)
{
    if(headercolour(curmapheader.watercolour, r, g, b)) return;
    r = 20;
    g = 70;
    b = 80;
}
void lavatint(unsigned char &r, unsigned char &g, unsigned char &b)
{
    if(headercolour(curmapheader.lavacolour, r, g, b)) return;
    r = 255;
    g = 64;
    b = 0;
}
void waterfalltint(unsigned char &r, unsigned char &g, unsigned char &b)
{
    if(!headercolour(curmapheader.waterfallcolour, r, g, b)) watertint(r, g, b);
}
