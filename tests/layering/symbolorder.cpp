// Reading the folders' symbols with nm: one run a folder over all its objects
// (-A names the object on each line, -P gives "name type value size").
#include "tests/layering/symbolorder.h"
#include <cxxabi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace
{
    // Names that are not mangled C++ names, such as C functions, make the demangler return null
    // and come back unchanged. The buffer it returns is malloc'ed, so it is copied and then freed.
    std::string demangled(const std::string &symbol)
    {
        int status = 0;
        char *d = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
        if(!d) return symbol;
        std::string s = d;
        free(d);
        return s;
    }

    // the object's path from its folder's directory on: "engine/world/octree.cpp.o"
    std::string shortpath(const std::string &object)
    {
        // CMake keeps a target's objects under "NAME.dir/", so
        // "CMakeFiles/world.dir/engine/world/octree.cpp.o" is cut after those 5 characters; a path
        // without it stays whole.
        size_t at = object.find(".dir/");
        return at == std::string::npos ? object : object.substr(at + 5);
    }

    // a definition another object can link to: text, data, bss, read-only and
    // small data, weak (inline functions, templates, vtables), common and unique
    bool globaldefinition(char type) { return strchr("TDBRGSVWCu", type) != nullptr; }

    // The name stays mangled here, because the folders' symbols are matched by exact name.
    struct symbolline
    {
        std::string object, name;
        char type;
    };

    // Appends to out, and sets error only when it returns false.
    bool readsymbols(const std::string &nm, const std::vector<std::string> &objects, std::vector<symbolline> &out,
                     std::string &error)
    {
        // Given no file, nm would read a.out instead, so an empty folder must stop here.
        if(objects.empty()) return true;
        std::string cmd = nm + " -P -A";
        for(const std::string &o : objects) cmd += " '" + o + "'";
        // Errors join the output so that a failed run can be quoted in the message.
        FILE *p = popen((cmd + " 2>&1").c_str(), "r");
        if(!p)
        {
            error = "cannot run " + nm;
            return false;
        }
        std::string text;
        char buf[65536];
        size_t n;
        while((n = fread(buf, 1, sizeof(buf), p)) > 0) text.append(buf, n);
        // The status comes only once nm has ended, so all output is read before this.
        if(pclose(p) != 0)
        {
            error = nm + " failed: " + text.substr(0, 500);
            return false;
        }
        std::istringstream lines(text);
        std::string line;
        while(std::getline(lines, line))
        {
            size_t colon = line.find(": ");
            if(colon == std::string::npos) continue;
            std::istringstream fields(line.substr(colon + 2));
            symbolline s;
            std::string type;
            // An undefined symbol may have no value or size, so only name and type are read. A
            // notice such as "nm: x.o: no symbols" gives "no" as its type and is dropped for its
            // two letters.
            if(!(fields >> s.name >> type) || type.size() != 1) continue;
            s.object = line.substr(0, colon);
            s.type = type[0];
            out.push_back(s);
        }
        return true;
    }

    // An unknown name gets the place after the last folder and so sorts behind them all.
    int placeof(const std::vector<folderobjects> &folders, const std::string &name)
    {
        for(size_t i = 0; i < folders.size(); i++) if(folders[i].name == name) return int(i);
        return int(folders.size());
    }
}

// An object line before the first folder line is dropped, as is any line with another prefix.
std::vector<folderobjects> readfolderobjects(const std::string &text)
{
    std::vector<folderobjects> out;
    std::istringstream lines(text);
    std::string line;
    while(std::getline(lines, line))
    {
        if(line.compare(0, 7, "folder ") == 0) out.push_back({ line.substr(7), {} });
        else if(line.compare(0, 7, "object ") == 0 && !out.empty()) out.back().objects.push_back(line.substr(7));
    }
    return out;
}

// Two passes, since a use can be judged only when the definers of all folders are known.
bool findupwarduses(const std::string &nm, const std::vector<folderobjects> &folders, std::vector<upwarduse> &uses,
                    std::string &error)
{
    std::vector<std::vector<symbolline>> symbols(folders.size());
    std::map<std::string, int> definer;
    for(size_t f = 0; f < folders.size(); f++)
    {
        if(!readsymbols(nm, folders[f].objects, symbols[f], error)) return false;
        // a symbol is had from the lowest folder that defines it
        for(const symbolline &s : symbols[f])
            if(globaldefinition(s.type)) definer.emplace(s.name, int(f));
    }
    for(size_t f = 0; f < folders.size(); f++)
        for(const symbolline &s : symbols[f])
        {
            if(s.type != 'U') continue;
            auto d = definer.find(s.name);
            // No definer means the symbol comes from outside these folders, such as the C library.
            // With low at 0 and high at 1, low needing a symbol first defined at 1 is reported;
            // one that low defines too has definer 0 and is not.
            if(d == definer.end() || d->second <= int(f)) continue;
            uses.push_back({ folders[f].name, s.object, demangled(s.name), folders[d->second].name });
        }
    return true;
}

// Unlisted uses come first, one message per object, then the stale lines in sorted order.
std::vector<std::string> checkupwarduses(const std::vector<upwarduse> &uses, const std::string &known)
{
    std::set<std::string> listed, used;
    std::istringstream lines(known);
    std::string line;
    while(std::getline(lines, line))
        if(!line.empty() && line[0] != '#') listed.insert(line);
    std::vector<std::string> out;
    for(const upwarduse &u : uses)
    {
        // Recorded whether listed or not, for the search for stale lines below.
        used.insert(u.listline());
        if(!listed.count(u.listline()))
            out.push_back(shortpath(u.object) + " names " + u.symbol + ", defined in " + u.definer + " (above " + u.folder + ")");
    }
    for(const std::string &l : listed)
        if(!used.count(l)) out.push_back(l + ": listed as an upward call, but no object makes it any more");
    return out;
}

std::vector<std::string> upwardlist(const std::vector<upwarduse> &uses, const std::vector<folderobjects> &folders)
{
    std::vector<const upwarduse *> sorted;
    for(const upwarduse &u : uses) sorted.push_back(&u);
    // The object is no part of the key, so the same call made by two objects ends up adjacent, and
    // comparing with the last line written is enough to drop repeats.
    std::sort(sorted.begin(), sorted.end(), [&](const upwarduse *a, const upwarduse *b) {
        int fa = placeof(folders, a->folder), fb = placeof(folders, b->folder);
        if(fa != fb) return fa < fb;
        int da = placeof(folders, a->definer), db = placeof(folders, b->definer);
        if(da != db) return da < db;
        return a->symbol < b->symbol;
    });
    std::vector<std::string> out;
    for(const upwarduse *u : sorted)
        if(out.empty() || out.back() != u->listline()) out.push_back(u->listline());
    return out;
}
