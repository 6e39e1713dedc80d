// Remipping from the editor: a local remip first tells the game module, so
// that its peers remip too, then folds the octree; remipworld merges the
// faces after it, and the remip command builds the geometry anew.  The
// folding and the merging are the world's.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/core/core.h"

void remiplocal()
{
    sendeditevent(cursel, editcoderemip, 0, 0, true);
    remiptree();
}

void remiplocal(const ivec3 &lo, const ivec3 &hi)
{
    sendeditevent(cursel, editcoderemip, 0, 0, true);
    remipregion(lo, hi);
}

void remipworld(bool local)
{
    if(local) remiplocal();
    else remiptree();
    mergeallfaces();
    if(!local) rebuildworldgeometry(false);
}

static void remip()
{
    remipworld(true);
    rebuildworldgeometry(false);
}
SCRIPTCOMMAND(remip, "");
