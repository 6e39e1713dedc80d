// Models: the registry of loaded models and their formats. Until the model
// code lands this holds the entries the shell calls.
#pragma once

// deletes every model of the registry (at exit)
void freeallmodels();
// drops the GL side of every loaded model; they rebuild it when next drawn
void releasemodelsgl();
