// Sound effects and music: the sample cache, the game and map sound slots,
// the channel records re-mixed every frame, music with its done-script and
// the audio device itself.
#include <SDL.h>
#include <SDL_mixer.h>
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "engine/sound/sound.h"
#include "engine/sound/soundinternal.h"

INTVAR(soundvol, 0, 255, 255, bitpersistent);
INTVARF(musicvol, 0, 128, 255, bitpersistent);
INTVARF(soundchans, 0, 32, 128, 0);
INTVARF(soundfreq, 0, 22050, 44100, 0);
INTVARF(soundbufferlen, 128, 1024, 4096, 0);
INTVAR(stereo, 0, 1, 1, 0);
INTVAR(maxsoundsatonce, 0, 5, 100, bitpersistent);

// the device's settings are only read when it opens
static void notedevicechange() { deferchange("sound configuration", phaseoptions, 2); }
void var_soundchans() { notedevicechange(); }
void var_soundfreq() { notedevicechange(); }
void var_soundbufferlen() { notedevicechange(); }

soundview soundcamera, soundplayer;

hashmap<const char *, soundsample> samplecache;
dynarray<soundslot> gamesounds, mapsounds;
dynarray<soundchannel> soundchannels;
bool nosound = true;

static Mix_Music *currentmusic = nullptr;
static char *musicfile = nullptr;       // resolved path of the loaded music
static char *musicbytes = nullptr;      // the file the music streams from
static SDL_RWops *musicstream = nullptr;
static char *musicdonescript = nullptr; // run once when the music ends

// game sounds started within one value of realclock
static int lastsoundclock = 0, soundsatonce = 0;

// ---------------------------------------------------------------------------
// The device

static bool openmixer()
{
    if(Mix_OpenAudio(soundfreq, AUDIO_S16LSB, 2, soundbufferlen) < 0)
    {
        consoleprint(lineerror, "sound init failed (SDL_mixer): %s", SDL_GetError());
        return false;
    }
    Mix_AllocateChannels(soundchans);
    return true;
}

void openaudio()
{
    if(!nosound) return;
    if(openmixer()) nosound = false;
}

// ---------------------------------------------------------------------------
// Samples and slots

static void freesamplechunks()
{
    enumeratehashmap(samplecache, name, s, {
        if(s.chunk) Mix_FreeChunk(s.chunk);
        s.chunk = nullptr;
    });
}

static void clearsamplecache()
{
    freesamplechunks();
    // the key is the sample's own name, so it goes with the sample
    enumeratehashmap(samplecache, name, s, { delete[] s.name; });
    samplecache.clear();
}

int addsoundslot(const char *name, int volume, int maxuses, dynarray<soundslot> &list)
{
    soundsample *s = samplecache.lookup(name);
    if(!s)
    {
        char *copy = dupstring(name);
        s = samplecache.lookup(copy, true);
        s->name = copy;
        s->chunk = nullptr;
    }
    soundslot &slot = list.appendnew();
    slot.sample = s;
    slot.volume = volume ? volume : 100;
    slot.uses = 0;
    slot.maxuses = maxuses;
    return list.length - 1;
}

int findsoundslot(const char *name, int volume, const dynarray<soundslot> &list)
{
    for(int i = 0; i < list.length; i++)
    {
        const soundslot &slot = list[i];
        if(!strcmp(slot.sample->name, name) && (!volume || slot.volume == volume)) return i;
    }
    return -1;
}

// The file's bytes go to the mixer only when our look at them passes; the
// mixer decodes the whole sample, so the bytes go at once.
static Mix_Chunk *loadchunk(const char *path)
{
    int length = 0;
    char *bytes = readwholefile(path, &length);
    if(!bytes) return nullptr;
    Mix_Chunk *chunk = nullptr;
    if(soundsampleok((const unsigned char *)bytes, size_t(length)))
        chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes, length), 1);
    delete[] bytes;
    return chunk;
}

// A failed load is tried again at the next play.
static bool loadsample(soundsample &s)
{
    if(s.chunk) return true;
    static const char *const extensions[] = { "", ".wav", ".ogg" };
    fixedstring path;
    // a name from a map's scripts must not lead out of the sound folder
    if(!issafename(s.name))
    {
        formatfixed(path, "packages/sounds/%s.ogg", s.name);
        consoleprint(lineerror, "failed to load sample: %s", path);
        return false;
    }
    for(const char *ext : extensions)
    {
        formatfixed(path, "packages/sounds/%s%s", s.name, ext);
        normalisepath(path);
        s.chunk = loadchunk(path);
        if(s.chunk) return true;
    }
    consoleprint(lineerror, "failed to load sample: %s", path);
    return false;
}

// ---------------------------------------------------------------------------
// Channels

static void releasechannel(soundchannel &c)
{
    if(c.entity)
    {
        c.entity->entsounding = 0;
        if(soundslot *slot = c.slot()) slot->uses--;
    }
    c.inuse = false;
    c.entity = nullptr;
    c.slotlist = nullptr;
    c.slotindex = -1;
}

