// Entity editing: the selection, the commands that create, delete, set, move,
// copy and paste entities, their undo snapshots and the worker for entity
// edits from other players.  Every change goes through the edit bracket.
#include <math.h>
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/shell/shell.h"
#include "engine/shell/gamemodule.h"
#include "engine/render/render.h"
#include "engine/models/models.h"
#include "engine/physics/physics.h"
#include "engine/core/core.h"

// registered in this order; none is saved in the configuration
INTVAR(entediting, 0, 0, 1, 0);
INTVAR(entselsnap, 0, 0, 1, 0);
INTVAR(entmovingshadow, 0, 1, 1, 0);
INTVAR(showentradius, 0, 1, 1, 0);
INTVAR(entitysurf, 0, 0, 1, 0);
// While this is nonzero, entpush takes no snapshot and doesn't borrow the hovered entity; it just
// moves the selection.
INTVARF(entmoving, 0, 0, 2, 0);
INTVAR(entautoviewdist, 0, 25, 100, 0);
// Read by dropentity: 0 leaves the position alone, 1 hands entities other than lights and
// spotlights to dropmapentity, 2 puts the entity against the selected face, and 3 does that and
// then calls dropmapentity.
INTVAR(entdrop, 0, 2, 3, 0);

// efocus, enthover and oldhover are indices into mapentities(), -1 for none; entorient is a face
// from 0 to 5. efocus is the entity being worked on, and oldhover is the hover at the last
// snapshot.
int efocus = -1, enthover = -1, entorient = -1, oldhover = -1;
// undonext arms makeundoent. A snapshot clears it and adding or toggling an entity sets it again,
// so several edits of an unchanged selection undo as one step.
bool undonext = true, entdragstart = true;
// Above zero while a loop over the selection runs; editselection then changes the focus alone, so
// loops don't multiply.
int entloopdepth = 0;

namespace
{
    struct storedent
    {
        uint8_t bytes[storedentitysize];
    };
    dynarray<storedent> entcopybuf; // positions relative to the copy selection's origin
    // Grid size at the last entcopy; entpaste divides the current grid by it to scale the copied
    // offsets.
    int entcopygrid = 0;
    int entautoviewcursor = 0;

    // An index held in the selection or the focus can outlive the vector it was taken from, so
    // this checks the range and callers must handle null.
    mapentity *entityat(int i)
    {
        dynarray<mapentity *> &ents = mapentities();
        return i >= 0 && i < ents.length ? ents[i] : nullptr;
    }

    // the bracket's change as a lambda on the record
    template<class F> struct changeby : entchange
    {
        F f;
        changeby(F f) : f(f) {}
        void apply(mapentity &e) override { f(e); }
    };
    template<class F> void bracket(int index, F f, bool report = true)
    {
        changeby<F> c(f);
        editentity(index, c, report);
    }

    // Inside an entity loop this reaches the focused entity alone, because editselection decides
    // what the change is applied to.
    template<class F> void loopselected(F f)
    {
        changeby<F> c(f);
        editselection(c);
    }

    // Stands the hovered entity in for an empty selection; returns whether it did.
    bool borrowhover(bool snapshot)
    {
        if(!selectedents.empty() || enthover < 0) return false;
        selectedents.append(enthover);
        // repeated edits of one hovered entity share one snapshot
        undonext = enthover != oldhover;
        // Taken after the append, so the record includes the hovered entity. With snapshot false,
        // as in entloop, undonext stays as just computed and the first group edit in the loop body
        // takes the record.
        if(snapshot && undonext) makeundoent();
        return true;
    }
    // Searches for the index instead of dropping the last entry, since a script run by the edit
    // may have altered the selection.
    void returnhover(int hovered)
    {
        int at = selectedents.find(hovered);
        if(at >= 0) selectedents.removeat(at);
    }

    // Snapshot first, then the change, so undo gets the state from before it. The hovered index is
    // saved up front because enthover may differ by the time the edit is done.
    template<class F> void groupedit(F f)
    {
        int hovered = enthover;
        bool borrowed = borrowhover(true);
        if(!borrowed) makeundoent();
        loopselected(f);
        if(borrowed) returnhover(hovered);
    }

