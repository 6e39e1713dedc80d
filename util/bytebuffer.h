// A bounded read/write cursor over bytes it does not own, plus the compact
// integer and string encoding every packet and demo record uses.
#pragma once
#include <string.h>

struct bytebuffer
{
    enum { readoverflow = 1 << 0, writeoverflow = 1 << 1 };

    unsigned char *data;
    int pos, limit, flags;

    bytebuffer() : data(nullptr), pos(0), limit(0), flags(0) {}
    bytebuffer(unsigned char *data, int limit) : data(data), pos(0), limit(limit), flags(0) {}
    bytebuffer(void *data, int limit) : data((unsigned char *)data), pos(0), limit(limit), flags(0) {}

    // past the end a read yields zero and sets the sticky flag; the owner checks once afterwards
    const unsigned char &readnext()
    {
        static const unsigned char zero = 0;
        if(pos < limit) return data[pos++];
        flags |= readoverflow;
        return zero;
    }

    void put(unsigned char c)
    {
        if(pos < limit) data[pos++] = c;
        else flags |= writeoverflow;
    }
    void put(const void *src, int n)
    {
        if(n <= 0) return;
        int fit = remaining();
        if(fit < 0) fit = 0;
        if(n > fit) { n = fit; flags |= writeoverflow; }
        if(n > 0) { memcpy(&data[pos], src, n); pos += n; }
    }

    int length() const { return pos; }
    int remaining() const { return limit - pos; }
    bool overread() const { return (flags & readoverflow) != 0; }
    bool overwrote() const { return (flags & writeoverflow) != 0; }
};

void packint(bytebuffer &b, int n);
int unpackint(bytebuffer &b);
void packuint(bytebuffer &b, unsigned int n);
int unpackuint(bytebuffer &b);
void packstring(const char *text, bytebuffer &b);
void unpackstring(char *target, bytebuffer &b, int size);
