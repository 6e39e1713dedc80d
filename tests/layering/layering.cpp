// The layering checker.  A file belongs to the folder it lies in: util/, one
// folder under engine/, or a module's top folder with everything below it.
#include "tests/layering/layering.h"
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <regex>
#include <cstring>

namespace
{
    bool isfile(const std::string &path)
    {
        struct stat st;
        // Follows symbolic links; a directory or a path that does not exist gives false.
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    bool issource(const std::string &name)
    {
        static const char *const endings[] = { ".h", ".hh", ".hpp", ".inl", ".c", ".cc", ".cpp", ".cxx" };
        for(const char *e : endings)
        {
            size_t n = strlen(e);
            // The name must be longer than the ending, so a bare ".h" is no source.
            if(name.size() > n && name.compare(name.size() - n, n, e) == 0) return true;
        }
        return false;
    }

    // the source files below dir (relative to root), sorted
    void listsources(const std::string &root, const std::string &dir, std::vector<std::string> &out)
    {
        DIR *d = opendir((root + "/" + dir).c_str());
        // A directory that cannot be opened adds nothing, and neither does an entry that is no
        // regular file and no directory.
        if(!d) return;
        std::vector<std::string> names;
        // Dropping dotted names also drops "." and "..", which would otherwise make the recursion
        // endless.
        while(dirent *e = readdir(d))
            if(e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
        // readdir promises no order; sorting keeps the reports the same from run to run.
        std::sort(names.begin(), names.end());
        for(const std::string &n : names)
        {
            std::string rel = dir + "/" + n;
            if(isfile(root + "/" + rel))
            {
                if(issource(n)) out.push_back(rel);
            }
            else listsources(root, rel, out);
        }
    }

    // "a/b/../c" is "a/c"; a path that climbs above the root comes back empty
    std::string normalised(const std::string &path)
    {
        std::vector<std::string> parts;
        size_t at = 0;
        while(at <= path.size())
        {
            size_t slash = path.find('/', at);
            if(slash == std::string::npos) slash = path.size();
            std::string part = path.substr(at, slash - at);
            // After the last part slash equals the size, so this steps beyond it and ends the
            // loop.
            at = slash + 1;
            if(part.empty() || part == ".") continue;
            if(part == "..")
            {
                if(parts.empty()) return "";
                parts.pop_back();
            }
            else parts.push_back(part);
        }
        std::string out;
        for(const std::string &p : parts) out += (out.empty() ? "" : "/") + p;
        return out;
    }

    bool contains(const std::vector<std::string> &list, const std::string &s)
    {
        return std::find(list.begin(), list.end(), s) != list.end();
    }

    struct checker
    {
        const std::string &root;
        const layeringrules &rules;
        std::vector<std::string> &out;

        // "util", an engine folder's name, a module's folder, or "" outside them
        std::string folderof(const std::string &path) const
        {
            // "engine/world/sub/a.h" gives "world", while "engine/a.h" gives "" because no folder
            // follows engine/. Modules are recognised by their top directory alone.
            size_t slash = path.find('/');
            if(slash == std::string::npos) return "";
            std::string top = path.substr(0, slash);
            if(top == "util" || contains(rules.modules, top)) return top;
            if(top != "engine") return "";
            size_t next = path.find('/', slash + 1);
            return next == std::string::npos ? "" : path.substr(slash + 1, next - slash - 1);
        }
        bool ismodule(const std::string &folder) const { return contains(rules.modules, folder); }
        // Whatever folderof returns that is neither util nor a module counts as an engine folder,
        // core included, even if it has no place in the order.
        bool isengine(const std::string &folder) const { return !folder.empty() && folder != "util" && !ismodule(folder); }
        static std::string doorof(const std::string &folder) { return "engine/" + folder + "/" + folder + ".h"; }
        int place(const std::string &folder) const
        {
            auto at = std::find(rules.order.begin(), rules.order.end(), folder);
            return at == rules.order.end() ? -1 : int(at - rules.order.begin());
        }
        // A "*" among a seam's targets opens every higher folder to the one it starts from.
        bool seamallows(const std::string &from, const std::string &to) const
        {
            for(const layeringrules::seam &s : rules.seams)
                if(s.from == from && (contains(s.to, "*") || contains(s.to, to))) return true;
            return false;
        }

        void report(const std::string &file, const std::string &include, const std::string &why)
        {
            out.push_back(file + ": #include \"" + include + "\": " + why);
        }

        // where the include names a file: beside the includer first, else from the root
        std::string resolve(const std::string &file, const std::string &include) const
        {
            std::string dir = file.substr(0, file.rfind('/'));
            // Looking beside the includer first follows the usual search for quoted includes.
            std::string beside = normalised(dir + "/" + include);
            if(!beside.empty() && isfile(root + "/" + beside)) return beside;
            // Returned without checking that it exists, so a missing header under engine/ is still
            // judged by its folder.
            return normalised(include);
        }

        // The rules run from the broadest to the narrowest and the first that applies decides, so
        // an include yields at most one message. Moving a test changes the outcome: the core test
        // must follow the util test, or core could not include util.
        void checkinclude(const std::string &file, const std::string &include)
        {
            std::string target = resolve(file, include);
            std::string from = folderof(file), to = folderof(target);
            // Inside its own folder a file may include anything, internal headers too.
            if(to == from) return;
            if(to.empty())
            {
                // a header of the system or a library; ours only when it is in the tree
                if(!target.empty() && isfile(root + "/" + target))
                    report(file, include, "reaches outside util, engine and the game modules");
                return;
            }
            if(from == "util")
            {
                report(file, include, "util includes nothing of ours");
                return;
            }
            if(ismodule(to))
            {
                report(file, include, ismodule(from) ? "a game module reaches into another module"
                                                     : "the engine reaches a game module only through engine/shell/gamemodule.h");
                return;
            }
            if(to == "util")
            {
                // The ending is 10 characters long; util headers that carry it are private to
                // util.
                if(target.size() > 10 && target.compare(target.size() - 10, 10, "internal.h") == 0)
                    report(file, include, "a header for util alone");
                return;
            }
            if(from == "core")
            {
                report(file, include, "the core rests on util alone");
                return;
            }
            // Placed after the core test, so core may not use these headers, and before the door
            // test, which they would fail.
            if(contains(rules.moduleseam, target)) return;
            if(target != doorof(to))
            {
                report(file, include, "not the door of engine/" + to + " (include " + doorof(to) + ")");
                return;
            }
            // Modules have no place in the order, so for them going through the door is enough.
            if(ismodule(from)) return;
            int a = place(from), b = place(to);
            if(a < 0 || b < 0)
            {
                report(file, include, "engine/" + (a < 0 ? from : to) + " has no place in the order of folders");
                return;
            }
            // Including a lower folder needs no permission. With world at place 2 and geometry at
            // 3, geometry may include world's door freely, but world needs a seam naming geometry.
            if(b > a && !seamallows(from, to))
                report(file, include, "engine/" + from + " comes before engine/" + to + " and its folder line does not list " + to + " under UPWARD");
        }

        void checkfile(const std::string &file)
        {
            std::ifstream in(root + "/" + file);
            // Only quoted includes at the start of a line match, so angle brackets and
            // commented-out lines are ignored. Being static, the pattern is compiled once for all
            // files.
            static const std::regex includeline("^\\s*#\\s*include\\s*\"([^\"]+)\"");
            std::string line;
            std::smatch m;
            // Conditionals are not evaluated, so an include in an inactive #if branch is checked
            // like the rest.
            while(std::getline(in, line))
                if(std::regex_search(line, m, includeline)) checkinclude(file, m[1]);
        }
    };
}

std::vector<std::string> checklayering(const std::string &root, const layeringrules &rules)
{
    std::vector<std::string> files, out;
    listsources(root, "util", files);
    listsources(root, "engine", files);
    for(const std::string &m : rules.modules) listsources(root, m, files);
    // The checker holds references, so its reports go straight into the vector returned below, in
    // the order the files were listed.
    checker c{root, rules, out};
    for(const std::string &f : files) c.checkfile(f);
    return out;
}
