// The executable's entry: everything else lives in the engine.
#include "engine/driver/driver.h"

int main(int argc, char **argv) { return shellmain(argc, argv); }
