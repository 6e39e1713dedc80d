// The bounds of the edits a player in cooperative editing passes on to the
// others: every client applies them to its own world, so an edit reaches
// them only when each field is one the editor can take. The server checks
// against the largest world, each client against its own.
#include "fpsgame/protocol.h"
#include "engine/editor/editor.h"
#include "engine/world/world.h"

namespace fps
{
    enum { maxtextureslot = 65535 };

    static bool within(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }

    static bool validselection(const int wire[selectionints], int worldlimit)
    {
        selection sel;
        selectionfromwire(wire, sel);
        int grid = sel.boxgrid;
        if(grid < 1 || grid > worldlimit || (grid & (grid - 1))) return false;
        const int origin[3] = { sel.boxorigin.x, sel.boxorigin.y, sel.boxorigin.z };
        const int extent[3] = { sel.boxextent.x, sel.boxextent.y, sel.boxextent.z };
        for(int i = 0; i < 3; i++)
        {
            if(!within(origin[i], 0, worldlimit) || extent[i] < 0) return false;
            if(!within(origin[i] + (long long)extent[i] * grid, 0, worldlimit)) return false;
        }
        if(!within(sel.boxfacing, 0, 5) || !within(sel.pickcorner, 0, 3)) return false;
        // the selected part of the face, in half cells of the face's rows and columns
        int d = sel.boxfacing >> 1;
        long long rows = 2LL * extent[rowaxis[d]], cols = 2LL * extent[colaxis[d]];
        if(sel.subx < 0 || sel.subxsize < 0 || (long long)sel.subx + sel.subxsize > rows) return false;
        if(sel.suby < 0 || sel.subysize < 0 || (long long)sel.suby + sel.subysize > cols) return false;
        return true;
    }

    static bool validslot(int slot) { return within(slot, 0, maxtextureslot); }
    static bool unitstep(int v) { return v == 1 || v == -1; }

    bool editfieldsvalid(int type, const int *f, int worldlimit)
    {
        if(type == msgentityedit) return within(f[0], 0, maxentityindex) && within(f[4], 0, entitykindcount - 1);
        if(type == msgremip) return true;
        if(type < msgeditface || type > msgeditdelete || !validselection(f, worldlimit)) return false;
        const int *a = f + selectionints; // the operation's own arguments
        switch(type)
        {
            case msgeditface: return unitstep(a[0]) && within(a[1], 0, 2);
            case msgedittexture: return validslot(a[0]);
            case msgeditmaterial: return knownmaterial(a[0]);
            case msgeditrotate: return unitstep(a[0]);
            case msgeditreplace: return validslot(a[0]) && validslot(a[1]);
            default: return true; // flip, copy, paste, delete: the selection alone
        }
    }
}
