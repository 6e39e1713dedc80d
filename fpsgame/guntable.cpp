// The gun table.
#include "fpsgame/guntable.h"

namespace fps
{
    // Holds the firing data of twelve gun numbers. A row's position is its gun number, so the rows
    // must stay in the order of the gun enums: the rocket launcher is row 3, the bite row 10.
    const gunrow guntable[guncount] = {
        { 3, 250, 50, 0, 0, 1, 12, "fist", "fist" },
        { 4, 1400, 10, 0, 0, 20, 1024, "shotgun", "shotg" },
        { 5, 100, 30, 0, 0, 7, 1024, "chaingun", "chaing" },
        { 6, 800, 120, 80, 0, 10, 1024, "rocketlauncher", "rocket" },
        { 2, 1500, 100, 0, 0, 30, 2048, "rifle", "rifle" },
        { 25, 500, 75, 80, 0, 10, 1024, "grenadelauncher", "gl" },
        { 51, 500, 25, 0, 0, 7, 1024, "pistol", "pistol" },
        { 25, 200, 20, 50, 4, 1, 1024, "fireball", nullptr },
        { 48, 200, 40, 30, 6, 1, 1024, "iceball", nullptr },
        { 49, 200, 30, 160, 7, 1, 1024, "slimeball", nullptr },
        { 47, 250, 50, 0, 0, 1, 12, "bite", nullptr },
        { -1, 0, 120, 0, 0, 0, 0, "barrel", nullptr },
    };
}
