// What the editor's own files share: the cursor state, the editor's settings,
// the cube walk of a box, the edge routines of the edit operations and the
// pieces of the selection drawing.
#pragma once
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"

struct cube;
struct cubeextension;
struct texslot;
struct gltexture;
struct g3d_gui;

// ---------------------------------------------------------------------------
// Edit mode, selection and grid (editmode.cpp)

extern selection prevsel;
extern bool selactive;           // a selection exists; else cursel follows the cursor
extern int editgrid;             // grid size in world units
extern int curface;              // facing of the face under the cursor
extern ivec3 curcube, curcorner; // the grid cell under the cursor; the hit in half cells
extern ivec3 dragcube, dragcorner;
extern bool hmapselactive;
extern int hmapfacing;
extern vec3 movedest, movehandle;

extern int dragging, moving, gridpower, passthroughsel, editing, selectcorners, hmapedit, gridlookup,
    passthroughcube, brushx, brushy, bypassheightmapcheck, invalidcubeguard, selectionsurf;

void reorient();

// ---------------------------------------------------------------------------
// The cursor (cursor.cpp)

// counts into selcubecount the leaves under cursel's box among the 8 cubes
// of an array at origin whose children have the given size
void countselcubes(const cube *c, const ivec3 &origin, int size);
// lastfoundpos and lastfoundsize become the editgrid cell of a point inside
// the cube the last lookup found
void fitfoundtogrid(int x, int y, int z);
void spanselection();

// what this frame's cursor found, for its drawing
struct cursorframe
{
    bool moving = false;     // the selection is being moved: no cursor face
    bool entfocused = false; // an entity is under the cursor
    bool overgui = false;    // the mouse pointer is on a GUI window
};
// overgui: the mouse pointer is on a GUI window this frame
cursorframe updatecursor(bool overgui);

// ---------------------------------------------------------------------------
// Guard and commit (commit.cpp)

extern bool mergesinvalidated; // the merged-surface notice was shown in this marking

// the cube at block coordinates x (row axis), y (column axis) and layer z
// counted inward from the selected face (negative: in front of it)
cube &blockcell(int x, int y, int z, const boxheader &b, int size);
// where blockcell looks: the cell's origin in the world
ivec3 blockcellorigin(int x, int y, int z, const boxheader &b);

// ---------------------------------------------------------------------------
// Cube blocks, the clipboard and the cube records of undo (blocks.cpp, undo.cpp)

// the box header, then boxextent.x·y·z cubes in cell order
// (z × extent[C] + y) × extent[R] + x, each a deep copy owning its subtree
struct cubeblock : boxheader
{
    int cells() const { return boxextent.x * boxextent.y * boxextent.z; }
    cube *cubes() { return (cube *)(this + 1); }
    const cube *cubes() const { return (const cube *)(this + 1); }
};

struct editclip
{
    cubeblock *clipblock = nullptr;
};
extern editclip *localclip;

// shape, face slots and subtree; of the extension only a nonzero material
cube clonecube(const cube &c);
// target made a clone of source, for a box marked right after: a leaf may
// keep target's extension, emptied
void replacecube(const cube &source, cube &target);
// a new block of clones of the box's cells looked up with the given size
cubeblock *copyblockcubes(const boxheader &b, int size);
// the same for the box's cells at its grid, the world left untouched: a cell
// inside a larger leaf is cloned as a subdivision would give it
cubeblock *copyblockcells(const boxheader &b);
// the extension's vertex-array chain and entity lists as a marking leaves them
bool extensionasmarked(const cubeextension &e);
// marking b would change nothing outside the part that marking part reaches
// (none for an empty extent) but the geometry the commit builds again as it was
bool markingkeptoutside(const boxheader &b, const boxheader &part);
// the part of box b, where block is pasted (b's extent clipped to the
// world), whose cells the paste would change; false when b is off the grid
bool pastechangedpart(const cubeblock &block, const boxheader &b, boxheader &part);
// the block's cells in that part of b pasted, b on the grid
void pasteblockpart(const cubeblock &block, const boxheader &b, const boxheader &part);
void freecubeblock(cubeblock *b, bool freeblock);

// a cube record of the cells of the box (null for a box outside the world
// or beyond maxeditcells cells), the found sizes behind the cubes
undorecord *snapshotsel(const selection &sel);
void undoselection(const selection &sel);
// puts each cell of a cube record back at the size it was found, marking its box
void restorecuberecord(undorecord *r);
// the box cut down to the cells that lie inside the world
selection clipselection(const selection &sel);
// the snapshot every worker takes of cursel: none for an unchanged box, a
// zero extent or in multiplayer
// the same box, grid and facing
inline bool sameselbox(const selection &a, const selection &b)
{
    return a.boxorigin == b.boxorigin && a.boxextent == b.boxextent && a.boxgrid == b.boxgrid &&
           a.boxfacing == b.boxfacing;
}
void undounlesssame();

// ---------------------------------------------------------------------------
// The edit-worker frame (worker.cpp).  Every worker runs: (1) the event to the
// game module when local, (2) its own preparation, which may change the
// selection, then editworker: (3) the undo snapshot of cursel, (4) the walk
// over the cells, (5) markchanged with commit.  Remote callers have checked
// their selection with selectionvalid; local ones pass the world-bound test.

