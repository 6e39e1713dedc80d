// The engine core: script identifiers, the script language, the console and the
// saved configuration.
#pragma once
#include "util/util.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/core/console.h"
#include "engine/core/config.h"
#include "engine/core/writefile.h"