    // the dimension the selected face lies across
    int facingdim() { return cursel.boxfacing >= 0 && cursel.boxfacing < 6 ? cursel.boxfacing >> 1 : 0; }
}

// Step 3 of a group edit: the selection in order, or the focus alone inside
// an entity loop.
void editselection(entchange &change)
{
    if(entloopdepth >= 1)
    {
        if(efocus >= 0) editentity(efocus, change, true);
        return;
    }
    // Raised so that a change which itself calls editselection touches the focused entity and
    // doesn't start a second pass over the selection.
    entloopdepth++;
    int saved = efocus;
    // the change may run a script that alters the selection: read its length every time
    for(int k = 0; k < selectedents.length; k++)
    {
        if(selectedents[k] < 0) continue;
        // Set before the edit because changes may read it: entpaste works out from efocus which
        // copied entry belongs to the entity.
        efocus = selectedents[k];
        editentity(efocus, change, true);
    }
    efocus = saved;
    entloopdepth--;
}

bool noentedit()
{
    if(!ineditmode)
    {
        consoleprint(lineerror, "operation only allowed in edit mode");
        return true;
    }
    // With entediting off the command is refused without a message.
    return !entediting;
}

void entadd(int index)
{
    // A different selection needs its own snapshot. Duplicates aren't checked here; entselect
    // tests for them before it calls this.
    undonext = true;
    selectedents.append(index);
}

bool entselecttoggle(int index)
{
    undonext = true;
    int at = selectedents.find(index);
    if(at >= 0)
    {
        selectedents.removeat(at);
        return false;
    }
    selectedents.append(index);
    return true;
}

void entcancel() { selectedents.shrink(0); }

// Each entry is a four-byte index followed by the stored entity, entundoentry bytes in total. The
// record describes the entities at the moment of the call, so it must be taken before they change.
undorecord *entundorecord()
{
    if(selectedents.empty()) return nullptr;
    undorecord *r = newentundorecord(selectedents.length);
    uint8_t *p = r->payload();
    for(int k = 0; k < selectedents.length; k++, p += entundoentry)
    {
        int32_t index = selectedents[k];
        memcpy(p, &index, 4);
        // an index past the vector is recorded as an empty slot; restoring skips it
        if(mapentity *e = entityat(index)) e->storebytes(p + 4);
        else memset(p + 4, 0, storedentitysize);
    }
    return r;
}

void makeundoent()
{
    if(!undonext) return;
    undonext = false;
    oldhover = enthover;
    // An empty selection still clears the flag, but no null record is pushed.
    if(!selectedents.empty()) pushundo(entundorecord());
}

static int entryindex(const uint8_t *entry)
{
    int32_t index;
    memcpy(&index, entry, 4);
    return index;
}

// Selects the record's entities and captures their present state as the opposite step. It has to
// run before restoreentundo writes the old state back, or the inverse would hold the restored
// values.
undorecord *entundoinverse(undorecord *r)
{
    selectedents.shrink(0);
    const uint8_t *p = r->payload();
    for(int k = 0; k < r->ententries; k++) entadd(entryindex(p + k * entundoentry));
    undorecord *inverse = entundorecord();
    // entities the record holds as empty slots are about to be deleted
    for(int k = 0; k < r->ententries; k++)
    {
        const uint8_t *entry = p + k * entundoentry;
        // The stored kind is byte 22 of the entity, behind the four index bytes. The removal waits
        // until the inverse is taken, so that the inverse can still bring these entities back.
        if(entry[4 + 22] == entnone) selectedents.removeall(entryindex(entry));
    }
    return inverse;
}

void restoreentundo(undorecord *r)
{
    const uint8_t *p = r->payload();
    for(int k = 0; k < r->ententries; k++)
    {
        const uint8_t *entry = p + k * entundoentry;
        efocus = entryindex(entry);
        // Loading inside the bracket unlinks the entity at its present state and relinks it at the
        // restored one. An index past the vector is ignored by editentity.
        if(efocus >= 0) bracket(efocus, [entry](mapentity &e) { e.loadbytes(entry + 4); });
    }
}

