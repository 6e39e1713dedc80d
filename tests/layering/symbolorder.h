// The calls between folders as their objects' symbols show them: a folder's
// object that needs a symbol which a higher folder's object defines calls up.
#pragma once
#include <string>
#include <vector>

// A folder's objects; a list of them is in the folders' order, lowest first.
struct folderobjects
{
    std::string name;
    std::vector<std::string> objects;
};

// Reads the text CMake writes: "folder NAME" lines, each followed by
// "object PATH" lines.
std::vector<folderobjects> readfolderobjects(const std::string &text);

struct upwarduse
{
    std::string folder, object, symbol, definer; // the symbol demangled
    // "world geometry freevertexarray(vertexarray*, bool)": a line of the list of known upward calls
    std::string listline() const { return folder + " " + definer + " " + symbol; }
};

// Every symbol an object needs that only higher folders' objects define, by
// folder, object and symbol; the definer is the lowest of them.  Weak
// definitions count (a copy lower down serves), local ones do not.
// False, with the reason, when nm cannot be run.
bool findupwarduses(const std::string &nm, const std::vector<folderobjects> &folders, std::vector<upwarduse> &uses,
                    std::string &error);

// The uses against the list of known upward calls (lines as listline() makes
// them; blank lines and lines starting with '#' are skipped): every use not on
// the list, and every listed call no object makes any more.
std::vector<std::string> checkupwarduses(const std::vector<upwarduse> &uses, const std::string &known);

// The list of known upward calls that the uses make, sorted by caller and
// definer in the folders' order, then by symbol, each line once.
std::vector<std::string> upwardlist(const std::vector<upwarduse> &uses, const std::vector<folderobjects> &folders);
