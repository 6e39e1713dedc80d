// Edit mode, the selection record, the undo and redo chains and the frame's
// cursor.  Entity editing is what rides on it so far: the chains hold entity
// snapshots, and the cursor picks, drags and draws entity boxes.
#include <new>
#include "engine/editor/editor.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"
#include "engine/geometry/geometry.h"
#include "engine/net/net.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/core/core.h"

// Switches edit mode, keeps the undo and redo chains within a byte budget and moves the entity
// cursor on each time the selection is drawn. An edit hands its snapshot to pushundo; stepundo
// later takes the newest group off one chain, puts the inverse records on the other and restores
// the old state. Both chains charge the one counter undobytes, so a record that merely changes
// chains costs nothing new. draweditselection first drags or picks along the ray from the eye to
// aimpoint and draws afterwards, so the boxes show the state just reached.
static_assert(sizeof(selection) == 13 * sizeof(int), "a selection is 13 ints");

selection cursel;
bool ineditmode = false;
INTVAR(undomegs, 0, 5, 100, bitpersistent);

// The three axes follow each other cyclically: dimension 2 has rows along 0 and columns along 1,
// dimension 0 has rows along 1 and columns along 2.
const int rowaxis[3] = {1, 2, 0}, colaxis[3] = {2, 0, 1};

// ---------------------------------------------------------------------------
// Edit mode

void switcheditmode(bool force)
{
    dynent *p = playerent;
    // Any other life state blocks the toggle, even a forced one. Without a player entity the mode
    // can still change.
    if(p && p->lifestate != lifealive && p->lifestate != lifedead && p->lifestate != lifeediting) return;
    if(ineditmode)
    {
        ineditmode = false;
        if(p)
        {
            // Whoever was dead on entering edit mode is dead again on leaving it.
            p->lifestate = p->preeditstate;
            p->pos.z -= p->heightbelow;
            findspawnspot(p, false);
        }
    }
    else
    {
        // the module is asked even when forced: it may never allow editing
        if(!gameclientcom || !gameclientcom->edittoggleallowed()) return;
        ineditmode = true;
        if(gameclient) gameclient->prepareedit();
        if(p)
        {
            p->preeditstate = p->lifestate;
            p->lifestate = lifeediting;
        }
    }
    // Runs on entering and on leaving, so no hover or selection is carried across the switch.
    entcancel();
    setkeyrepeat(ineditmode);
    entediting = ineditmode ? 1 : 0;
    if(identknown("fullbright") && getintvar("fullbright")) resetlighting();
    // The only effect of force is to leave out this report; the checks above hold either way.
    if(!force && gameclientcom) gameclientcom->editmodechanged(ineditmode);
}

static void edittoggle() { switcheditmode(false); }
SCRIPTCOMMAND(edittoggle, "");

bool editguard(bool skipview)
{
    if(!ineditmode)
    {
        consoleprint(lineerror, "operation only allowed in edit mode");
        return true;
    }
    // the view test needs the visibility pass; until it exists every box is in view
    return false;
}

void cancelsel() { entcancel(); }
static void cancelselcmd() { cancelsel(); }
SCRIPTCOMMANDN("cancelsel", cancelselcmd, "");
static void entcancelcmd() { entcancel(); }
SCRIPTCOMMANDN("entcancel", entcancelcmd, "");

// ---------------------------------------------------------------------------
// Undo and redo

undolist undochain, redochain;
// Sum of recbytes over both chains. Whoever removes a record for good must subtract its bytes.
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
    // The record leaves with both links cleared and belongs to the caller. Taking the last one
    // nulls both ends, which append and empty() rely on.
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
    // Header and entries share one allocation, with the entries where payload() points. They are
    // uninitialised until the caller fills them.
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
    // Must match the allocation as a uint8_t array, hence the explicit destructor call and the
    // cast.
    delete[] (uint8_t *)r;
}

