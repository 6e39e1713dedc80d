// The least the editor does for the map files and the GUI until the clipboard
// and the heightmap brush land: the clipboard stays empty and the brush
// excludes no face.
#include "engine/editor/editorinternal.h"

bool localclipextent(ivec3 &extent) { return false; }

bool hmapexcludedface(const cube &c, int orient) { return false; }

void hmaprun(int dir, int mode) {}

// The cube operations come with cube editing; until then an edit changes
// nothing, and no clipboard is ever filled.
void applyflip(const selection &sel, bool local) {}
void applycopy(editclip *&clip, const selection &sel, bool local) {}
void applypaste(editclip *&clip, const selection &sel, bool local) {}
void applyrotate(int dir, const selection &sel, bool local) {}
void applydelcube(const selection &sel, bool local) {}
