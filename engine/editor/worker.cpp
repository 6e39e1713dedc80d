// What every edit worker shares: the event that tells the game module of a
// local edit, and the bounds a selection must keep before any cell of it is
// looked up, for local selections and for those other players send.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/shell/gamemodule.h"
#include "engine/core/core.h"

INTVAR(maxeditcells, 1, 2097152, 1 << 30, 0);

void sendeditevent(const selection &sel, int code, int arg1, int arg2, bool local)
{
    if(local && gameclient) gameclient->editevent(sel, code, arg1, arg2, 0);
}

bool selectioninworld(const selection &sel)
{
    if(sel.boxfacing < 0 || sel.boxfacing > 5) return false;
    int g = sel.boxgrid;
    if(g < 1 || g > worldspan / 2 || (g & (g - 1))) return false;
    for(int k = 0; k < 3; k++)
    {
        if(sel.boxorigin[k] < 0 || sel.boxextent[k] < 0) return false;
        if(int64_t(sel.boxorigin[k]) + int64_t(sel.boxextent[k]) * g > worldspan) return false;
    }
    return true;
}

bool selectionvalid(const selection &sel, int operation)
{
    if(!selectioninworld(sel)) return false;
    for(int k = 0; k < 3; k++)
        if(sel.boxorigin[k] % sel.boxgrid) return false;
    if(sel.pickcorner < 0 || sel.pickcorner > 3) return false;
    if(sel.subx < 0 || sel.subx > 1 || sel.suby < 0 || sel.suby > 1) return false;
    int d = sel.boxfacing >> 1;
    if(sel.subxsize < 0 || int64_t(sel.subxsize) > 2 * int64_t(sel.boxextent[rowaxis[d]])) return false;
    if(sel.subysize < 0 || int64_t(sel.subysize) > 2 * int64_t(sel.boxextent[colaxis[d]])) return false;
    if(operation == editcodecopy || operation == editcodepaste)
    {
        int64_t cells = int64_t(sel.boxextent.x) * sel.boxextent.y * sel.boxextent.z;
        if(cells > maxeditcells) return false;
    }
    return true;
}
