// What the benchmarks that load maps share: their arguments, a fresh home that is also the
// working folder (without the repository's textures at hand no map asks for
// GL), the maps copied into its packages/base/ as bench0, bench1, ..., the
// console silenced and the engine's standard output sent nowhere while the
// figures go to the real one.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "engine/world/world.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"
#include "engine/driver/driver.h"

struct benchmaps
{
    const char *paths[8];
    int rounds = 5;
    char home[32] = "/tmp/tmmapbenchXXXXXX";
    bool copied[8] = {false};
    int count = 0;
    FILE *out = nullptr; // the real standard output

    static void quiet(int category, const char *text) {}

    // MAP.ogz ... [-r rounds] into paths and rounds; false without a map
    bool readargs(int argc, char **argv, const char *usage)
    {
        for(int i = 1; i < argc; i++)
        {
            if(!strcmp(argv[i], "-r") && i + 1 < argc) rounds = atoi(argv[++i]);
            else if(count < 8) paths[count++] = argv[i];
        }
        if(rounds < 1 || rounds > 50) rounds = 5;
        if(!count) fprintf(stderr, "usage: %s\n", usage);
        return count > 0;
    }

    // false when the home cannot be made
    bool open()
    {
        if(!mkdtemp(home)) return false;
        fixedstring cmd, homedir;
        formatfixed(homedir, "%s/", home);
        sethomepath(homedir);
        formatfixed(cmd, "mkdir -p %s/packages/base", home);
        if(system(cmd)) return false;
        for(int m = 0; m < count; m++)
        {
            formatfixed(cmd, "cp %s %s/packages/base/bench%d.ogz", paths[m], home, m);
            copied[m] = !system(cmd);
        }
        if(chdir(home)) return false;
        consolecapture = quiet;
        fflush(stdout);
        out = fdopen(dup(1), "w");
        return freopen("/dev/null", "w", stdout) != nullptr;
    }
    bool load(int m) const
    {
        if(m < 0 || m >= count || !copied[m]) return false;
        fixedstring name;
        formatfixed(name, "bench%d", m);
        return loadmap(name, nullptr);
    }
    void close()
    {
        fixedstring cmd;
        formatfixed(cmd, "rm -rf %s", home);
        if(system(cmd)) {}
    }
};
