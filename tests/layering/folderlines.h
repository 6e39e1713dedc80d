// The folder lines of CMakeLists.txt, read as text: each tm_folder( call names
// a folder, its sources, the lower folders it calls (LINKS) and the higher ones
// it still calls until its code moves (UPWARD).  The line order is the folders'
// order, lowest first.
#pragma once
#include <string>
#include <vector>
#include "tests/layering/layering.h"

struct folderline
{
    std::string name, dir;
    std::vector<std::string> links, upward;
};

// The tm_folder( calls of a CMake text, in order.
std::vector<folderline> readfolderlines(const std::string &text);

// Every broken rule, in line order: a LINKS name without a line or on a later
// line ("world names geometry, defined on a later line"), an UPWARD name
// without a line or on an earlier one, and each cycle of the LINKS as its path
// ("cycle: world -> geometry -> world").  UPWARD names are the known upward
// calls and are no part of a cycle.
std::vector<std::string> checkfolderlines(const std::vector<folderline> &lines);

// The include rules the lines give: the engine's folders in line order, a
// seam to each higher folder a line lists as UPWARD, the modules' folders.
layeringrules layeringfromlines(const std::vector<folderline> &lines);
