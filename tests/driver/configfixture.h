// The saved configuration's test: a home of its own for every test, the file
// read back as lines and cut into its sections.
#pragma once
#include "tests/core/scriptfixture.h"
#include "util/files.h"
#include <string>
#include <vector>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef std::vector<std::string> textlines;

struct configtest : scripttest
{
    char home[64];

    void SetUp() override
    {
        scripttest::SetUp();
        snprintf(home, sizeof(home), "/tmp/tcfgXXXXXX");
        ASSERT_NE(mkdtemp(home), nullptr);
        sethomepath(home);
        persistmode = true;
        overridemode = false;
    }
    void TearDown() override
    {
        persistmode = true;
        overridemode = false;
        sethomepath("");
        std::string cmd = std::string("rm -rf ") + home;
        ASSERT_EQ(system(cmd.c_str()), 0);
        scripttest::TearDown();
    }
    std::string path(const char *name) const { return std::string(home) + "/" + name; }
    static std::string readfile(const std::string &name)
    {
        FILE *f = fopen(name.c_str(), "r");
        if(!f) return "(missing)";
        std::string text;
        char buf[4096];
        for(size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) text.append(buf, n);
        fclose(f);
        return text;
    }
    static void writefile(const std::string &name, const char *text)
    {
        FILE *f = fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    }
    static textlines splitlines(const std::string &text)
    {
        textlines out;
        size_t at = 0;
        for(size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
        if(at < text.size()) out.push_back(text.substr(at)); // an unterminated last line
        return out;
    }
    // the variable, binding, alias and completion sections; fails when the
    // empty lines between the sections are not where they belong
    struct filesections
    {
        textlines variables, binds, aliases, completions;
    };
    static filesections sections(const textlines &file)
    {
        filesections out;
        // nothing from the player settings or crosshairs in these tests
        const size_t header = 6;
        EXPECT_GE(file.size(), header);
        for(size_t i = 3; i < header && i < file.size(); i++) EXPECT_EQ(file[i], "") << "line " << i;
        size_t i = header;
        textlines *parts[] = { &out.variables, &out.binds, &out.aliases };
        for(textlines *part : parts)
        {
            for(; i < file.size() && !file[i].empty(); i++) part->push_back(file[i]);
            EXPECT_LT(i, file.size()) << "an empty line ends each section";
            i++;
        }
        for(; i < file.size(); i++) out.completions.push_back(file[i]);
        return out;
    }
    static textlines startingwith(const textlines &in, const char *prefix)
    {
        textlines out;
        for(const std::string &l : in) if(l.compare(0, strlen(prefix), prefix) == 0) out.push_back(l);
        return out;
    }
};