// Writes to the entity directly, without a bracket. Callers either run it inside one, as dropent
// does, or on an entity that isn't in the vector yet, as placenewentity does.
bool dropentity(mapentity &e, int mode)
{
    if(mode < 0) mode = entdrop;
    vec3 radius(4, 4, 4);
    if(e.entkind == entmapmodel)
    {
        vec3 centre, r;
        if(mapmodelbox(e.entattrs[1], centre, r))
        {
            rotateboxbyyaw(centre, r, e.entattrs[0]);
            // The model's horizontal offset is added to its half size so that it clears the face
            // even when its box is off centre. The vertical radius becomes 0, so above or below a
            // face the entity's origin lies on it.
            radius = r;
            radius.x += fabsf(centre.x);
            radius.y += fabsf(centre.y);
        }
        radius.z = 0;
    }
    if(mode == 1)
    {
        if(e.entkind != entlight && e.entkind != entspotlight) dropmapentity(e);
    }
    else if(mode == 2 || mode == 3)
    {
        const selection &s = cursel;
        int d = facingdim(), r = rowaxis[d], c = colaxis[d];
        // With a box origin of (64, 64, 64), grid 16 and facing 5, the entity lands at (72, 72,
        // 84): mid-cell in the plane, and 16 plus the default radius 4 along z. Facing 4 gives z =
        // 60.
        e.entpos = vec3(s.boxorigin);
        int half = s.boxgrid / 2, ox = 0, oy = 0;
        if(s.subxsize == 1 && s.subysize == 1)
        {
            // one corner selected: the entity goes to that corner of the cell
            ox = s.subx ? half : -half;
            oy = s.suby ? half : -half;
        }
        e.entpos[r] += half + ox;
        e.entpos[c] += half + oy;
        if(s.boxfacing & 1) e.entpos[d] += s.boxgrid + radius[d];
        else e.entpos[d] -= radius[d];
        if(mode == 3) dropmapentity(e);
    }
    return true;
}

void placenewentity(int kind, int a0, int a1, int a2, int a3)
{
    vec3 at = playerent ? playerent->pos : vec3(0, 0, 0);
    mapentity *e = newentity(true, at, kind, a0, a1, a2, a3);
    // Must come before the kind is cleared below, since dropentity chooses the radius and the drop
    // by kind.
    dropentity(*e, -1);
    dynarray<mapentity *> &ents = mapentities();
    ents.append(e);
    int i = ents.length - 1;
    // recorded as an empty slot first, so undoing deletes it
    e->entkind = entnone;
    entselecttoggle(i);
    makeundoent();
    efocus = i;
    // Going from entnone to the real kind makes editentity link the entity, attach it and report
    // it.
    bracket(i, [kind](mapentity &r) { r.entkind = uint8_t(kind); });
}

// An existing index is overwritten through the bracket; a new one grows the vector up to it.
// Neither path takes an undo snapshot or calls entitychanged.
void applyentedit(int index, const vec3 &pos, int kind, int a0, int a1, int a2, int a3, bool fix)
{
    dynarray<mapentity *> &ents = mapentities();
    // every step past the end makes a filler record, so growth is bounded
    if(index < 0 || (index >= ents.length && index >= maxnetentindex))
    {
        consoleprint(lineerror, "entity edit refused: index %d out of range", index);
        return;
    }
    if(index < ents.length)
    {
        bracket(
            index,
            [&](mapentity &e) {
                e.entkind = uint8_t(kind);
                e.entpos = pos;
                e.entattrs[0] = int16_t(a0);
                e.entattrs[1] = int16_t(a1);
                e.entattrs[2] = int16_t(a2);
                e.entattrs[3] = int16_t(a3);
            },
            false);
        return;
    }
    // Indices must match the sender's, so gaps become empty slots. With 10 entities and index 13,
    // fillers take 10 to 12 and the new entity lands at 13.
    while(ents.length < index)
    {
        mapentity *filler = createmapentity();
        filler->entkind = entnone;
        filler->entpos = vec3(0, 0, 0);
        for(int k = 0; k < 5; k++) filler->entattrs[k] = 0;
        ents.append(filler);
    }
    mapentity *e = newentity(fix, pos, kind, a0, a1, a2, a3);
    ents.append(e);
    // relinkentity takes an index, so the entity has to be in the vector first. It was created
    // with its final kind, so the link and attach steps of editentity are done by hand here.
    relinkentity(index);
    attachtonearest(*e);
}

