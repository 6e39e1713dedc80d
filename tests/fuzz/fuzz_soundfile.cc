// Our look at sound files, and what the libraries do with what it lets
// through: any bytes the check passes as a sample or as music must load and
// free again in SDL_mixer (on the dummy audio driver) without the sanitizers
// seeing a bad read, write or free.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include "engine/sound/soundinternal.h"

static bool mixeropen = false;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    mixeropen = SDL_Init(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 1024) == 0;
    return 0;
}

static unsigned int le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | unsigned(p[3]) << 24; }

// a WAV the check passes has its "data" chunk wholly inside the file
static void checkdatachunk(const uint8_t *data, size_t size)
{
    for(size_t at = 12; at + 8 <= size; at += 8 + le32(data + at + 4))
    {
        if(!memcmp(data + at, "data", 4))
        {
            if(le32(data + at + 4) > size - at - 8) abort();
            return;
        }
    }
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bool sample = soundsampleok(data, size), music = soundmusicok(data, size);
    soundfilekind kind = detectsoundfile(data, size);
    if(sample && !music) abort(); // every sample would also be taken as music
    if(kind == soundwav && (sample || music)) checkdatachunk(data, size);
    if(!mixeropen) return 0;
    // only the WAV readers are ours to keep safe; the others decode real formats
    if(kind != soundwav) return 0;
    // a copy of just the size, so a read past it is seen
    uint8_t *copy = (uint8_t *)malloc(size ? size : 1);
    memcpy(copy, data, size);
    if(sample)
    {
        if(Mix_Chunk *c = Mix_LoadWAV_RW(SDL_RWFromConstMem(copy, (int)size), 1)) Mix_FreeChunk(c);
    }
    if(music)
    {
        SDL_RWops *rw = SDL_RWFromConstMem(copy, (int)size);
        if(Mix_Music *m = Mix_LoadMUSType_RW(rw, MUS_WAV, 0)) Mix_FreeMusic(m);
        SDL_RWclose(rw);
    }
    free(copy);
    return 0;
}
