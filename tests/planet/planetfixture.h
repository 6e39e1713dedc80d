// A scratch home directory with a planet log of its own at level 7, made the
// current one, and the entries read back from its file.
#pragma once
#include <gtest/gtest.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "engine/planet/planet.h"
#include "util/files.h"

namespace planettest
{
    struct entry
    {
        std::string header, text;
    };

    inline std::string scratchdir()
    {
        char name[] = "/tmp/tmplanetXXXXXX";
        const char *d = mkdtemp(name);
        return d ? d : "/tmp";
    }

    inline void removetree(const std::string &dir)
    {
        nftw(dir.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 8,
             FTW_DEPTH | FTW_PHYS);
    }

    inline std::string readtext(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
}

class planetlogged : public ::testing::Test
{
protected:
    std::string dir;
    planetlog log;

    void SetUp() override
    {
        dir = planettest::scratchdir();
        sethomepath(dir.c_str());
        log.setup(7, "test");
        log.open();
        curplanetlog = &log;
    }
    void TearDown() override
    {
        curplanetlog = nullptr;
        log.close();
        sethomepath("");
        planettest::removetree(dir);
    }
    std::string path(const char *name) const { return dir + "/" + name; }
    std::string logtext() const { return planettest::readtext(dir + "/test.log"); }
    // the entries of the log: header line, text line, empty line each
    std::vector<planettest::entry> entries() const
    {
        std::vector<planettest::entry> out;
        std::istringstream in(logtext());
        std::string header, text, empty;
        while(std::getline(in, header) && std::getline(in, text) && std::getline(in, empty))
            out.push_back({header, text});
        return out;
    }
    int count(const std::string &text) const
    {
        int n = 0;
        for(const auto &e : entries()) n += e.text == text;
        return n;
    }
    bool logged(const std::string &text) const { return count(text) > 0; }
    // the severity name of the first entry with that text, "" when none
    std::string severityof(const std::string &text) const
    {
        for(const auto &e : entries())
            if(e.text == text)
            {
                std::string s = e.header.substr(e.header.find("Severity: ") + 10);
                return s.substr(0, s.find_last_not_of(' ') + 1);
            }
        return "";
    }
};