// ---------------------------------------------------------------------------
// Commands

static void newent(const char *name, int *a0, int *a1, int *a2, int *a3)
{
    if(noentedit()) return;
    int kind = findenttype(name);
    if(kind != entnone) placenewentity(kind, *a0, *a1, *a2, *a3);
}
SCRIPTCOMMAND(newent, "siiii");

static void delent()
{
    if(noentedit()) return;
    // Deleting leaves an empty slot in the vector, so the indices of other entities, also those in
    // undo records, stay valid.
    groupedit([](mapentity &e) { e.entkind = entnone; });
    entcancel();
}
SCRIPTCOMMAND(delent, "");

static void entset(const char *name, int *a0, int *a1, int *a2, int *a3)
{
    if(noentedit()) return;
    // an unknown name gives kind 0: the snapshot taken first lets undo bring them back
    int kind = findenttype(name);
    int a[4] = {*a0, *a1, *a2, *a3};
    groupedit([kind, a](mapentity &e) {
        e.entkind = uint8_t(kind);
        for(int k = 0; k < 4; k++) e.entattrs[k] = int16_t(a[k]);
    });
}
SCRIPTCOMMAND(entset, "siiii");

static void attachent()
{
    if(noentedit()) return;
    groupedit([](mapentity &e) { attachtonearest(e); });
}
SCRIPTCOMMAND(attachent, "");

static void dropent()
{
    if(noentedit()) return;
    groupedit([](mapentity &e) { dropentity(e, -1); });
}
SCRIPTCOMMAND(dropent, "");

static void entflip()
{
    if(noentedit()) return;
    int d = facingdim();
    int mid = cursel.boxorigin[d] + cursel.boxextent[d] * cursel.boxgrid / 2;
    makeundoent();
    // Mirrors about the middle of the box. Origin 64, extent 2 and grid 16 give mid 80, so a
    // position of 70 becomes 90.
    loopselected([d, mid](mapentity &e) { e.entpos[d] = 2 * mid - e.entpos[d]; });
}
SCRIPTCOMMAND(entflip, "");

static void entrotate(int *direction)
{
    if(noentedit()) return;
    int d = facingdim(), r = rowaxis[d], c = colaxis[d];
    // The mirrored axis decides the sense of the turn, and the opposite face swaps it. In a box at
    // origin 0 with mid 32, mirroring r takes (10, 20) to (54, 20) and the swap to (20, 54);
    // mirroring c with the same swap undoes that.
    int a = (*direction >= 0) != ((cursel.boxfacing & 1) != 0) ? r : c;
    int mid = cursel.boxorigin[a] + cursel.boxextent[a] * cursel.boxgrid / 2;
    vec3 origin(cursel.boxorigin);
    makeundoent();
    loopselected([=](mapentity &e) {
        e.entpos[a] = 2 * mid - e.entpos[a];
        // mirror, then swap the two plane axes: a quarter turn within the box
        vec3 p = e.entpos - origin;
        float t = p[r];
        p[r] = p[c];
        p[c] = t;
        e.entpos = p + origin;
    });
}
SCRIPTCOMMAND(entrotate, "i");