void pushundo(undorecord *r)
{
    if(!r) return;
    if(r->ententries > 0) r->recbytes = r->ententries * entundoentry;
    r->recstamp = realclock;
    undochain.append(r);
    undobytes += r->recbytes;
    // The shift turns megabytes into bytes: 5 gives 5242880. The new record is itself freed if the
    // budget is 0 or smaller than the record, so the caller must not touch r afterwards.
    trimundos(undomegs << 20);
}

void trimundos(int limit)
{
    // The oldest snapshots go first; a limit of 0 or less empties the chain whatever the counter
    // says.
    while(!undochain.empty() && (undobytes > limit || limit <= 0))
    {
        undorecord *r = undochain.popoldest();
        undobytes -= r->recbytes;
        freeundorec(r);
    }
    // Redo is emptied at any limit: its records belong to a state that the new edit has replaced.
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
    // Records made at the same clock value form one step. With A and then B in a group, undo takes
    // B first and appends its inverse first, so redo meets A's inverse first and replays the
    // original order.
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
                // The inverse takes over the charge of the record it replaces, so undobytes stays
                // as it is.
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
    // Whatever restoring did to the selection, the step ends with the one it began with.
    cursel = saved;
}

static void undo() { stepundo(undochain, redochain, "undo"); }
SCRIPTCOMMAND(undo, "");
static void redo() { stepundo(redochain, undochain, "redo"); }
SCRIPTCOMMAND(redo, "");
static void clearundos() { trimundos(0); }
SCRIPTCOMMAND(clearundos, "");

// ---------------------------------------------------------------------------
// The cursor

void rayplanehit(const vec3 &entpos, const vec3 &ray, int d, float offset, vec3 &handle, vec3 &dest, bool first)
{
    // For a ray parallel to the plane, handle and dest stay untouched, so the caller must set dest
    // beforehand.
    if(ray[d] == 0 || !playerent) return;
    const vec3 &eye = playerent->pos;
    // The factor is the distance along d over the ray's step in d: eye at 100, plane at 60 and
    // step -0.5 give 80.
    vec3 hit = eye + ray * ((offset - eye[d]) / ray[d]);
    // The handle is the offset from entity to grabbed point. On the first call dest therefore
    // equals entpos, and the entity does not jump to the cursor.
    if(first) handle = hit - entpos;
    dest = hit - handle;
}

void drawboxface(int orient, const vec3 &origin, const vec3 &size)
{
    // The upper bits of orient give the dimension, the lowest bit the side: 5 is the high face of
    // dimension 2, 4 its low face.
    int d = orient >> 1, r = rowaxis[d], c = colaxis[d];
    vec3 p = origin;
    if(orient & 1) p[d] += size[d];
    glBegin(GL_QUADS);
    for(int k = 0; k < 4; k++)
    {
        vec3 v = p;
        // Corners 0 to 3 go round the rim (low, row, row and column, column), so the quad does not
        // cross itself.
        if(k == 1 || k == 2) v[r] += size[r];
        if(k >= 2) v[c] += size[c];
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
}

void drawsolidbox(const vec3 &origin, const vec3 &size)
{
    for(int o = 0; o < 6; o++) drawboxface(o, origin, size);
}

void draweditselection()
{
    if(!ineditmode) return;
    vec3 eye = playerent ? playerent->pos : vec3(0, 0, 0);
    vec3 target = aimpoint;
    for(int k = 0; k < 3; k++) target[k] = target[k] < 0 ? 0 : (target[k] > worldspan ? worldspan : target[k]);
    vec3 ray = target - eye;
    // With the eye exactly on the target there is no direction to normalise; the hover stays as it
    // was.
    if(!ray.iszero())
    {
        ray.makeunit();
        if(entmoving) dragentities(ray);
        else
        {
            // only entity boxes are picked until the cube cursor lands
            float dist = 0;
            int face = -1;
            // With entity editing off the hit is -1, which makes setentfocus clear the hover.
            int hit = entediting ? pickentity(eye, ray, dist, face) : -1;
            setentfocus(hit, face);
        }
    }
    glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    drawentselection(entmoving != 0);
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// no texture browser yet: it queues no window
void drawtexturegui() {}
