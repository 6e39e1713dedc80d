// The readers of what other machines send the browser: information replies,
// the master server's reply and the server names that end up in the saved
// list. They depend on nothing but the utilities, so the fuzz targets can
// take them alone.
#include <string.h>
#include "engine/net/netinternal.h"

enum { inforoom = 5000 };

bool validservername(const char *name)
{
    int length = 0;
    for(const char *p = name; *p; p++, length++)
    {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_';
        if(!ok) return false;
    }
    return length > 0 && length <= 253 && name[0] != '-' && name[0] != '.';
}

const char *skiphttpheader(const char *text)
{
    const char *body = strstr(text, "\n\r\n");
    if(!body) body = strstr(text, "\n\n");
    return body ? body : text;
}

void parseinforeply(serverentry &e, bytebuffer &p, int now)
{
    e.pingms = clockdiff(now, unpackint(p));
    e.players = unpackint(p);
    int count = unpackint(p);
    e.attributes.shrink(0);
    // a count past the bytes that came ends where the datagram does
    for(int i = 0; i < count && p.remaining() > 0; i++) e.attributes.append(unpackint(p));
    static char text[inforoom];
    unpackstring(text, p, sizeof(text));
    sanitizetext(e.currentmap, text, true, fixedstringsize - 1);
    unpackstring(text, p, sizeof(text));
    sanitizetext(e.description, text, true, fixedstringsize - 1);
}

static bool islineblank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int parsemasterlist(const char *text, void (*fn)(const char *name, void *context), void *context)
{
    int accepted = 0;
    for(const char *line = text; *line;)
    {
        const char *end = strchr(line, '\n');
        if(!end) end = line + strlen(line);
        const char *p = line;
        line = *end ? end + 1 : end;

        while(p < end && islineblank(*p)) p++;
        static const char command[] = "addserver";
        int commandlength = sizeof(command) - 1;
        if(end - p <= commandlength || strncmp(p, command, commandlength) || !islineblank(p[commandlength])) continue;
        p += commandlength;
        while(p < end && islineblank(*p)) p++;
        bool quoted = p < end && *p == '"';
        if(quoted) p++;
        const char *word = p;
        while(p < end && !islineblank(*p) && *p != '"') p++;
        if(quoted && (p >= end || *p != '"')) continue;
        int wordlength = int(p - word);
        if(wordlength <= 0 || wordlength >= fixedstringsize) continue;
        // the rest of the line would be more words or statements: never run
        fixedstring name;
        copybounded(name, word, wordlength + 1);
        if(!validservername(name)) continue;
        fn(name, context);
        accepted++;
    }
    return accepted;
}
