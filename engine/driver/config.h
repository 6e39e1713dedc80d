// The saved configuration: a script of everything the user changed, rewritten
// as a whole by writecfg and at quit, run at start-up.
#pragma once
#include <stdio.h>

// The game module's file names; before a module is started the shooter's.
const char *configfilename();
const char *defaultsfilename();
const char *autoexecfilename();

// The script command: writes the configuration to a temporary file beside the
// old one and renames it over it, so a failed write leaves the old file.
// A file that cannot be written is skipped silently.
void writecfg();

// The sections in file order: player settings come from the game module,
// crosshairs from the HUD (not there yet), bindings from the key map,
// completions from the command line.
void writeheadersection(FILE *f);
void writeplayersection(FILE *f);
void writecrosshairsection(FILE *f);
void writevariablesection(FILE *f);
void writebindsection(FILE *f);
void writealiassection(FILE *f);
void writecompletionsection(FILE *f);
