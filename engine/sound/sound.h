// Sound effects and music through SDL_mixer, and the voice-chat position link.
// Game sounds are played by number, map sounds loop on the map's sound
// entities while the camera is near; every playing positioned channel is
// re-mixed once a frame from the camera's position and yaw.
#pragma once
#include "util/containers.h"
#include "util/geom.h"

struct mapentity;
struct Mix_Chunk;

// ---------------------------------------------------------------------------
// Where sound is heard from

// A position with the yaw and pitch (degrees) of whoever stands there.
struct soundview
{
    vec3 position;
    float yaw = 0, pitch = 0;
};

// The camera the channels are mixed for and the player the voice-chat link
// reports.  The parameter forms of updatechannels and startmapsounds set them;
// the plain forms the main loop calls use them as they stand.
extern soundview soundcamera, soundplayer;

// ---------------------------------------------------------------------------
// Samples, slots and channels

struct soundsample
{
    char *name;       // owned, also the key of samplecache
    Mix_Chunk *chunk; // null until loaded
};

struct soundslot
{
    soundsample *sample; // lives in samplecache, whose values never move
    int volume;          // 0 at registration is stored as 100
    int uses;            // channels now playing this slot for a sound entity
    int maxuses;         // 0: no limit
};

extern hashmap<const char *, soundsample> samplecache;
extern dynarray<soundslot> gamesounds, mapsounds;

// One record per mixer channel that plays a positioned sound.  The slot is
// held by list and index, so registering sounds while it plays (which may
// move the list's storage) cannot leave it pointing at freed memory.
struct soundchannel
{
    vec3 position;
    bool inuse = false;
    dynarray<soundslot> *slotlist = nullptr;
    int slotindex = -1;
    mapentity *entity = nullptr;

    soundslot *slot() const
    {
        return slotlist && slotindex >= 0 && slotindex < slotlist->length ? &(*slotlist)[slotindex] : nullptr;
    }
};

extern dynarray<soundchannel> soundchannels;
extern bool nosound; // true until audio is opened

extern int soundvol, musicvol, soundchans, soundfreq, soundbufferlen, stereo, maxsoundsatonce, mumble;

// ---------------------------------------------------------------------------
// The mix of one channel, kept pure so its arithmetic can be checked alone

struct channelmix
{
    int volume;      // 0..128
    int left, right; // panning, 128 / 127 when centred
};

// Without a position: full volume of the slot scaled by soundvol.
int plainvolume(int soundvol, int slotvolume);
// A game sound at a distance: silent beyond 340 units at full soundvol.
int distancevolume(int soundvol, int slotvolume, float dist);
// A sound entity of the given radius and inner size at a distance.  An inner
// size that reaches the radius leaves full volume inside it and silence
// outside, instead of dividing by zero.
int entityvolume(int soundvol, int slotvolume, float dist, int radius, int size);
// Pan of a sound seen along d (camera minus sound) after the given distance,
// for a camera of the given yaw.
void soundpan(const vec3 &d, float dist, float camerayaw, bool stereo, int &left, int &right);
// The whole mix; position may be null, entity null for game sounds.
channelmix computechannelmix(int soundvol, int slotvolume, const vec3 *position, const mapentity *entity,
                             const soundview &camera, bool stereo);

// ---------------------------------------------------------------------------
// Entries

void openaudio();  // start-up
void closeaudio(); // shutdown
void resetsound();

int addsoundslot(const char *name, int volume, int maxuses, dynarray<soundslot> &list);
int findsoundslot(const char *name, int volume, const dynarray<soundslot> &list); // volume 0 matches any
// A game sound (entity null) or a map sound (entity given); position may be null.
void startsound(int n, const vec3 *position, mapentity *entity);
void playnamedsound(const char *name, const vec3 *position, int volume);

void bindchannel(int channel, const vec3 &position, dynarray<soundslot> &list, int slotindex, mapentity *entity);
void applychannelmix(int channel, int volume, const vec3 *position, const mapentity *entity);

// Once a main-loop iteration, in this order.
void updatechannels(const soundview &camera, const soundview &player);
void updatechannels();
void startmapsounds(const soundview &camera);
void startmapsounds();

void haltmapchannels(); // stops the channels of sound entities
void resetmapsounds();  // at a map change: haltmapchannels, then the map slots go

void music(const char *file, const char *donescript);

// ---------------------------------------------------------------------------
// Voice-chat position link: the 556-byte block the voice-chat program
// publishes; we only ever open an existing one.

enum
{
    mumblelinksize = 556,
    mumblenameunits = 256,
    mumblenameoffset = 44
};

// The shared-memory object's name on this platform (tests point it elsewhere).
extern const char *mumblelinkname;

void openmumblelink();
void closemumblelink();
void writemumblelink();   // with soundplayer; called first by updatechannels
bool mumblelinkopen();

// The block's contents, kept pure: the name field (written once at open) and
// the per-frame fields for the given tick and player.
void writemumblename(unsigned char *block, const char *name);
void writemumblefields(unsigned char *block, unsigned int tick, const soundview &player);
