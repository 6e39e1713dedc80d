// The script reader and executor over any text, as a map's configuration
// could hold it: whatever the text, the run must end (the depth, text and
// loop limits hold), leave the executor at the top level and lose nothing
// to the sanitizers. Runs as a map's script, so loops are held to the map's
// budget (made small here to keep each input short).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/core/console.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fatalcleanup = [](const char *message) { abort(); }; // a finding, not a quiet exit
    consolecapture = [](int category, const char *text) {
        // every line fits a console line, whatever the script printed
        if(strlen(text) >= consolelinesize) abort();
    };
    maplooplimit = 2000;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    overridemode = true;
    char *result = runscript(text.c_str());
    delete[] result;
    // a second run of the same text starts clean: nothing of the first is left unwinding
    if(runscriptint("result 7") != 7) abort();
    overridemode = false;
    // what the map's script set is undone as at a map change, and its sleeps go
    revertoverrides();
    dropsleeps(false);
    return 0;
}
