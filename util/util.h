// Shared utilities used by every other folder: containers, fixed text, files,
// random numbers, the byte buffer with its compact integers, and math.
#pragma once
#include "util/containers.h"
#include "util/text.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/bytebuffer.h"
#include "util/geom.h"
