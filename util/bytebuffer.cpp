// The compact wire encoding shared with every other instance of the program;
// the byte layouts must never change.
#include "util/bytebuffer.h"

void packint(bytebuffer &b, int n)
{
    // 0x80 and 0x81 are the escapes, so -128 and -127 take the long form
    if(n < 128 && n > -127) b.put((unsigned char)n);
    else if(n < 0x8000 && n >= -0x8000)
    {
        b.put(0x80);
        b.put((unsigned char)n);
        b.put((unsigned char)(n >> 8));
    }
    else
    {
        b.put(0x81);
        b.put((unsigned char)n);
        b.put((unsigned char)(n >> 8));
        b.put((unsigned char)(n >> 16));
        b.put((unsigned char)(n >> 24));
    }
}

int unpackint(bytebuffer &b)
{
    int c = (signed char)b.readnext();
    if(c == -128)
    {
        int lo = b.readnext();
        int hi = (signed char)b.readnext();
        return hi * 256 + lo;
    }
    if(c == -127)
    {
        unsigned int n = b.readnext();
        n |= (unsigned int)b.readnext() << 8;
        n |= (unsigned int)b.readnext() << 16;
        n |= (unsigned int)b.readnext() << 24;
        return (int)n;
    }
    return c;
}

void packuint(bytebuffer &b, unsigned int n)
{
    if(n < (1u << 7)) b.put((unsigned char)n);
    else if(n < (1u << 14))
    {
        b.put((unsigned char)(n | 0x80));
        b.put((unsigned char)(n >> 7));
    }
    else if(n < (1u << 21))
    {
        b.put((unsigned char)(n | 0x80));
        b.put((unsigned char)((n >> 7) | 0x80));
        b.put((unsigned char)(n >> 14));
    }
    else
    {
        // the last byte carries eight bits, so 29 bits survive the round trip
        b.put((unsigned char)(n | 0x80));
        b.put((unsigned char)((n >> 7) | 0x80));
        b.put((unsigned char)((n >> 14) | 0x80));
        b.put((unsigned char)(n >> 21));
    }
}

int unpackuint(bytebuffer &b)
{
    unsigned int v = b.readnext();
    if(!(v & 0x80)) return (int)v;
    v = (v & 0x7F) + ((unsigned int)b.readnext() << 7);
    if(v & (1u << 14)) v += ((unsigned int)b.readnext() << 14) - (1u << 14);
    if(v & (1u << 21)) v += ((unsigned int)b.readnext() << 21) - (1u << 21);
    if(v & (1u << 28)) v |= 0xE0000000u;
    return (int)v;
}

void packstring(const char *text, bytebuffer &b)
{
    for(const char *p = text; *p; p++) packint(b, (signed char)*p);
    b.put(0);
}

void unpackstring(char *target, bytebuffer &b, int size)
{
    // the whole text is read through its terminator even where the target
    // keeps only its start, so its tail is never taken for what follows
    int stored = 0;
    for(;;)
    {
        if(b.pos >= b.limit)
        {
            b.flags |= bytebuffer::readoverflow; // no terminator before the end
            break;
        }
        char c = (char)unpackint(b);
        if(!c) break;
        if(stored < size - 1) target[stored++] = c;
    }
    if(size > 0) target[stored] = 0;
}
