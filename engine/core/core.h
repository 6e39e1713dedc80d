// The engine core: script identifiers, the script language and the console.
// It rests on util alone; what it needs of the shell (the key that runs an
// action, the way out of a fatal error) the shell hands in as hooks.
#pragma once
#include "util/util.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/core/console.h"
#include "engine/core/writefile.h"
