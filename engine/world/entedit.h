// Entity editing: the entity selection and the commands that change entities,
// their undo snapshots, edits from other players, the entity cursor with
// dragging and drawing, map-model triggers and the import of predecessor maps.
#pragma once
#include "engine/world/map.h"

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

extern dynarray<int> selectedents;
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

void entpickbox(const mapentity &e, vec3 &bmin, vec3 &bsize);
bool setentfocus(int index, int orient);
void dragentities(const vec3 &ray);
void drawentselection(bool moving);
void drawentradius(mapentity &e);
bool pointinselection(const selection &sel, const vec3 &p);
bool anyentselected();
// the entity whose pick box the ray enters first, with the face; -1 for none
int pickentity(const vec3 &origin, const vec3 &ray, float &dist, int &orient);

// ---------------------------------------------------------------------------
// Import of predecessor-format maps

extern int importkvadremip;
bool importkvad(const char *name);

// what reading a predecessor map stream found; a bad square code is fatal to the command
enum { kvadstreamok = 0, kvadstreambadheader, kvadstreamcorrupt, kvadstreambadcode };
// reads and checks a whole stream (file or memory) and prepares its squares, leaving the world alone
int checkkvadstream(mapreader &r);
