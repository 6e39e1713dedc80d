// What the layering tests share: a whole text file (empty when it cannot be
// read), lines joined for a failure's message, the tree's folder lines.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/layering/folderlines.h"

inline std::string readtextfile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string joinedlines(const std::vector<std::string> &lines)
{
    std::string s;
    for(const std::string &l : lines) s += l + "\n";
    return s;
}

inline std::vector<folderline> treefolderlines() { return readfolderlines(readtextfile(TM_SOURCE_DIR "/CMakeLists.txt")); }
