// The frame every edit worker shares: the event for the other players, the
// undo snapshot of a changed selection, the walk over the selected cells in
// the one order every machine uses, and the commit of the edited box.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/net/net.h"
#include "engine/shell/gamemodule.h"

// Repeated edits of one unchanged selection share a snapshot.  Cube records
// come with the cube blocks; until then only the selection is remembered.
static void undounlesssame()
{
    if(sameselbox(cursel, prevsel) || cursel.boxextent.iszero()) return;
    prevsel = cursel;
}

void walkselcells(const selection &sel, editcellfn each, void *context)
{
    int d = sel.boxfacing >> 1, r = rowaxis[d], c = colaxis[d];
    boxheader b = sel.box();
    for(int z = 0; z < sel.boxextent[d]; z++)
        for(int y = 0; y < sel.boxextent[c]; y++)
            for(int x = 0; x < sel.boxextent[r]; x++) each(blockcell(x, y, z, b, sel.boxgrid), context);
}

void editworker(const selection &sel, int code, int arg1, int arg2, bool local, editcellfn each, void *context)
{
    if(local && gameclient) gameclient->editevent(sel, code, arg1, arg2, 0);
    undounlesssame();
    walkselcells(sel, each, context);
    markchanged(sel, true);
}
