// The modes the whole program reads: whether the world editor is on.  The
// editor switches it; the effects, the lighting, the keys and the command line
// only look at it, so it lives below all of them.
#include "engine/shell/shell.h"

bool ineditmode = false;
