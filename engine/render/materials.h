// The material vocabulary: the ids and groups of a cube's material byte and
// their names, which the texture slots, fog and the world share.
#pragma once

enum
{
    materialair = 0,
    materialwater = 1,
    materiallava = 2,
    materialglass = 3,
    materialnoclip = 8,
    materialclip = 16,
    materialaiclip = 24,
    materialdeath = 32,

    matvolume = 7,    // group masks of the material byte
    matclip = 0x18,
    matdeath = 0x20
};

// the id of a material name, -1 for none
int materialbyname(const char *name);
// whether the material table names the id
bool knownmaterial(int id);
