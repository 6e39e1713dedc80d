// libFuzzer target of the predecessor-map importer: the input is an
// uncompressed .kgz stream.  Whatever the bytes, reading must end with read,
// refused or a bad square code (which the command makes fatal), and the
// grid work that follows a good read must stay inside the grid.
// Built with -DKVADSEEDS instead, it writes the seed maps (as .kgz) into the
// directory named on its command line.
#include <stdint.h>
#include <stddef.h>
#include <stdio.h>
#include "engine/world/map.h"
#include "engine/driver/driver.h"

#ifndef KVADSEEDS
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    mapreader r;
    r.usememory(data, size);
    checkkvadstream(r);
    return 0;
}
#else
#include "tests/fixtures/kvad/kgzwriter.h"

static void grid(kgz::writer &w, int side, int kind)
{
    for(int y = 0; y < side; y++)
        for(int x = 0; x < side; x++)
        {
            bool border = x == 0 || y == 0 || x == side - 1 || y == side - 1;
            if(border) w.solid(1, (x * 37 + y * 11) & 0xFF);
            else if(kind == 0) w.column(4, 0, 4);
            else w.column(1 + (x + y) % 5, (x * 3) % 7 - 3, 2 + (y * 5) % 9, (x * 53 + y * 29) & 0xFF);
        }
}

int main(int argc, char **argv)
{
    if(argc < 2) return 1;
    struct seed
    {
        const char *name, *magic;
        int version, sizebits, ents, kind;
    } seeds[] = {
        {"room", "KVAD", 5, 2, 2, 0},     {"mixed", "KVAD", 5, 3, 3, 1}, {"version1", "KVAD", 1, 2, 1, 1},
        {"version2", "KVAD", 2, 2, 1, 1}, {"version3", "KVAD", 3, 2, 0, 1}, {"acmp", "ACMP", 5, 2, 2, 1},
        {"newer", "KVAD", 6, 3, 2, 1},
    };
    for(auto &s : seeds)
    {
        kgz::writer w;
        w.header(s.magic, s.version, s.sizebits, s.ents);
        for(int i = 0; i < s.ents; i++) w.entity(i, i + 1, 2, 64 + i, 3 + i * 5, 9, 1, 2);
        grid(w, 1 << s.sizebits, s.kind);
        char path[512];
        snprintf(path, sizeof(path), "%s/%s.kgz", argv[1], s.name);
        if(!w.write(path)) return 1;
    }
    // copies and runs, and a large grid made mostly of runs
    kgz::writer copies;
    copies.header("KVAD", 5, 3, 0);
    copies.solid();
    copies.run(8);
    copies.column(2, -2, 6, 40);
    copies.copy();
    copies.column(3, 0, 4, 200);
    copies.run(40);
    copies.solid(1, 7);
    copies.run(255);
    kgz::writer large;
    large.header("KVAD", 5, 9, 0);
    large.solid();
    large.run(255);
    large.column(1, -128, 127, 255);
    large.run(255);
    large.column(2, 10, -10, 255);
    large.run(255);
    large.solid();
    for(int i = 0; i < 1100; i++) large.run(255);
    kgz::writer badcode;
    badcode.header("KVAD", 5, 2, 0);
    badcode.solid();
    badcode.byte(6);
    char path[512];
    snprintf(path, sizeof(path), "%s/copies.kgz", argv[1]);
    if(!copies.write(path)) return 1;
    snprintf(path, sizeof(path), "%s/large.kgz", argv[1]);
    if(!large.write(path)) return 1;
    snprintf(path, sizeof(path), "%s/badcode.kgz", argv[1]);
    return badcode.write(path) ? 0 : 1;
}
#endif
