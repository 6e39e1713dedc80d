// The engine's part of every world entity record: its 24 stored bytes, and
// the module's list of records.
#include <stddef.h>
#include <string.h>
#include "util/files.h"
#include "engine/shell/records.h"
#include "engine/shell/gamemodule.h"

// Three floats take bytes 0 to 11 and five 16-bit attributes bytes 12 to 21, which leaves 22 and
// 23 for kind and pad.
static_assert(offsetof(mapentity, entattrs) == 12 && offsetof(mapentity, entkind) == 22 &&
                  offsetof(mapentity, entpad) == 23,
              "the stored part of an entity is its first 24 bytes");

void mapentity::storebytes(uint8_t out[storedentitysize]) const
{
    memcpy(out, &entpos, 12);
    memcpy(out + 12, entattrs, 10);
    out[22] = entkind;
    out[23] = entpad;
    // Converts three 4-byte and five 2-byte units; kind and pad are single bytes without an order.
    fromlittleendian(out, 4, 3);
    fromlittleendian(out + 12, 2, 5);
}

void mapentity::loadbytes(const uint8_t in[storedentitysize])
{
    // The conversion works in place and in is const, hence the copy. Run-time fields keep their
    // values.
    uint8_t b[storedentitysize];
    memcpy(b, in, storedentitysize);
    fromlittleendian(b, 4, 3);
    fromlittleendian(b + 12, 2, 5);
    memcpy(&entpos, b, 12);
    memcpy(entattrs, b + 12, 10);
    entkind = b[22];
    entpad = b[23];
}

dynarray<mapentity *> &mapentities()
{
    static dynarray<mapentity *> none;
    return gameentities ? gameentities->entitylist() : none;
}