void bindchannel(int channel, const vec3 &position, dynarray<soundslot> &list, int slotindex, mapentity *entity)
{
    while(soundchannels.length <= channel) soundchannels.appendnew();
    soundchannel &c = soundchannels[channel];
    c.position = position;
    c.inuse = true;
    c.slotlist = &list;
    c.slotindex = slotindex;
    c.entity = entity;
}

void applychannelmix(int channel, int volume, const vec3 *position, const mapentity *entity)
{
    channelmix m = computechannelmix(soundvol, volume, position, entity, soundcamera, stereo != 0);
    Mix_Volume(channel, m.volume);
    Mix_SetPanning(channel, Uint8(m.left), Uint8(m.right));
}

void startsound(int n, const vec3 *position, mapentity *entity)
{
    if(nosound || !soundvol) return;
    dynarray<soundslot> *list = &mapsounds;
    if(!entity)
    {
        if(realclock == lastsoundclock) soundsatonce++;
        else
        {
            soundsatonce = 1;
            lastsoundclock = realclock;
        }
        if(maxsoundsatonce && soundsatonce > maxsoundsatonce) return;
        list = &gamesounds;
    }
    if(n < 0 || n >= list->length)
    {
        consoleprint(linewarning, "unregistered sound: %d", n);
        return;
    }
    soundslot &slot = (*list)[n];
    if(entity && slot.maxuses && slot.uses >= slot.maxuses) return;
    if(!loadsample(*slot.sample)) return;
    int channel = Mix_PlayChannelTimed(-1, slot.sample->chunk, 0, -1);
    if(channel < 0) return;
    // the channel's last sound ended before a frame noticed: let its entity go
    if(channel < soundchannels.length && soundchannels[channel].inuse) releasechannel(soundchannels[channel]);
    vec3 at;
    if(entity)
    {
        entity->entsounding = 1;
        slot.uses++;
        at = entity->entpos;
        position = &at;
    }
    if(position) bindchannel(channel, *position, *list, n, entity);
    applychannelmix(channel, slot.volume, position, entity);
}

void playnamedsound(const char *name, const vec3 *position, int volume)
{
    if(!volume) volume = 100;
    int n = findsoundslot(name, volume, gamesounds);
    if(n < 0) n = addsoundslot(name, volume, 0, gamesounds);
    startsound(n, position, nullptr);
}

// ---------------------------------------------------------------------------
// Music

static void setmusicvolume() { Mix_VolumeMusic(musicvol * 128 / 255); }

void var_musicvol()
{
    if(!nosound && currentmusic) setmusicvolume();
}

static void freemusicbytes()
{
    if(musicstream) SDL_RWclose(musicstream);
    musicstream = nullptr;
    delete[] musicbytes;
    musicbytes = nullptr;
}

static void freemusic()
{
    if(!currentmusic) return;
    Mix_HaltMusic();
    Mix_FreeMusic(currentmusic);
    currentmusic = nullptr;
    freemusicbytes();
}

// the mixer's reader for each kind we let through; MP3 has two, by build
static bool openmusictype(Mix_MusicType type, int length)
{
    musicstream = SDL_RWFromConstMem(musicbytes, length);
    if(musicstream) currentmusic = Mix_LoadMUSType_RW(musicstream, type, 0);
    return currentmusic != nullptr;
}

// Music is opened by the kind its bytes show, never by its name, and streams
// from the bytes our look passed.
static Mix_Music *loadmusic(const char *resolved)
{
    int length = 0;
    musicbytes = readwholefile(resolved, &length);
    if(!musicbytes) return nullptr;
    const unsigned char *data = (const unsigned char *)musicbytes;
    if(soundmusicok(data, size_t(length))) switch(detectsoundfile(data, size_t(length)))
    {
        case soundwav: openmusictype(MUS_WAV, length); break;
        case soundogg: openmusictype(MUS_OGG, length); break;
        case soundflac: openmusictype(MUS_FLAC, length); break;
        case soundmidi: openmusictype(MUS_MID, length); break;
        case soundmod: openmusictype(MUS_MOD, length); break;
        case soundmp3:
            if(openmusictype(MUS_MP3, length)) break;
            if(musicstream) SDL_RWclose(musicstream);
            openmusictype(MUS_MP3_MAD, length);
            break;
        default: break;
    }
    if(!currentmusic) freemusicbytes();
    return currentmusic;
}

static void freemusicnames()
{
    delete[] musicfile;
    musicfile = nullptr;
    delete[] musicdonescript;
    musicdonescript = nullptr;
}

