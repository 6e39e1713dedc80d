// Information replies as the server browser reads them from any sender.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "engine/net/netinternal.h"

static void checktext(const char *text)
{
    size_t n = strnlen(text, fixedstringsize);
    if(n >= fixedstringsize) abort();
    for(size_t i = 0; i < n; i++)
    {
        unsigned char c = (unsigned char)text[i];
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r';
        if(!space && (c < 0x21 || c > 0x7E)) abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static serverentry e;
    if(size > 5000) size = 5000; // a datagram is read into 5000 bytes
    bytebuffer p((void *)data, (int)size);
    parseinforeply(e, p, 123456);
    if(e.attributes.length > (int)size) abort();
    checktext(e.currentmap);
    checktext(e.description);
    return 0;
}
