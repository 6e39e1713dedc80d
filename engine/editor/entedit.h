// Entity editing: the entity selection and the commands that change entities,
// their undo snapshots, edits from other players, and the entity cursor with
// dragging and drawing.
#pragma once
#include "engine/world/world.h"

struct selection;
struct undorecord;

// ---------------------------------------------------------------------------
// Entity selection and editing commands

// the edit bracket: change(e) is applied between unlinking and relinking
struct entchange
{
    virtual void apply(mapentity &e) = 0;
};
void editentity(int index, entchange &change, bool report);
void setentitykind(int index, int kind, bool report); // e.g. deleting with kind 0

// the hovered and focused entity; a map reset clears the hover
extern int efocus, enthover, entorient, oldhover;
extern bool undonext, entdragstart;
extern int entloopdepth;
extern int entediting, entmoving, entselsnap, entmovingshadow, showentradius, entitysurf, entdrop,
    entautoviewdist;

// an entity edit from the network may grow the vector only below this index
enum { maxnetentindex = 1 << 16 };

void editselection(entchange &change); // the selection, or the focus inside a loop
bool noentedit();                   // true refuses (and says so outside edit mode)
void entadd(int index);
bool entselecttoggle(int index);    // true when it became selected
void entcancel();
undorecord *entundorecord();        // the selected entities as they are now, null for none
void makeundoent();
undorecord *entundoinverse(undorecord *r);
void restoreentundo(undorecord *r);
bool dropentity(mapentity &e, int mode);
void placenewentity(int kind, int a0, int a1, int a2, int a3);
void applyentedit(int index, const vec3 &pos, int kind, int a0, int a1, int a2, int a3, bool fix);

// the stored entries of an entity undo record: index, then the 24 stored bytes
enum { entundoentry = 4 + storedentitysize };

// ---------------------------------------------------------------------------
// Entity cursor, dragging and drawing

bool setentfocus(int index, int orient);
void dragentities(const vec3 &ray);
void drawentselection(bool moving);
void drawentradius(mapentity &e);
bool pointinselection(const selection &sel, const vec3 &p);
bool anyentselected();
// the entity whose pick box the ray enters first, with the face; -1 for none
int pickentity(const vec3 &origin, const vec3 &ray, float &dist, int &orient);
