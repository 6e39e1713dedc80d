// The world editor: edit mode, the selection record, the undo and redo
// chains, and the per-frame cursor.  For now it holds what entity editing
// needs; the cube editing operations, the brush and the texture browser grow
// here (editorleast.cpp does the least for what the map and the HUD ask).
#pragma once
#include <stdint.h>
#include "util/containers.h"
#include "util/geom.h"

// The editor's selection: 13 ints, also the payload of edit messages.
struct selection
{
    int pickcorner;         // corner 0..3 of the face under the cursor
    int subx, subxsize;     // selected part of the face along the row axis, in half cells
    int suby, subysize;     // the same along the column axis
    ivec3 boxorigin;        // low corner, world units
    ivec3 boxextent;        // size in cells
    int boxgrid;            // cell size
    int boxfacing;          // selected face 0..5
};

extern selection cursel;
extern bool ineditmode;
extern int undomegs;

// rows and columns of the plane across each dimension
extern const int rowaxis[3], colaxis[3];

void switcheditmode(bool force);
bool editguard(bool skipview); // true refuses, with the message
void cancelsel();

// One node of the undo or redo chain.  An entity record carries ententries
// entries of 28 bytes right behind the header.
struct undorecord
{
    undorecord *prevrec, *nextrec;
    int recbytes;   // charged against the budget
    int recstamp;   // realclock when made; records of one stamp go together
    int ententries; // 0 cube record, n > 0 entity record

    uint8_t *payload() { return (uint8_t *)(this + 1); }
};

struct undolist
{
    undorecord *oldest = nullptr, *newest = nullptr;
    bool empty() const { return !newest; }
    int count() const;
    void append(undorecord *r);
    undorecord *popnewest();
    undorecord *popoldest();
};

extern undolist undochain, redochain;
extern int undobytes;

undorecord *newentundorecord(int entries);
void freeundorec(undorecord *r);
void pushundo(undorecord *r);
void trimundos(int limit); // in bytes; 0 empties both chains
void stepundo(undolist &from, undolist &to, const char *name);

// the plane {coordinate d = offset} under the ray from the player's eye
void rayplanehit(const vec3 &entpos, const vec3 &ray, int d, float offset, vec3 &handle, vec3 &dest, bool first);

// drawing of boxes in the frame, plain GL
void drawboxface(int orient, const vec3 &origin, const vec3 &size);
void drawsolidbox(const vec3 &origin, const vec3 &size);
// the cursor of the frame and the entity boxes; the HUD calls it in edit mode
void draweditselection();

// the texture browser's window, queued once a frame by the GUI
void drawtexturegui();

// ---------------------------------------------------------------------------
// What the map files and the HUD ask of the editor

// the recently used texture slots, most recent first; map files keep the list
dynarray<uint16_t> &recenttextures();
// the HUD's selection size: cubes selected; -n: a 1/n part of one cube
extern int selcubecount;
// the texture browser's strip along the bottom of the HUD
void drawtexturestrip(int w, int h);
