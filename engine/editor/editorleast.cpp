// The least the editor does for the map files and the GUI until the heightmap
// brush lands: the brush excludes no face and a stroke changes nothing.
#include "engine/editor/editorinternal.h"

bool hmapexcludedface(const cube &c, int orient) { return false; }

void hmaprun(int dir, int mode) {}
