// The least the editor does for the map files, the HUD and the GUI until the
// texture list, the clipboard and the heightmap brush land: the recent
// textures are only kept, there is no strip or browser window to draw, the
// clipboard stays empty and the brush excludes no face.
#include "engine/editor/editorinternal.h"

dynarray<uint16_t> &recenttextures()
{
    static dynarray<uint16_t> textures;
    return textures;
}

void drawtexturestrip(int w, int h) {}

void drawtexturegui() {}

bool localclipextent(ivec3 &extent) { return false; }

bool hmapexcludedface(const cube &c, int orient) { return false; }

void hmaprun(int dir, int mode) {}

// The cube operations come with cube editing; until then an edit changes
// nothing, and no clipboard is ever filled.
void applyedittex(int tex, bool allfaces, const selection &sel, bool local) {}
void applyeditmat(int mat, const selection &sel, bool local) {}
void applyflip(const selection &sel, bool local) {}
void applycopy(editclip *&clip, const selection &sel, bool local) {}
void applypaste(editclip *&clip, const selection &sel, bool local) {}
void applyrotate(int dir, const selection &sel, bool local) {}
void applyreplace(int oldtex, int newtex, const selection &sel, bool local) {}
void applydelcube(const selection &sel, bool local) {}
