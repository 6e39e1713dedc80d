// Shared between the files of the sound folder, and the seams its tests use.
#pragma once
#include <stddef.h>

// What the first bytes of a sound file say it is.
enum soundfilekind
{
    soundunknown,
    soundwav,  // RIFF WAVE
    soundogg,
    soundflac,
    soundmidi,
    soundmp3,
    soundmod,  // tracker modules
};
soundfilekind detectsoundfile(const unsigned char *data, size_t size);

// Whether a RIFF WAVE file holds a container the libraries read safely: a
// "fmt " chunk of plain PCM (1..8 channels, 1000..192000 samples a second, 8 or
// 16 bits), after nothing but "LIST" and "fact" chunks and before a non-empty
// "data" chunk; every chunk inside the file and none of odd size before the data.
bool wavcontainerok(const unsigned char *data, size_t size);

// Whether the bytes may go to the libraries as a sample (WAV or OGG) or as
// music (also FLAC, MIDI, MP3 and modules); a WAV must pass the check above.
bool soundsampleok(const unsigned char *data, size_t size);
bool soundmusicok(const unsigned char *data, size_t size);
