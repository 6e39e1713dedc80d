// What the key and command-line tests share: error lines caught from the
// console, script results and alias values as text.
#pragma once
#include <string>
#include <vector>
#include "engine/core/core.h"

namespace drivertest
{
    inline std::vector<std::string> errors;
    inline void captureerrors(int category, const char *text)
    {
        if(category == lineerror) errors.push_back(text);
    }

    inline std::string run(const char *script)
    {
        char *r = runscript(script);
        std::string s = r ? r : "";
        delete[] r;
        return s;
    }
    inline std::string alias(const char *name)
    {
        const char *v = aliasvalue(name);
        return v ? v : "<none>";
    }
}
