#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

// No vertex arrays are built yet; the rebuild still owes the renderer its
// environment-map probes and their captures.
void rebuildworldgeometry(bool envmaps)
{
    if(!envmaps) return;
    collectenvmaps();
    if(envprobes.empty()) return;
    showprogress(0, "generating environment maps...");
    for(envprobe &p : envprobes) p.texture = captureenvmap(p.position, p.size ? p.size : envmapsize);
}
