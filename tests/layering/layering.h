// The layering checker: reads the #include lines of the tree's folders and
// names every include that crosses a seam the wrong way.
#pragma once
#include <string>
#include <vector>

struct layeringrules
{
    // the engine's folders from the earliest subsystem to the latest
    std::vector<std::string> order;
    // the seams by which an earlier folder calls later doors (the UPWARD of
    // its folder line): folder, then the later folders whose doors it may include
    struct seam
    {
        std::string from;
        std::vector<std::string> to; // "*": every later door
    };
    std::vector<seam> seams;
    // the headers of the game-module seam, open to every folder and module
    std::vector<std::string> moduleseam;
    // the game modules' top folders
    std::vector<std::string> modules;
};

// Every broken rule as "file: #include "x": why", in file order; the paths
// are relative to root, which holds util/, engine/ and the module folders.
std::vector<std::string> checklayering(const std::string &root, const layeringrules &rules);
