// The server list file: names the browser accepts are written one per line
// and the file is run as a script at the next start. Whatever names come in,
// running the written file must call addserver once per written name with
// exactly that name, and do nothing else.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "engine/net/netinternal.h"
#include "engine/core/ident.h"
#include "engine/core/script.h"
#include "engine/core/console.h"

static std::vector<std::string> seen;
static int printed = 0;

static void recordserver(const char *name) { seen.push_back(name); }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    registercommand("addserver", recordserver, "s");
    fatalcleanup = [](const char *message) { abort(); }; // a finding, not a quiet exit
    consolecapture = [](int category, const char *text) { printed++; };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> names;
    std::string file = "// servers connected to are added here automatically\n\n";
    // each input line is a name some server or user offered
    std::string input((const char *)data, size);
    for(size_t start = 0; start <= input.size();)
    {
        size_t end = input.find('\n', start);
        if(end == std::string::npos) end = input.size();
        std::string name = input.substr(start, end - start).substr(0, fixedstringsize - 1);
        start = end + 1;
        if(name.find('\0') != std::string::npos || !validservername(name.c_str())) continue;
        names.push_back(name);
        file += "addserver " + name + "\n";
    }
    seen.clear();
    printed = 0;
    int idents = identcount();
    char *result = runscript(file.c_str());
    delete[] result;
    if(seen != names) abort();
    if(printed || identcount() != idents) abort();
    return 0;
}
