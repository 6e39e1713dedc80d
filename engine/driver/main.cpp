// The executable's entry: everything else lives in the engine.
#include "engine/shell/shell.h"

int main(int argc, char **argv) { return shellmain(argc, argv); }
