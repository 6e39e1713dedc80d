// writecfg: the saved configuration, one statement per line in fixed sections.
#include "engine/driver/driver.h"
#include "engine/render/render.h"
#include "util/files.h"
#include "util/text.h"
#include <stdio.h>
#include <string.h>

const char *configfilename() { return gameclient ? gameclient->configfile() : "config.cfg"; }
const char *defaultsfilename() { return gameclient ? gameclient->defaultsfile() : "data/defaults.cfg"; }
const char *autoexecfilename() { return gameclient ? gameclient->autoexecfile() : "autoexec.cfg"; }

void writeheadersection(FILE *f)
{
    fprintf(f, "// automatically written on exit, DO NOT MODIFY\n");
    fprintf(f, "// delete this file to have %s overwrite these settings\n", defaultsfilename());
    fprintf(f, "// modify settings in game, or put settings in %s to override anything\n", autoexecfilename());
    fprintf(f, "\n");
}

void writeplayersection(FILE *f)
{
    if(gameclientcom) gameclientcom->saveplayersettings(f);
}

// The HUD's loaded crosshairs go here ("loadcrosshair" lines) once the HUD
// exists; its writer ends the section with the empty line itself.
void writecrosshairsection(FILE *f) { savecrosshairs(f); }

void writevariablesection(FILE *f)
{
    forallidents([f](ident &id) {
        if(!(id.flagbits & bitpersistent)) return;
        switch(id.kind)
        {
            case kindint: fprintf(f, "%s %d\n", id.label, *id.intstorage); break;
            case kindfloat: fprintf(f, "%s %f\n", id.label, *id.floatstorage); break;
            case kindstring: fprintf(f, "%s [%s]\n", id.label, *id.stringstorage); break;
        }
    });
}

void writebindsection(FILE *f) { savebinds(f); }

// Map-script aliases (overridden) and the map rotation's nextmap_ aliases
// belong to the maps, not to the user.
void writealiassection(FILE *f)
{
    forallidents([f](ident &id) {
        if(id.kind != kindalias || !(id.flagbits & bitpersistent) || id.overridden()) return;
        if(!id.body || !id.body[0] || strstr(id.label, "nextmap_")) return;
        fprintf(f, "\"%s\" = [%s]\n", id.label, id.body);
    });
}

void writecompletionsection(FILE *f) { savecompletions(f); }

static void writesections(FILE *f)
{
    writeheadersection(f);
    writeplayersection(f);
    fprintf(f, "\n");
    writecrosshairsection(f);
    writevariablesection(f);
    fprintf(f, "\n");
    writebindsection(f);
    fprintf(f, "\n");
    writealiassection(f);
    fprintf(f, "\n");
    writecompletionsection(f);
}

void writecfg()
{
    // beside the old file, so the rename stays on one file system
    filereplacement out;
    const char *target = checkedwritepath(configfilename());
    if(!target || !out.begin(target)) return;
    writesections(out.file);
    out.commit();
}
SCRIPTCOMMAND(writecfg, "");
