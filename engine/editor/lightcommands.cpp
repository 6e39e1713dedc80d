// The light commands of the editor: calclight checks its quality, puts up the
// progress background, remips the world and has the whole map baked anew;
// patchlight, refused where editing is, bakes only the faces still without a
// lightmap.  The bake itself is the geometry's.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

static void calclight(int *quality)
{
    if(!setlightquality(*quality))
    {
        consoleprint(lineerror, "valid range for calclight quality is -2..3");
        return;
    }
    showbackground("computing lightmaps... (esc to abort)", nullptr, nullptr);
    remipworld(true);
    bakelightmaps();
}
SCRIPTCOMMAND(calclight, "i");

static void patchlight(int *quality)
{
    if(editguard(true)) return;
    if(!setlightquality(*quality))
    {
        consoleprint(lineerror, "valid range for patchlight quality is -2..3");
        return;
    }
    showbackground("patching lightmaps... (esc to abort)", nullptr, nullptr);
    patchlightmaps();
}
SCRIPTCOMMAND(patchlight, "i");
