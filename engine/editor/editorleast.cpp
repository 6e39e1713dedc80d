// The least the editor does for the map files and the HUD until cube editing
// and the texture browser land: the recent textures are only kept, nothing is
// selected and there is no strip to draw.
#include "engine/editor/editor.h"

dynarray<uint16_t> &recenttextures()
{
    static dynarray<uint16_t> textures;
    return textures;
}

int selcubecount = 0;
void drawtexturestrip(int w, int h) {}