enum
{
    editcodeface = 0,
    editcodetex,
    editcodemat,
    editcodeflip,
    editcodecopy,
    editcodepaste,
    editcoderotate,
    editcodereplace,
    editcodedelcube,
    editcoderemip
};

// step 1: a local edit goes to the game module (arg3 is always 0)
void sendeditevent(const selection &sel, int code, int arg1, int arg2, bool local);
// facing 0..5, a power-of-two grid, the box inside the world (64-bit sums)
bool selectioninworld(const selection &sel);
// the cells of a box, layer outermost, then column, then row (the order of a
// cube block), each cube looked up as blockcell does with the given size
template<class F> void forblockcoords(const boxheader &b, F &&visit)
{
    int d = b.boxfacing >> 1, r = rowaxis[d], c = colaxis[d];
    for(int z = 0; z < b.boxextent[d]; z++)
        for(int y = 0; y < b.boxextent[c]; y++)
            for(int x = 0; x < b.boxextent[r]; x++) visit(x, y, z);
}
template<class F> void forblockcells(const boxheader &b, int size, F &&visit)
{
    forblockcoords(b, [&](int x, int y, int z) { visit(blockcell(x, y, z, b, size), x, y, z); });
}
// the walk of the workers: larger leaves are subdivided down to the grid
template<class F> void forcells(const selection &sel, F &&visit) { forblockcells(sel.box(), sel.boxgrid, visit); }
// steps 3..5; visit(cube &, x, y, z).  Nothing happens for a box outside the world.
template<class F> void editworker(const selection &sel, F &&visit)
{
    if(!selectioninworld(sel)) return;
    undounlesssame();
    forcells(sel, visit);
    markchanged(sel, true);
}

// ---------------------------------------------------------------------------
// Face pushing (editface.cpp)

// the material shared by a subtree: a leaf's, or child 7's when every child agrees; else 0
int commonmaterial(const cube &c);
// moves edge (x, y) of dimension d at side dc by dir, with every edge of that
// face whose corner lies on the same point
void pushlinkedcorner(cube &c, int d, int x, int y, int dc, int dir);

// ---------------------------------------------------------------------------
// Cube edges (edges.cpp).  An edge byte holds two positions 0..8 along one
// edge, start in the low nibble; an edge word the four edges of a dimension.

inline int edgeclamp(int p) { return p < 0 ? 0 : (p > 8 ? 8 : p); }
// which 0 moves the start, 1 the end (each dragging the other along when it
// passes it); any other only the end
void pushedge(uint8_t &edge, int delta, int which);
uint32_t flipedgeword(uint32_t word);
uint32_t swapedgepairs(uint32_t word);
uint32_t swapedgehalves(uint32_t word);
uint32_t swapmiddleedges(uint32_t word);
// a takes b's content, b c's, c d's and d a's
void cyclefourcubes(cube &a, cube &b, cube &c, cube &d);
// the corner with side bit 0 on the row axis of d, bit 1 on its column axis
// and bit 2 on d itself, mirrored across the row axis
void mirrorcorner(cube &c, int d, int corner);

// ---------------------------------------------------------------------------
// Selection drawing (seldraw.cpp)

// the four corners of a box face in drawing order
void boxfacecorners(int orient, const vec3 &origin, const vec3 &size, vec3 corners[4]);
// the grid lines over a face of a box of extent cells of size g, two points a
// segment; the lines along the box's low edges are left to the box outline
void selgridsegments(int orient, const vec3 &origin, const vec3 &extent, float g, dynarray<vec3> &out);
void drawselgrid(int orient, const vec3 &origin, const vec3 &extent, float g);
// the edge of the marker at a selection's origin corner
inline float cornermarkeredge(int grid)
{
    float k = grid * 0.25f;
    return k > 2 ? 2 : k;
}
void drawselection(const cursorframe &f);

// ---------------------------------------------------------------------------
// Copy, paste, rotate, flip and delete (blockedits.cpp)

// the extent of the block in the local clipboard; false while it is empty
bool localclipextent(ivec3 &extent);
// a quarter turn about dimension d, and the mirror along it, of a whole subtree
void rotatecube(cube &c, int d);
void flipcube(cube &c, int d);

// ---------------------------------------------------------------------------
// The heightmap brush (heightmap.cpp)

// the face's slot is one hmapselect listed (the caller asks about the selection)
bool hmapexcludedface(const cube &c, int orient);
// one heightmap stroke of editface while hmapedit is 1
void hmaprun(int dir, int mode);

// ---------------------------------------------------------------------------
// The texture list and the strip (texlist.cpp, texstrip.cpp)

extern int texstriptime;
void texmrufront();

// one place of the strip in its 1800-high projection; slot -1 leaves it empty
struct texstripplace
{
    int slot, x, y, size;
};
enum { texstripplaces = 7 };
void layouttexturestrip(int virtualwidth, texstripplace places[texstripplaces]);

// ---------------------------------------------------------------------------
// Texture and material edits (texedit.cpp)

extern int replacedtex;
extern selection lasttexsel;