static void entpush(int *direction)
{
    if(noentedit()) return;
    // without a face under the cursor there is no axis to push along
    if(entorient < 0 || entorient > 5) return;
    int axis = entorient / 2;
    // Positive directions push into the face: direction 1, grid 16 and orient 3 give -16 along
    // axis 1.
    float delta = float(*direction * cursel.boxgrid) * (entorient & 1 ? -1 : 1);
    auto push = [axis, delta](mapentity &e) { e.entpos[axis] += delta; };
    if(entmoving) loopselected(push);
    else groupedit(push);
    if(entitysurf == 1 && playerent) playerent->pos[axis] += delta;
}
SCRIPTCOMMAND(entpush, "i");

static void entcopy()
{
    if(noentedit()) return;
    entcopygrid = cursel.boxgrid;
    // Cleared even when nothing is selected, after which entpaste has nothing to do.
    entcopybuf.shrink(0);
    vec3 origin(cursel.boxorigin);
    for(int k = 0; k < selectedents.length; k++)
    {
        mapentity *e = entityat(selectedents[k]);
        if(!e) continue;
        efocus = selectedents[k];
        mapentity copy;
        copy.entpos = e->entpos - origin;
        memcpy(copy.entattrs, e->entattrs, sizeof(copy.entattrs));
        copy.entkind = e->entkind;
        copy.entpad = e->entpad;
        copy.storebytes(entcopybuf.appendnew().bytes);
    }
}
SCRIPTCOMMAND(entcopy, "");

// Works in two passes: create the entities as empty slots and select them, then set their kinds.
// The snapshot falls between the two, so undoing the paste empties the slots.
static void entpaste()
{
    if(noentedit() || entcopybuf.empty()) return;
    entcancel();
    dynarray<mapentity *> &ents = mapentities();
    int base = ents.length;
    // Copied at grid 16 and pasted at grid 32, the scale is 2, and an offset of (8, 0, 4) becomes
    // (16, 0, 8).
    float scale = entcopygrid > 0 ? float(cursel.boxgrid) / entcopygrid : 1;
    vec3 origin(cursel.boxorigin);
    for(int i = 0; i < entcopybuf.length; i++)
    {
        mapentity c;
        c.loadbytes(entcopybuf[i].bytes);
        mapentity *e = newentity(false, c.entpos * scale + origin, entnone, c.entattrs[0], c.entattrs[1],
                                 c.entattrs[2], c.entattrs[3]);
        if(gameentities) gameentities->fixupentity(*e);
        ents.append(e);
        entadd(base + i);
    }
    // the snapshot holds the new entities as empty slots
    makeundoent();
    loopselected([base](mapentity &e) {
        int i = efocus - base;
        // The new entities start at base in buffer order, so the difference is the buffer index; a
        // focus outside that run is left alone.
        if(i < 0 || i >= entcopybuf.length) return;
        mapentity c;
        c.loadbytes(entcopybuf[i].bytes);
        e.entkind = c.entkind;
    });
}
SCRIPTCOMMAND(entpaste, "");

static void entautoview(int *direction)
{
    if(selectedents.empty() || !playerent) return;
    // Keeps the present viewing direction: the offset from the aim point to the player is set to
    // entautoviewdist and added to the entity's position. A zero offset is not normalised.
    vec3 v = playerent->pos - aimpoint;
    if(!v.iszero()) v.makeunit();
    v *= float(entautoviewdist);
    int n = selectedents.length;
    // The second modulo wraps negative steps: with 3 selected, cursor 0 and direction -1, the
    // result is 2. It also brings back a cursor left over from a larger selection.
    entautoviewcursor = ((entautoviewcursor + *direction) % n + n) % n;
    efocus = selectedents[entautoviewcursor];
    mapentity *e = entityat(efocus);
    if(!e) return;
    // looking at the entity from the current direction
    playerent->pos = playerent->physpos = e->entpos + v;
    playerent->interpdelta = vec3(0, 0, 0);
}
SCRIPTCOMMAND(entautoview, "i");

// The five command objects, registered in this order.
struct cmd_enthavesel : ident
{
    cmd_enthavesel() : ident(kindcommand, "enthavesel", run, "") { registerident("enthavesel", this); }
    static void run()
    {
        if(selectedents.empty() && enthover >= 0)
        {
            // The hover counts as a selection of one, and undonext follows the same test as in
            // borrowhover.
            undonext = enthover != oldhover;
            returnint(1);
        }
        else returnint(selectedents.length);
    }
};

