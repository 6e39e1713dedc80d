// The master server's reply to a list request: whatever it holds, only plain
// server names come out, and each of them stood on its own line.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include "engine/net/netinternal.h"

static const char *fuzztext;

static void listed(const char *name, void *context)
{
    if(!validservername(name)) abort();
    if(!strstr(fuzztext, name)) abort();
    (*(int *)context)++;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size >= 32000) size = 31999; // the list buffer's size
    char *text = new char[size + 1];
    memcpy(text, data, size);
    text[size] = 0;
    fuzztext = text;
    const char *body = skiphttpheader(text);
    if(body < text || body > text + strlen(text)) abort();
    int count = 0;
    int accepted = parsemasterlist(body, listed, &count);
    if(accepted != count) abort();
    delete[] text;
    return 0;
}