void music(const char *file, const char *donescript)
{
    if(nosound) return;
    freemusicnames();
    freemusic();
    if(!soundvol || !musicvol || !file[0]) return;
    if(donescript[0]) musicdonescript = dupstring(donescript);
    fixedstring formatted, path;
    formatfixed(formatted, "packages/%s", file);
    copyfixed(path, formatted);
    normalisepath(path);
    fixedstring resolved;
    copyfixed(resolved, locatefile(path, "r"));
    if(issafename(file)) loadmusic(resolved);
    if(!currentmusic)
    {
        consoleprint(lineerror, "could not play music: %s", formatted);
        return;
    }
    musicfile = dupstring(resolved);
    Mix_PlayMusic(currentmusic, musicdonescript ? 0 : -1);
    setmusicvolume();
}

static void runmusicdonescript()
{
    if(!currentmusic || Mix_PlayingMusic() || !musicdonescript) return;
    freemusic();
    delete[] musicfile;
    musicfile = nullptr;
    // taken out first: the script may well start the next music
    char *script = musicdonescript;
    musicdonescript = nullptr;
    runscriptint(script);
    delete[] script;
}

// ---------------------------------------------------------------------------
// Once a frame

void updatechannels(const soundview &camera, const soundview &player)
{
    soundcamera = camera;
    soundplayer = player;
    updatechannels();
}

void updatechannels()
{
    writemumblelink();
    if(nosound) return;
    for(int i = 0; i < soundchannels.length; i++)
    {
        soundchannel &c = soundchannels[i];
        if(!c.inuse) continue;
        soundslot *slot = c.slot();
        if(!slot || !Mix_Playing(i))
        {
            releasechannel(c);
            continue;
        }
        applychannelmix(i, slot->volume, &c.position, c.entity);
    }
    runmusicdonescript();
}

void startmapsounds(const soundview &camera)
{
    soundcamera = camera;
    startmapsounds();
}

void startmapsounds()
{
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++)
    {
        mapentity &e = *ents[i];
        if(e.entkind != entsound || e.entsounding) continue;
        if(soundcamera.position.distanceto(e.entpos) < e.entattrs[1]) startsound(e.entattrs[0], nullptr, &e);
    }
}

void haltmapchannels()
{
    for(int i = 0; i < soundchannels.length; i++)
    {
        soundchannel &c = soundchannels[i];
        if(!c.inuse || !c.entity) continue;
        if(Mix_Playing(i)) Mix_HaltChannel(i);
        releasechannel(c);
    }
}

void resetmapsounds()
{
    haltmapchannels();
    soundchannels.shrink(0);
    mapsounds.shrink(0);
}

// ---------------------------------------------------------------------------
// Re-opening and closing

void resetsound()
{
    const SDL_version *v = Mix_Linked_Version();
    if(v->major * 1000 + v->minor * 100 + v->patch < 1209)
    {
        consoleprint(lineerror, "Sound reset not available in-game due to SDL_mixer-1.2.8 bug. Please restart for changes to take effect.");
        return;
    }
    droppendingchanges(2);
    bool wasopen = !nosound, hadmusic = currentmusic != nullptr;
    if(wasopen)
    {
        haltmapchannels();
        soundchannels.shrink(0);
        freesamplechunks(); // the names stay, so samples reload when next played
        freemusic();        // its file and done-script stay for the new device
        Mix_CloseAudio();
    }
    if(openmixer())
    {
        nosound = false;
        if(hadmusic && musicfile)
        {
            if(loadmusic(musicfile))
            {
                Mix_PlayMusic(currentmusic, musicdonescript ? 0 : -1);
                setmusicvolume();
            }
        }
        return;
    }
    freemusicnames();
    if(!wasopen)
    {
        gamesounds.shrink(0);
        mapsounds.shrink(0);
        clearsamplecache();
    }
    // A working device that would not open again: count audio as closed, so
    // nothing reaches the closed mixer.  The slots stay, and a later
    // successful reset plays them again.
    else nosound = true;
}

void closeaudio()
{
    closemumblelink();
    if(nosound) return;
    freemusicnames();
    freemusic();
    soundchannels.shrink(0);
    gamesounds.shrink(0);
    mapsounds.shrink(0);
    clearsamplecache();
    Mix_CloseAudio();
    nosound = true;
}

// ---------------------------------------------------------------------------
// Script commands

static void registersoundcmd(const char *name, int *volume) { returnint(addsoundslot(name, *volume, 0, gamesounds)); }
SCRIPTCOMMANDN("registersound", registersoundcmd, "si");

static void mapsoundcmd(const char *name, int *volume, int *maxuses)
{
    // negative: no limit (0); 0: one channel at a time
    int limit = *maxuses < 0 ? 0 : (*maxuses == 0 ? 1 : *maxuses);
    returnint(addsoundslot(name, *volume, limit, mapsounds));
}
SCRIPTCOMMANDN("mapsound", mapsoundcmd, "sii");

static void soundcmd(int *n) { startsound(*n, nullptr, nullptr); }
SCRIPTCOMMANDN("sound", soundcmd, "i");

SCRIPTCOMMAND(music, "ss");
SCRIPTCOMMAND(resetsound, "");
