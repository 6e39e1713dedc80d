// The undo and redo chains: records of one frame's edits share a stamp and are
// undone and redone together, within the memory budget of undomegs.  Entity
// snapshots are what the chains hold so far.
#include <new>
#include "engine/editor/editor.h"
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

void freeundorec(undorecord *r)
{
    if(!r) return;
    r->~undorecord();
    delete[] (uint8_t *)r;
}

void pushundo(undorecord *r)
{
    if(!r) return;
    if(r->ententries > 0) r->recbytes = r->ententries * entundoentry;
    r->recstamp = realclock;
    undochain.append(r);
    undobytes += r->recbytes;
    trimundos(undomegs << 20);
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
        if(r->ententries > 0)
        {
            // the present state goes to the other chain before the old one comes back
            undorecord *inverse = entundoinverse(r);
            if(inverse)
            {
                inverse->recbytes = r->recbytes;
                inverse->recstamp = realclock;
                to.append(inverse);
            }
            else undobytes -= r->recbytes;
            restoreentundo(r);
        }
        else undobytes -= r->recbytes;
        freeundorec(r);
    }
    cursel = saved;
}

static void undo() { stepundo(undochain, redochain, "undo"); }
SCRIPTCOMMAND(undo, "");
static void redo() { stepundo(redochain, undochain, "redo"); }
SCRIPTCOMMAND(redo, "");
static void clearundos() { trimundos(0); }
SCRIPTCOMMAND(clearundos, "");