struct cmd_entselect : ident
{
    cmd_entselect() : ident(kindcommand, "entselect", run, "s") { registerident("entselect", this); }
    static void run(const char *condition)
    {
        if(noentedit()) return;
        // the condition may add entities; the vector's length is read every time
        for(int i = 0; i < mapentities().length; i++)
        {
            // Lets the condition look at the candidate through commands such as insel and entget,
            // which read efocus.
            efocus = i;
            if(mapentities()[i]->entkind == entnone || selectedents.find(i) >= 0) continue;
            if(runscriptint(condition) > 0) entadd(i);
        }
    }
};

struct cmd_entloop : ident
{
    cmd_entloop() : ident(kindcommand, "entloop", run, "s") { registerident("entloop", this); }
    static void run(const char *body)
    {
        if(noentedit()) return;
        int hovered = enthover;
        // No snapshot here, because the body may only read. If it edits, groupedit takes one then.
        bool borrowed = borrowhover(false);
        entloopdepth++;
        int saved = efocus;
        for(int k = 0; k < selectedents.length; k++)
        {
            int i = selectedents[k];
            mapentity *e = entityat(i);
            if(!e) continue;
            efocus = i;
            // the bracket around the body: its own edits relink the entity, so the
            // closing step unlinks once more and links it once; a body that
            // replaced the map leaves no record to close
            unlinkentity(i);
            runscriptint(body);
            // The empty change is there for the bracket itself: it unlinks, relinks if the entity
            // still has a kind, and reports. The pointer comparison detects that the slot now
            // holds another entity.
            if(entityat(i) == e) bracket(i, [](mapentity &) {});
        }
        efocus = saved;
        entloopdepth--;
        if(borrowed) returnhover(hovered);
    }
};

struct cmd_insel : ident
{
    cmd_insel() : ident(kindcommand, "insel", run, "") { registerident("insel", this); }
    static void run()
    {
        mapentity *e = entityat(efocus);
        // Without a valid focus no result is set.
        if(e) returnint(pointinselection(cursel, e->entpos) ? 1 : 0);
    }
};

struct cmd_entget : ident
{
    cmd_entget() : ident(kindcommand, "entget", run, "") { registerident("entget", this); }
    static void run()
    {
        mapentity *e = entityat(efocus);
        if(!e) return;
        fixedstring text;
        formatfixed(text, "%s %d %d %d %d", enttypename(e->entkind), e->entattrs[0], e->entattrs[1],
                    e->entattrs[2], e->entattrs[3]);
        result(text);
    }
};

static cmd_enthavesel enthaveselcommand;
static cmd_entselect entselectcommand;
static cmd_entloop entloopcommand;
static cmd_insel inselcommand;
static cmd_entget entgetcommand;

// Unlinking happens while the record still holds its old position and kind, relinking once it has
// the new ones. A new kind drops the old attachment and finds another; a move alone keeps it. An
// entity that became entnone stays unlinked.
void editentity(int index, entchange &change, bool report)
{
    dynarray<mapentity *> &ents = mapentities();
    if(index < 0 || index >= ents.length) return;
    mapentity &e = *ents[index];
    int oldkind = e.entkind;
    unlinkentity(index);
    change.apply(e);
    bool kindchanged = e.entkind != oldkind;
    if(kindchanged) detachentity(e);
    if(e.entkind != entnone)
    {
        relinkentity(index);
        if(kindchanged) attachtonearest(e);
    }
    if(report && gameentities) gameentities->entitychanged(index);
}

// Wraps the kind in a change so that callers without a lambda still go through the bracket.
void setentitykind(int index, int kind, bool report)
{
    struct setkind : entchange
    {
        int kind;
        void apply(mapentity &e) override { e.entkind = uint8_t(kind); }
    } change;
    change.kind = kind;
    editentity(index, change, report);
}
