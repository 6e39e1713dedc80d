// The client's script identifiers are objects inside the client and its
// parts: an integer setting keeps its value in itself, a command keeps the
// object it acts on. Both enter the identifier table as they are built, so the
// order of the members is the order of registration.
#pragma once
#include "engine/core/core.h"

namespace fps
{
    struct intsetting : ident
    {
        int value;

        intsetting(const char *name, int minv, int def, int maxv, int flags)
            : ident(name, minv, def, maxv, &value, nullptr, flags), value(def)
        {
            registerident(name, this);
        }
        intsetting(const intsetting &) = delete;
        intsetting &operator=(const intsetting &) = delete;
        operator int() const { return value; }
    };

    // handler takes the bound object first, then one slot per signature letter
    struct commandobject : ident
    {
        template<class T, class... A>
        commandobject(const char *name, void (*handler)(T *, A...), const char *signature, T *owner)
            : ident(kindbound, name, handler, signature, owner)
        {
            registerident(name, this);
        }
        commandobject(const commandobject &) = delete;
        commandobject &operator=(const commandobject &) = delete;
    };
}
