// Painting texture slots onto the selected faces, stepping through the
// recently used textures, picking up the texture under the selection,
// replacing one slot by another in the whole world, and setting materials.
// The workers replay other players' edits the same way on every machine.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/shell/gamemodule.h"
#include "engine/core/core.h"

int replacedtex = -1;
selection lasttexsel;

// ---------------------------------------------------------------------------
// Texture edits

struct texturepaint
{
    int slot;
    int facing; // -1 every face
    bool search; // still looking for the slot that replace replaces
};

static void setsubtreetexture(cube &c, texturepaint &p)
{
    if(p.facing < 0)
        for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(p.slot);
    else
    {
        int f = visibletexface(c, p.facing);
        if(p.search)
        {
            if(replacedtex < 0) replacedtex = c.facetex[f];
            if(replacedtex != c.facetex[f]) p.search = false;
        }
        c.facetex[f] = uint16_t(p.slot);
    }
    if(c.subcubes)
        for(int i = 0; i < 8; i++) setsubtreetexture(c.subcubes[i], p);
}

void applyedittex(int tex, bool allfaces, const selection &sel, bool local)
{
    if(local)
    {
        if(allfaces || !sameselbox(sel, lasttexsel)) replacedtex = -1;
        lasttexsel = sel;
    }
    texturepaint p = {tex, allfaces || sel.boxfacing < 0 ? -1 : sel.boxfacing, local && !allfaces && replacedtex < 0};
    sendeditevent(sel, editcodetex, tex, allfaces ? 1 : 0, local);
    editworker(sel, [&](cube &c, int, int, int) { setsubtreetexture(c, p); });
}

static void replacesubtreetexture(cube &c, int oldtex, int newtex)
{
    for(int o = 0; o < 6; o++)
        if(c.facetex[o] == oldtex) c.facetex[o] = uint16_t(newtex);
    if(c.subcubes)
        for(int i = 0; i < 8; i++) replacesubtreetexture(c.subcubes[i], oldtex, newtex);
}

// No undo record and no changed box: the whole world is rebuilt.
void applyreplace(int oldtex, int newtex, const selection &sel, bool local)
{
    sendeditevent(sel, editcodereplace, oldtex, newtex, local);
    for(int i = 0; i < 8; i++) replacesubtreetexture(octroot[i], oldtex, newtex);
    rebuildworldgeometry(false);
}

static void edittex(int *step)
{
    if(editguard(false)) return;
    filltexmru();
    texstriptime = 5000;
    int count = texslotcount();
    // nothing to choose from without slots
    if(count <= 0) return;
    if(!sameselbox(cursel, prevsel)) texmrufront();
    int i = curtexindex < 0 ? 0 : curtexindex + *step;
    if(i < 0) i = 0;
    if(i > count - 1) i = count - 1;
    curtexindex = i;
    lasttex = texmru[i];
    applyedittex(lasttex, allfaces != 0, cursel, true);
}
SCRIPTCOMMAND(edittex, "i");

static void gettex()
{
    if(editguard(false) || unsigned(cursel.boxfacing) >= 6) return;
    filltexmru();
    int t = -1;
    forcells(cursel, [&](cube &c, int, int, int) { t = c.facetex[cursel.boxfacing]; });
    for(int i = 0; i < texslotcount() && i < texmru.length; i++)
        if(texmru[i] == t)
        {
            curtexindex = i;
            texmrufront();
            return;
        }
}
SCRIPTCOMMAND(gettex, "");

static void replace()
{
    if(editguard(false)) return;
    if(replacedtex < 0)
    {
        consoleprint(lineerror, "can only replace after a texture edit");
        return;
    }
    applyreplace(replacedtex, lasttex, cursel, true);
}
SCRIPTCOMMAND(replace, "");

// ---------------------------------------------------------------------------
// Material edits

// the value and keep mask an edited material's id gives each leaf
static void materialeditvalue(int id, int &value, int &keep)
{
    value = id;
    if((id & matvolume) == 0)
    {
        // clip and death keep the volume; clip replaces the old clip bits
        keep = (id & matclip) == 0 ? 0xff : 0xff & ~matclip;
        return;
    }
    keep = 0;
    if((id & matvolume) == materialglass) value += materialclip;
    if((id & matvolume) == materiallava) value += materialdeath;
}

struct materialpaint
{
    int value, keep;
};

static void setsubtreematerial(cube &c, const materialpaint &p)
{
    if(c.subcubes)
    {
        for(int i = 0; i < 8; i++) setsubtreematerial(c.subcubes[i], p);
        return;
    }
    // air clears without making extensions
    if((p.value & 0xff) == 0)
    {
        if(c.extinfo) c.extinfo->matid = 0;
        return;
    }
    cubeextension *e = getcubeextension(c);
    e->matid = uint8_t((e->matid & p.keep) | p.value);
}

void applyeditmat(int mat, const selection &sel, bool local)
{
    materialpaint p;
    materialeditvalue(mat, p.value, p.keep);
    // the event carries the id: every receiver derives the same value and mask
    sendeditevent(sel, editcodemat, mat, 0, local);
    editworker(sel, [&](cube &c, int, int, int) { setsubtreematerial(c, p); });
}

static void editmat(const char *name)
{
    if(editguard(false)) return;
    int id = materialbyname(name);
    if(id < 0)
    {
        consoleprint(lineerror, "unknown material \"%s\"", name);
        return;
    }
    applyeditmat(id, cursel, true);
}
SCRIPTCOMMAND(editmat, "s");
