// Reading and checking the folder lines.  A line is a tm_folder( call at the
// start of a text line, up to its closing parenthesis; comments inside it are
// skipped as CMake skips them.
#include "tests/layering/folderlines.h"
#include <algorithm>
#include <sstream>
#include <string.h>

namespace
{
    const char *const opening = "tm_folder(";

    // the words of a call's arguments, without comments
    std::vector<std::string> words(const std::string &args)
    {
        std::vector<std::string> out;
        std::istringstream lines(args);
        std::string line;
        while(std::getline(lines, line))
        {
            // Without a '#', find returns npos and substr keeps the whole line.
            line = line.substr(0, line.find('#'));
            std::istringstream in(line);
            std::string w;
            while(in >> w) out.push_back(w);
        }
        return out;
    }

    // The first two words are the name and directory by position; after that a word joins the list
    // opened by the last keyword. Words before any keyword, or after LIBS or RECURSE, are dropped:
    // "world engine/world LINKS util LIBS m" gives the single link util.
    folderline parseline(const std::vector<std::string> &w)
    {
        folderline f;
        if(w.size() > 0) f.name = w[0];
        if(w.size() > 1) f.dir = w[1];
        std::vector<std::string> *list = nullptr;
        for(size_t i = 2; i < w.size(); i++)
        {
            if(w[i] == "LINKS") list = &f.links;
            else if(w[i] == "UPWARD") list = &f.upward;
            else if(w[i] == "LIBS" || w[i] == "RECURSE") list = nullptr;
            else if(list) list->push_back(w[i]);
        }
        return f;
    }

    // Position in line order, which is also the folder's height. The first line wins if a name
    // occurs twice, and -1 means no line.
    int placeof(const std::vector<folderline> &lines, const std::string &name)
    {
        for(size_t i = 0; i < lines.size(); i++) if(lines[i].name == name) return int(i);
        return -1;
    }

    // depth-first over the LINKS; every edge back to a folder on the path is a cycle
    struct cyclefinder
    {
        const std::vector<folderline> &lines;
        std::vector<std::string> &out;
        std::vector<int> state; // 0 unseen, 1 on the path, 2 done
        std::vector<int> path;

        void visit(int f)
        {
            state[f] = 1;
            path.push_back(f);
            for(const std::string &l : lines[f].links)
            {
                int to = placeof(lines, l);
                // checkfolderlines already reports names without a line, and -1 must not be used
                // as an index.
                if(to < 0) continue;
                if(state[to] == 1)
                {
                    std::string cycle = "cycle:";
                    // The cycle is the part of the path from the folder reached again. With a, b,
                    // c on the path and a link from c to b, the text is "cycle: b -> c -> b".
                    auto from = std::find(path.begin(), path.end(), to);
                    for(auto at = from; at != path.end(); ++at) cycle += " " + lines[*at].name + " ->";
                    out.push_back(cycle + " " + lines[to].name);
                }
                else if(state[to] == 0) visit(to);
            }
            path.pop_back();
            // A finished folder is not entered again, so its links are followed once and a cycle
            // is not repeated from another start.
            state[f] = 2;
        }
    };

    bool isengine(const folderline &f) { return f.dir.compare(0, 7, "engine/") == 0; }
}

std::vector<folderline> readfolderlines(const std::string &text)
{
    std::vector<folderline> out;
    size_t at = 0;
    while((at = text.find(opening, at)) != std::string::npos)
    {
        size_t linestart = text.rfind('\n', at);
        linestart = linestart == std::string::npos ? 0 : linestart + 1;
        size_t start = at + strlen(opening);
        // Moves past the match before the test below, so a skipped match cannot be found again and
        // loop forever.
        at = start;
        // The first character on the line other than blanks must be the call itself, which rules
        // out mentions after '#' or other text.
        if(text.find_first_not_of(" \t", linestart) != start - strlen(opening)) continue;
        size_t end = text.find(')', start);
        // An unclosed call ends the reading; the lines found so far are kept.
        if(end == std::string::npos) break;
        out.push_back(parseline(words(text.substr(start, end - start))));
        at = end;
    }
    return out;
}

std::vector<std::string> checkfolderlines(const std::vector<folderline> &lines)
{
    std::vector<std::string> out;
    for(size_t i = 0; i < lines.size(); i++)
    {
        const folderline &f = lines[i];
        for(const std::string &l : f.links)
        {
            int at = placeof(lines, l);
            if(at < 0) out.push_back(f.name + " names " + l + ", which has no folder line");
            else if(at > int(i)) out.push_back(f.name + " names " + l + ", defined on a later line");
        }
        for(const std::string &l : f.upward)
        {
            int at = placeof(lines, l);
            if(at < 0) out.push_back(f.name + " lists " + l + " as upward, which has no folder line");
            else if(at <= int(i)) out.push_back(f.name + " lists " + l + " as upward, but it is not above it");
        }
    }
    cyclefinder c{lines, out, std::vector<int>(lines.size(), 0), {}};
    // Starting from each unseen folder also reaches those that no other folder links to.
    for(size_t i = 0; i < lines.size(); i++) if(!c.state[i]) c.visit(int(i));
    return out;
}

layeringrules layeringfromlines(const std::vector<folderline> &lines)
{
    layeringrules r;
    for(const folderline &f : lines)
    {
        if(isengine(f))
        {
            // The checker looks folders up by their directory under engine/, so a line's name must
            // equal that directory for its place to be found.
            r.order.push_back(f.name);
            layeringrules::seam s{f.name, {}};
            for(const std::string &u : f.upward)
            {
                int at = placeof(lines, u);
                if(at >= 0 && isengine(lines[at])) s.to.push_back(u);
            }
            if(!s.to.empty()) r.seams.push_back(s);
        }
        else if(f.dir != "util") r.modules.push_back(f.dir);
    }
    // A header listed here is exempt from the door and order rules.
    r.moduleseam = { "engine/shell/gamemodule.h" };
    return r;
}
