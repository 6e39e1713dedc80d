// The undo and redo chains: records of one frame's edits share a stamp and are
// undone and redone together, within the memory budget of undomegs.  A record
// holds either entity snapshots or a block of the cubes of a box, with the
// size at which each cell was found.
#include <new>
#include <limits.h>
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/net/net.h"
#include "engine/core/core.h"

undolist undochain, redochain;
int undobytes = 0;

int undolist::count() const
{
    int n = 0;
    for(undorecord *r = oldest; r; r = r->nextrec) n++;
    return n;
}

void undolist::append(undorecord *r)
{
    r->prevrec = newest;
    r->nextrec = nullptr;
    if(newest) newest->nextrec = r;
    else oldest = r;
    newest = r;
}

undorecord *undolist::popnewest()
{
    undorecord *r = newest;
    if(!r) return nullptr;
    newest = r->prevrec;
    if(newest) newest->nextrec = nullptr;
    else oldest = nullptr;
    r->prevrec = r->nextrec = nullptr;
    return r;
}

undorecord *undolist::popoldest()
{
    undorecord *r = oldest;
    if(!r) return nullptr;
    oldest = r->nextrec;
    if(oldest) oldest->prevrec = nullptr;
    else newest = nullptr;
    r->prevrec = r->nextrec = nullptr;
    return r;
}

undorecord *newentundorecord(int entries)
{
    uint8_t *block = new uint8_t[sizeof(undorecord) + size_t(entries) * entundoentry];
    undorecord *r = new (block) undorecord;
    r->prevrec = r->nextrec = nullptr;
    r->recbytes = entries * entundoentry;
    r->recstamp = 0;
    r->ententries = entries;
    return r;
}

// the block of a cube record and the found sizes behind its cubes
static cubeblock *recordblock(undorecord *r) { return (cubeblock *)r->payload(); }
static int *foundsizes(undorecord *r)
{
    cubeblock *b = recordblock(r);
    return (int *)(b->cubes() + b->cells());
}

undorecord *snapshotsel(const selection &sel)
{
    if(!selectioninworld(sel)) return nullptr;
    int64_t cells = int64_t(sel.boxextent.x) * sel.boxextent.y * sel.boxextent.z;
    // the budget could never hold more, and the byte count stays an int
    if(cells > maxeditcells) return nullptr;
    uint8_t *mem = new uint8_t[sizeof(undorecord) + sizeof(cubeblock) + size_t(cells) * (sizeof(cube) + sizeof(int))];
    undorecord *r = new (mem) undorecord;
    r->prevrec = r->nextrec = nullptr;
    r->recbytes = 0;
    r->recstamp = 0;
    r->ententries = 0;
    cubeblock *b = new (r->payload()) cubeblock;
    *(boxheader *)b = sel.box();
    cube *out = b->cubes();
    int *sizes = foundsizes(r);
    cubelookupreuse reuse;
    forblockcells(*b, -sel.boxgrid, [&](cube &c, int, int, int) {
        *out++ = clonecube(c);
        *sizes++ = lastfoundsize;
    });
    return r;
}

void freeundorec(undorecord *r)
{
    if(!r) return;
    if(!r->ententries) freecubeblock(recordblock(r), false);
    r->~undorecord();
    delete[] (uint8_t *)r;
}

static int cuberecordbytes(undorecord *r)
{
    cubeblock *b = recordblock(r);
    int cells = b->cells();
    int64_t bytes = 4 * int64_t(cells);
    // most cells of a large box are leaves
    for(const cube *c = b->cubes(), *end = c + cells; c < end; c++) bytes += 32 * int64_t(c->subcubes ? countcubes(*c) : 1);
    return bytes > INT_MAX ? INT_MAX : int(bytes);
}

void pushundo(undorecord *r)
{
    if(!r) return;
    r->recbytes = r->ententries > 0 ? r->ententries * entundoentry : cuberecordbytes(r);
    r->recstamp = realclock;
    undochain.append(r);
    undobytes += r->recbytes;
    trimundos(undomegs << 20);
}

void undoselection(const selection &sel)
{
    if(!inmultiplayer(false)) pushundo(snapshotsel(sel));
}

selection clipselection(const selection &sel)
{
    selection s = sel;
    int g = s.boxgrid;
    if(g <= 0) return s;
    for(int k = 0; k < 3; k++)
    {
        if(s.boxorigin[k] < 0 || s.boxorigin[k] >= worldspan) continue;
        int room = (worldspan - s.boxorigin[k]) / g;
        if(s.boxextent[k] > room) s.boxextent[k] = room;
    }
    return s;
}

// a box reaching past the world's edge (a paste or a squared rotation) keeps
// the record of the cells inside
void undounlesssame()
{
    if(sameselbox(cursel, prevsel) || cursel.boxextent.iszero()) return;
    prevsel = cursel;
    undoselection(clipselection(cursel));
}

void trimundos(int limit)
{
    while(!undochain.empty() && (undobytes > limit || limit <= 0))
    {
        undorecord *r = undochain.popoldest();
        undobytes -= r->recbytes;
        freeundorec(r);
    }
    while(!redochain.empty())
    {
        undorecord *r = redochain.popnewest();
        undobytes -= r->recbytes;
        freeundorec(r);
    }
}

// a cube record's box as a selection, for the snapshot of its present state
static selection recordselection(undorecord *r)
{
    selection s = selection();
    const boxheader &b = *recordblock(r);
    s.boxorigin = b.boxorigin;
    s.boxextent = b.boxextent;
    s.boxgrid = b.boxgrid;
    s.boxfacing = b.boxfacing;
    return s;
}

// each cell at the size it was found, then the box marked without commit
void restorecuberecord(undorecord *r)
{
    cubeblock *b = recordblock(r);
    cube *stored = b->cubes();
    const int *sizes = foundsizes(r);
    int i = 0;
    forblockcoords(*b, [&](int x, int y, int z) {
        replacecube(stored[i], blockcell(x, y, z, *b, sizes[i]));
        i++;
    });
    markchanged(*b, false);
}

void stepundo(undolist &from, undolist &to, const char *name)
{
    if(editguard(false) || inmultiplayer(true)) return;
    if(from.empty())
    {
        consoleprint(linewarning, "nothing more to %s", name);
        return;
    }
    int stamp = from.newest->recstamp;
    selection saved = cursel;
    while(!from.empty() && from.newest->recstamp == stamp)
    {
        undorecord *r = from.popnewest();
        // the present state goes to the other chain before the old one comes back
        undorecord *inverse = r->ententries > 0 ? entundoinverse(r) : snapshotsel(recordselection(r));
        if(inverse)
        {
            inverse->recbytes = r->recbytes;
            inverse->recstamp = realclock;
            to.append(inverse);
        }
        else undobytes -= r->recbytes;
        if(r->ententries > 0) restoreentundo(r);
        else restorecuberecord(r);
        freeundorec(r);
    }
    commitedits();
    if(!hmapselactive)
    {
        cursel = saved;
        reorient();
    }
    invalidateprevsel();
}

static void undo() { stepundo(undochain, redochain, "undo"); }
SCRIPTCOMMAND(undo, "");
static void redo() { stepundo(redochain, undochain, "redo"); }
SCRIPTCOMMAND(redo, "");
static void clearundos() { trimundos(0); }
SCRIPTCOMMAND(clearundos, "");
