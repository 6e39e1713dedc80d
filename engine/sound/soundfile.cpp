// Our own look at a sound file before any library reads it. A map package
// brings its sounds and music, and the WAV readers of the sound libraries run
// past their buffers on headers that lie, so a WAV's container is walked here
// first and a file of a kind we do not know is not handed on at all.
#include "engine/sound/soundinternal.h"
#include <string.h>

namespace
{
unsigned int le16(const unsigned char *p) { return p[0] | p[1] << 8; }
unsigned int le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | unsigned(p[3]) << 24; }

bool magicat(const unsigned char *data, size_t size, size_t at, const char *magic)
{
    size_t n = strlen(magic);
    return size >= at + n && !memcmp(data + at, magic, n);
}

// the four-letter tags tracker modules keep at byte 1080
bool modtag(const unsigned char *data, size_t size)
{
    static const char *const tags[] = { "M.K.", "M!K!", "FLT4", "FLT8", "4CHN", "6CHN", "8CHN" };
    for(const char *t : tags) if(magicat(data, size, 1080, t)) return true;
    return false;
}

bool mpegframe(const unsigned char *data, size_t size)
{
    return size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0;
}

enum { pcmformat = 1 };

// the "fmt " chunk of plain PCM the libraries can take
bool pcmformatok(const unsigned char *fmt, size_t size)
{
    if(size < 16) return false;
    unsigned int format = le16(fmt), channels = le16(fmt + 2), rate = le32(fmt + 4);
    unsigned int blockalign = le16(fmt + 12), bits = le16(fmt + 14);
    if(format != pcmformat || channels < 1 || channels > 8) return false;
    if(rate < 1000 || rate > 192000 || (bits != 8 && bits != 16)) return false;
    return blockalign == channels * bits / 8;
}
}

soundfilekind detectsoundfile(const unsigned char *data, size_t size)
{
    if(magicat(data, size, 0, "RIFF") && magicat(data, size, 8, "WAVE")) return soundwav;
    if(magicat(data, size, 0, "OggS")) return soundogg;
    if(magicat(data, size, 0, "fLaC")) return soundflac;
    if(magicat(data, size, 0, "MThd")) return soundmidi;
    if(magicat(data, size, 0, "ID3") || mpegframe(data, size)) return soundmp3;
    if(magicat(data, size, 0, "Extended Module: ") || magicat(data, size, 0, "IMPM") || magicat(data, size, 44, "SCRM") ||
       modtag(data, size))
        return soundmod;
    return soundunknown;
}

bool wavcontainerok(const unsigned char *data, size_t size)
{
    if(detectsoundfile(data, size) != soundwav) return false;
    bool seenformat = false;
    size_t blockalign = 0;
    for(size_t at = 12; size - at >= 8;)
    {
        const unsigned char *chunk = data + at;
        size_t length = le32(chunk + 4), room = size - at - 8;
        if(length > room) return false;
        if(!memcmp(chunk, "data", 4)) return seenformat && length >= blockalign;
        if(!memcmp(chunk, "fmt ", 4))
        {
            // a second format would leave the readers to choose
            if(seenformat || !pcmformatok(chunk + 8, length)) return false;
            seenformat = true;
            blockalign = le16(chunk + 20);
        }
        // the music reader frees twice on any other chunk before the format
        else if(!seenformat && memcmp(chunk, "LIST", 4) && memcmp(chunk, "fact", 4)) return false;
        // the readers differ on the pad byte of an odd chunk: none may stand before the data
        if(length & 1) return false;
        at += 8 + length;
    }
    return false;
}

bool soundsampleok(const unsigned char *data, size_t size)
{
    switch(detectsoundfile(data, size))
    {
        case soundwav: return wavcontainerok(data, size);
        case soundogg: return true;
        default: return false;
    }
}

bool soundmusicok(const unsigned char *data, size_t size)
{
    soundfilekind kind = detectsoundfile(data, size);
    if(kind == soundwav) return wavcontainerok(data, size);
    return kind != soundunknown;
}
