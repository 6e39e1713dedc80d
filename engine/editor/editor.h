// The world editor: edit mode, the selection record and the frame's cursor,
// the edit guard and the commit of changed geometry, the undo and redo chains
// and the drawing of the selection, the texture list and strip, the texture
// and material edits, entity editing with the entity cursor (entedit.h),
// remipping and the light commands.  The cube editing operations and the
// brush grow here (editorleast.cpp does the least for them until they land).
#pragma once
#include <stdint.h>
#include "util/containers.h"
#include "util/geom.h"
#include "engine/editor/entedit.h"

struct cube;

// The box part of a selection, and the header with which a block of copied
// cubes begins: origin in world units, extent in cells of boxgrid, facing 0..5.
struct boxheader
{
    ivec3 boxorigin;
    ivec3 boxextent;
    int boxgrid;
    int boxfacing;
};

// The editor's selection: 13 ints, also the payload of edit messages.
struct selection
{
    int pickcorner;         // corner 0..3 of the face under the cursor
    int subx, subxsize;     // selected part of the face along the row axis, in half cells
    int suby, subysize;     // the same along the column axis
    ivec3 boxorigin;        // low corner, world units
    ivec3 boxextent;        // size in cells
    int boxgrid;            // cell size
    int boxfacing;          // selected face 0..5 (-1 only in prevsel)

    boxheader box() const { return boxheader{boxorigin, boxextent, boxgrid, boxfacing}; }
};

extern selection cursel;
extern int undomegs;

// rows and columns of the plane across each dimension
extern const int rowaxis[3], colaxis[3];

void switcheditmode(bool force);
bool editguard(bool skipview); // true refuses, with the message
// the world's remip with the local edit event first (its peers remip too)
void remiplocal();
// the same for a world that changed only inside the box [lo, hi) (remipregion)
void remiplocal(const ivec3 &lo, const ivec3 &hi);
// the remip, then the faces merged; not local: the geometry built anew as well
void remipworld(bool local);
void cubecancel();
void cancelsel();               // the cube selection and the entity selection
void invalidateprevsel();       // the next undo snapshot is taken whatever the selection

// The box's geometry is thrown away (and cubes touching its faces lose theirs);
// the commit rebuilds what has none.  Several marks may share one commit.
void markchanged(const boxheader &b, bool commit);
inline void markchanged(const selection &s, bool commit) { markchanged(s.box(), commit); }
void commitedits();
// the vertex arrays and merged faces of a subtree, for cubes an edit changes
void dropsubtreegeom(cube &c);
extern bool editschanged; // marked since the last commit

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

// drawing of boxes in the frame, plain GL; faces lie 0.2 outside while the
// world renderer's outline is on
void drawboxface(int orient, const vec3 &origin, const vec3 &size);
void drawsolidbox(const vec3 &origin, const vec3 &size, int scale = 1);
// the frame's cursor, then the cursor face, the selection and the entity
// boxes; the HUD calls it in edit mode, telling whether the mouse pointer is
// on a GUI window (then no entity takes the focus and no face is drawn)
void draweditselection(bool overgui);

// ---------------------------------------------------------------------------
// What the map files and the HUD ask of the editor

// the texture slots, most recently used first; map files keep the list
dynarray<uint16_t> &recenttextures();

// What the texture browser (engine/ui) takes: the list, filled to the slot
// count by filltexmru, its current place and last painted slot, the first glow
// picture of a slot (null none), and the settings allfaces (paint every face),
// thumbtime (ms between new thumbnails) and texgui2d (a window on the screen)
struct texslot;
struct gltexture;
extern dynarray<uint16_t> texmru;
extern int curtexindex, lasttex;
void filltexmru();
gltexture *slotglowtexture(const texslot &slot);
extern int allfaces, thumbtime, texgui2d;
// the HUD's selection size: leaf cubes under the box; -m: the box is one cube m times the grid
extern int selcubecount;
// the strip of recently used textures at the right edge of the HUD after a texture edit
void drawtexturestrip(int w, int h);

// The cube operations on a selection, as the game modules apply the edits of
// other players (local clear) or the editor its own (local set, reported to
// the game module). A clipboard holder keeps one player's copied block.
struct editclip;
void applyeditface(int dir, int mode, selection &sel, bool local); // sel follows the pushed face
void applyedittex(int tex, bool allfaces, const selection &sel, bool local);
void applyeditmat(int mat, const selection &sel, bool local);
void applyflip(const selection &sel, bool local);
void applycopy(editclip *&clip, const selection &sel, bool local);
void applypaste(editclip *&clip, selection &sel, bool local); // sel takes the block's extent
void applyrotate(int dir, selection &sel, bool local); // sel is squared across its facing
void applyreplace(int oldtex, int newtex, const selection &sel, bool local);
void applydelcube(const selection &sel, bool local);
void freeeditclip(editclip *&clip);

// The receiver's check of a selection from another player before any worker
// runs with it (operation: the edit event code); copy and paste are also held
// to maxeditcells cells.
extern int maxeditcells;
bool selectionvalid(const selection &sel, int operation);
