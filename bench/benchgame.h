// What the benchmarks that are the game itself with one more command share:
// a fresh home with its packages/base/, the engine's own lines sent nowhere
// while the figures go to the real standard output, the game started on the
// command, and at the end the home removed and the process gone at once.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include "engine/driver/driver.h"
#include "util/containers.h"
#include "util/text.h"

struct benchgame
{
    char home[32] = "/tmp/tmgamebenchXXXXXX";
    FILE *out = nullptr; // the real standard output

    // false when the home or the output cannot be made
    bool open()
    {
        if(!mkdtemp(home)) return false;
        fixedstring cmd;
        formatfixed(cmd, "mkdir -p %s/packages/base", home);
        if(system(cmd)) return false;
        fflush(stdout);
        out = fdopen(dup(1), "w");
        return freopen("/dev/null", "w", stdout) != nullptr;
    }

    // the game with the home, the options and the start-up script command last
    int run(const char *program, const dynarray<const char *> &options, const char *command)
    {
        fixedstring homearg, commandarg;
        formatfixed(homearg, "-q%s", home);
        formatfixed(commandarg, "-x%s", command);
        dynarray<char *> args;
        args.append((char *)program);
        args.append(homearg);
        for(const char *o : options) args.append((char *)o);
        args.append(commandarg);
        args.append(nullptr);
        return shellmain(args.length - 1, args.data);
    }

    // from the command, when the figures are out
    [[noreturn]] void finish()
    {
        fclose(out);
        fixedstring cmd;
        formatfixed(cmd, "rm -rf %s", home);
        if(system(cmd)) {}
        fflush(stdout);
        _exit(0);
    }
};
