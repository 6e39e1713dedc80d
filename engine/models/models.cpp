#include "engine/models/models.h"

// nothing is loaded yet, so there is nothing to free
void freeallmodels() {}
void releasemodelsgl() {}
