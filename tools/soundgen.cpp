// Writes the game's sound samples under packages/sounds/: each one is
// synthesized here from a few layers of tones and filtered noise, written as
// a 16-bit mono WAV, and the longer ones are then packed as OGG by oggenc
// (Debian's vorbis-tools), which is only needed to regenerate them.
//
//   tool_soundgen [output folder, default packages/sounds]
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Samples per second. It turns seconds into frames and Hz into phase steps, and goes into the
    // WAV header.
    const int rate = 22050;

    // noise takes the filter path in renderlayer; the other four are computed from the phase of an
    // oscillator.
    enum wave { sine, square, saw, triangle, noise };

    // One voice of a sound: a tone gliding from f0 to f1 (or noise through a
    // low-pass filter at f0 Hz), shaped by a linear attack and an exponential
    // decay, from start for length seconds.
    struct layer
    {
        wave kind;
        // Both must be above zero for a tone, because the glide divides by f0 and raises the ratio
        // to a power. Noise reads f0 alone.
        float f0, f1;
        // Counts only relative to the other layers of the recipe, since render scales the finished
        // mix to a fixed peak.
        float gain;
        float start, length;
        // Both in seconds. decay is the time in which the level falls to about 37%, not the time
        // to silence.
        float attack, decay;
        float vibrato = 0;  // Hz of a 3% pitch wobble
        float tremolo = 0;  // Hz of a half-depth loudness wobble
        float highpass = 0; // noise only: Hz below which it is thinned out
    };

    struct recipe
    {
        // Also seeds the noise and the OGG serial, so renaming a sound changes its noise as well.
        const char *name; // below the output folder, without extension
        bool ogg;
        // Seconds of output. A layer that would run past this is cut off by the frame count in
        // renderlayer.
        float length;
        // Room for four; render reads the first count of them, so count must never exceed 4.
        layer layers[4];
        int count;
    };

    // a few shorthands keep the table readable
    layer tone(wave w, float f0, float f1, float gain, float start, float length, float attack, float decay)
    {
        // vibrato, tremolo and highpass keep their zero defaults here, which switches them off;
        // wobble and hiss fill them in afterwards.
        layer l;
        l.kind = w;
        l.f0 = f0;
        l.f1 = f1;
        l.gain = gain;
        l.start = start;
        l.length = length;
        l.attack = attack;
        l.decay = decay;
        return l;
    }
    layer hiss(float cutoff, float gain, float start, float length, float attack, float decay, float highpass = 0)
    {
        layer l = tone(noise, cutoff, cutoff, gain, start, length, attack, decay);
        l.highpass = highpass;
        return l;
    }
    // Takes the layer by value, so it can wrap a tone or hiss call directly in the table. On noise
    // the vibrato has no effect, as that path has no pitch.
    layer wobble(layer l, float vibrato, float tremolo)
    {
        l.vibrato = vibrato;
        l.tremolo = tremolo;
        return l;
    }

    recipe sound(const char *name, bool ogg, float length, const layer &a)
    {
        recipe r = { name, ogg, length, { a }, 1 };
        return r;
    }
    recipe sound(const char *name, bool ogg, float length, const layer &a, const layer &b)
    {
        recipe r = { name, ogg, length, { a, b }, 2 };
        return r;
    }
    recipe sound(const char *name, bool ogg, float length, const layer &a, const layer &b, const layer &c)
    {
        recipe r = { name, ogg, length, { a, b, c }, 3 };
        return r;
    }

    // a voiced cry: a saw through its own falling pitch, with some breath
    recipe cry(const char *name, float pitch, float length, float fall)
    {
        // fall multiplies the starting pitch to give the final one: 300 with 0.7 glides from 300
        // to 210 Hz, and the sine an octave above from 600 to 420. A value over 1, such as 1.3,
        // makes the cry rise.
        return sound(name, false, length,
                     wobble(tone(saw, pitch, pitch * fall, 0.6f, 0, length, 0.01f, length * 0.5f), 7, 0),
                     tone(sine, pitch * 2, pitch * 2 * fall, 0.3f, 0, length, 0.01f, length * 0.4f),
                     hiss(2500, 0.15f, 0, length, 0.005f, length * 0.3f));
    }

    // three notes, one after another
    recipe chime(const char *name, bool ogg, wave w, float a, float b, float c, float step)
    {
        // The first two notes last 0.2 seconds beyond their step, so each rings on under the next.
        // With step 0.15 the last one runs from 0.3 to 0.6, and the file ends at 0.75 after a
        // short silence.
        float len = step * 3 + 0.3f;
        return sound(name, ogg, len,
                     tone(w, a, a, 0.5f, 0, step + 0.2f, 0.005f, 0.15f),
                     tone(w, b, b, 0.5f, step, step + 0.2f, 0.005f, 0.15f),
                     tone(w, c, c, 0.5f, step * 2, 0.3f, 0.005f, 0.2f));
    }

    recipe beeps(const char *name, float pitch, int count, float step)
    {
        // count must be at most 4, the size of layers. Each beep fills 60% of its step: two beeps
        // at 0.18 sound for 0.108 seconds each in a file of 0.36.
        recipe r = { name, false, step * count, {}, count };
        for(int i = 0; i < count; i++) r.layers[i] = tone(square, pitch, pitch, 0.4f, step * i, step * 0.6f, 0.003f, 0.08f);
        return r;
    }

    const recipe *recipes(int &count)
    {
        // Built on the first call and kept until exit, so the returned pointer stays valid. Names
        // must be unique per extension, or a later entry overwrites the file of an earlier one. In
        // the first entry a sine glides from 220 to 520 Hz over 0.18 seconds, with a 0.01 second
        // attack and a 0.08 second decay.
        static const recipe table[] = {
            sound("tm/jump", false, 0.18f, tone(sine, 220, 520, 0.8f, 0, 0.18f, 0.01f, 0.08f)),
            sound("tm/land", false, 0.2f, tone(sine, 90, 40, 0.8f, 0, 0.2f, 0.002f, 0.06f), hiss(300, 0.5f, 0, 0.12f, 0.001f, 0.04f)),
            sound("tm/rifle", false, 0.45f, hiss(6000, 0.8f, 0, 0.45f, 0.001f, 0.06f, 1500), tone(sine, 1400, 180, 0.4f, 0, 0.3f, 0.001f, 0.08f)),
            sound("tm/punch", false, 0.15f, hiss(500, 0.9f, 0, 0.15f, 0.002f, 0.04f), tone(sine, 120, 60, 0.5f, 0, 0.12f, 0.002f, 0.05f)),
            sound("tm/shotgun", false, 0.5f, hiss(2200, 0.9f, 0, 0.5f, 0.001f, 0.12f), tone(sine, 110, 50, 0.5f, 0, 0.3f, 0.001f, 0.1f)),
            sound("tm/chaingun", false, 0.09f, hiss(3500, 0.9f, 0, 0.09f, 0.001f, 0.025f, 400)),
            sound("tm/rocketlaunch", false, 0.6f, hiss(900, 0.6f, 0, 0.6f, 0.05f, 0.3f), tone(saw, 90, 260, 0.35f, 0, 0.6f, 0.05f, 0.3f)),
            sound("tm/explosion", true, 1.3f, hiss(450, 1.0f, 0, 1.3f, 0.003f, 0.45f), tone(sine, 60, 30, 0.5f, 0, 1.0f, 0.003f, 0.35f)),
            sound("tm/weaponswitch", false, 0.2f, tone(square, 1500, 1500, 0.4f, 0, 0.03f, 0.001f, 0.01f), tone(square, 900, 900, 0.4f, 0.1f, 0.05f, 0.001f, 0.015f)),
            sound("tm/itemammo", false, 0.25f, tone(square, 600, 600, 0.35f, 0, 0.1f, 0.003f, 0.05f), tone(square, 900, 900, 0.35f, 0.1f, 0.15f, 0.003f, 0.06f)),
            sound("tm/itemhealth", false, 0.35f, tone(sine, 500, 820, 0.7f, 0, 0.35f, 0.02f, 0.15f)),
            sound("tm/itemarmour", false, 0.35f, tone(saw, 300, 300, 0.35f, 0, 0.35f, 0.01f, 0.15f), tone(saw, 450, 450, 0.3f, 0.05f, 0.3f, 0.01f, 0.15f)),
            sound("tm/quad", false, 0.5f, wobble(tone(saw, 110, 110, 0.4f, 0, 0.5f, 0.02f, 0.3f), 6, 0), wobble(tone(saw, 165, 165, 0.35f, 0, 0.5f, 0.02f, 0.3f), 5, 0)),
            sound("tm/itemspawn", false, 0.25f, tone(sine, 1000, 1500, 0.5f, 0, 0.25f, 0.02f, 0.1f)),
            sound("tm/teleport", true, 0.8f, wobble(tone(sine, 200, 2000, 0.5f, 0, 0.8f, 0.05f, 0.5f), 0, 12), tone(sine, 2000, 200, 0.4f, 0, 0.8f, 0.05f, 0.5f)),
            sound("tm/noammo", false, 0.05f, tone(square, 2000, 1800, 0.5f, 0, 0.05f, 0.001f, 0.012f)),
            sound("tm/quadover", false, 0.5f, tone(saw, 165, 110, 0.4f, 0, 0.5f, 0.02f, 0.3f)),
            cry("tm/pain1", 300, 0.25f, 0.7f),
            cry("tm/pain2", 260, 0.25f, 0.75f),
            cry("tm/pain3", 340, 0.22f, 0.7f),
            cry("tm/pain4", 220, 0.28f, 0.8f),
            cry("tm/pain5", 380, 0.2f, 0.65f),
            cry("tm/pain6", 280, 0.3f, 0.7f),
            cry("tm/die1", 300, 0.6f, 0.3f),
            cry("tm/die2", 250, 0.7f, 0.25f),
            sound("tm/flame", false, 0.5f, wobble(hiss(900, 0.8f, 0, 0.5f, 0.03f, 0.25f), 0, 14)),
            sound("tm/splat", false, 0.2f, hiss(700, 0.9f, 0, 0.2f, 0.002f, 0.05f), tone(sine, 300, 120, 0.3f, 0, 0.15f, 0.002f, 0.05f)),
            sound("tm/splashin", false, 0.45f, hiss(1800, 0.8f, 0, 0.45f, 0.005f, 0.15f, 300), wobble(tone(sine, 500, 250, 0.2f, 0.05f, 0.35f, 0.01f, 0.1f), 9, 0)),
            sound("tm/splashout", false, 0.3f, hiss(3000, 0.7f, 0, 0.3f, 0.005f, 0.08f, 600)),
            sound("tm/hit", false, 0.08f, hiss(2500, 0.7f, 0, 0.08f, 0.001f, 0.02f), tone(sine, 700, 500, 0.3f, 0, 0.06f, 0.001f, 0.02f)),
            sound("tm/beep", false, 0.12f, tone(sine, 880, 880, 0.6f, 0, 0.12f, 0.005f, 0.06f)),
            sound("tm/rumble", true, 1.6f, wobble(hiss(140, 1.0f, 0, 1.6f, 0.2f, 0.8f), 0, 3), tone(sine, 45, 38, 0.4f, 0, 1.6f, 0.2f, 0.8f)),
            cry("tm/ogropain", 150, 0.3f, 0.7f),
            cry("tm/rhinopain", 120, 0.3f, 0.8f),
            cry("tm/rhinodeath", 110, 0.7f, 0.3f),
            cry("tm/ratpain", 600, 0.18f, 0.7f),
            cry("tm/ratdeath", 550, 0.5f, 0.3f),
            cry("tm/slithpain", 420, 0.25f, 1.3f),
            cry("tm/slithdeath", 400, 0.6f, 0.4f),
            cry("tm/bauulpain", 90, 0.35f, 0.8f),
            cry("tm/bauuldeath", 80, 0.8f, 0.35f),
            cry("tm/pigpain", 700, 0.2f, 0.6f),
            cry("tm/pigdeath", 650, 0.5f, 0.3f),
            cry("tm/knightpain", 200, 0.3f, 0.75f),
            cry("tm/knightdeath", 190, 0.7f, 0.3f),
            cry("tm/goblinpain", 480, 0.2f, 0.7f),
            cry("tm/goblindeath", 460, 0.5f, 0.3f),
            sound("tm/bite", false, 0.12f, hiss(3000, 0.9f, 0, 0.12f, 0.001f, 0.03f, 800)),
            sound("tm/iceball", false, 0.4f, wobble(tone(sine, 1500, 800, 0.5f, 0, 0.4f, 0.01f, 0.2f), 0, 20), tone(triangle, 2200, 1600, 0.25f, 0, 0.4f, 0.01f, 0.2f)),
            sound("tm/slimeball", false, 0.35f, wobble(tone(sine, 220, 100, 0.7f, 0, 0.35f, 0.01f, 0.2f), 12, 0)),
            sound("tm/jumppad", false, 0.4f, tone(sine, 150, 900, 0.7f, 0, 0.4f, 0.01f, 0.2f), hiss(1200, 0.2f, 0, 0.2f, 0.01f, 0.08f)),
            sound("tm/pistol", false, 0.25f, hiss(4500, 0.9f, 0, 0.25f, 0.001f, 0.04f, 900), tone(sine, 900, 200, 0.3f, 0, 0.15f, 0.001f, 0.04f)),
            chime("tm/basecapture", true, triangle, 523, 659, 784, 0.15f),
            chime("tm/baselost", true, triangle, 784, 659, 523, 0.15f),
            sound("tm/invasion", true, 1.1f, wobble(tone(saw, 110, 110, 0.5f, 0, 1.1f, 0.08f, 0.7f), 4, 0), wobble(tone(saw, 165, 165, 0.35f, 0.1f, 1.0f, 0.08f, 0.6f), 4, 0)),
            chime("tm/healthboost", false, sine, 660, 880, 1100, 0.07f),
            beeps("tm/healthwarning", 700, 2, 0.18f),
            chime("tm/quadpickup", true, saw, 220, 330, 440, 0.12f),
            beeps("tm/quadwarning", 330, 3, 0.2f),
            sound("tm/respawnpoint", false, 0.6f, tone(sine, 1200, 1200, 0.6f, 0, 0.6f, 0.002f, 0.2f), tone(sine, 2400, 2400, 0.2f, 0, 0.4f, 0.002f, 0.1f)),
            chime("tm/flagpickup", false, square, 440, 554, 659, 0.08f),
            chime("tm/flagdrop", false, square, 659, 554, 440, 0.08f),
            chime("tm/flagreturn", false, triangle, 392, 523, 392, 0.1f),
            chime("tm/flagscore", true, triangle, 523, 784, 1047, 0.12f),
            chime("tm/flagreset", false, triangle, 392, 392, 523, 0.1f),
            sound("tm/burn", false, 0.5f, wobble(hiss(2000, 0.7f, 0, 0.5f, 0.02f, 0.2f, 500), 0, 25)),
            // the role-playing module plays these by name
            sound("free/splash1", false, 0.45f, hiss(1600, 0.8f, 0, 0.45f, 0.005f, 0.15f, 250), wobble(tone(sine, 450, 220, 0.2f, 0.05f, 0.35f, 0.01f, 0.1f), 8, 0)),
            sound("free/splash2", false, 0.3f, hiss(2800, 0.7f, 0, 0.3f, 0.005f, 0.08f, 500)),
            sound("brom/jump", false, 0.2f, tone(triangle, 180, 420, 0.8f, 0, 0.2f, 0.01f, 0.09f)),
            sound("brom/land", false, 0.2f, tone(sine, 80, 35, 0.8f, 0, 0.2f, 0.002f, 0.06f), hiss(250, 0.5f, 0, 0.12f, 0.001f, 0.04f)),
            sound("free/rumble", true, 1.6f, wobble(hiss(120, 1.0f, 0, 1.6f, 0.25f, 0.8f), 0, 2.5f), tone(sine, 40, 34, 0.4f, 0, 1.6f, 0.25f, 0.8f)),
        };
        count = int(sizeof(table) / sizeof(table[0]));
        return table;
    }

    // ---------------------------------------------------------------------
    // Synthesis

    // the same noise every run: a small generator of our own per sound
    struct noisesource
    {
        unsigned int state;
        // A zero seed is replaced by 1.
        explicit noisesource(unsigned int seed) : state(seed ? seed : 1) {}
        float next()
        {
            // Relies on unsigned arithmetic wrapping at 32 bits.
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1 << 23) * 2 - 1;
        }
    };

    // Changing this hash changes the noise of every sound that has any, and the serial of every
    // OGG stream.
    unsigned int namehash(const char *s)
    {
        unsigned int h = 5381;
        for(; *s; s++) h = h * 33 ^ (unsigned char)*s;
        return h;
    }

    float envelope(const layer &l, float t)
    {
        if(t < 0 || t >= l.length) return 0;
        // With attack 0.01 and decay 0.08 the level is 0.5 at 0.005 seconds, 1 at 0.01 and about
        // 0.37 at 0.09. An attack of zero never reaches the division, because t is not negative
        // here.
        float a = t < l.attack ? t / l.attack : expf(-(t - l.attack) / l.decay);
        // a short fade at the end keeps the cut from clicking
        float tail = l.length - t;
        // Scales the last 5 ms, about 110 samples, down towards zero: with 2.5 ms left the level
        // is halved.
        if(tail < 0.005f) a *= tail / 0.005f;
        return a;
    }

    // Adds one layer into out rather than replacing it, so out must start zeroed. The layers of a
    // sound share one rng, so reordering two noise layers changes the samples each of them gets.
    void renderlayer(const layer &l, float *out, int frames, noisesource &rng)
    {
        const float tau = 6.2831853f;
        // Counted in cycles and accumulated step by step, so a gliding or wobbling pitch never
        // makes the waveform jump. Computing it as f * t would.
        double phase = 0;
        float low = 0, lower = 0;
        // Coefficients of one-pole filters: the share of the remaining distance covered per
        // sample. A 900 Hz cutoff gives 1 - exp(-0.256), about 0.23.
        float lowk = 1 - expf(-tau * l.f0 / rate), highk = l.highpass > 0 ? 1 - expf(-tau * l.highpass / rate) : 0;
        // start must not be negative, since this is the first index written in out.
        int first = int(l.start * rate);
        for(int i = first; i < frames; i++)
        {
            float t = float(i - first) / rate;
            float env = envelope(l, t);
            if(t >= l.length) break;
            float v;
            if(l.kind == noise)
            {
                float x = rng.next();
                low += lowk * (x - low);
                // A second low-pass follows the first at the highpass frequency. Subtracting it
                // leaves the band between the two cutoffs.
                lower += highk * (low - lower);
                v = l.highpass > 0 ? low - lower : low;
                v *= 2; // the filter takes much of the level away
            }
            else
            {
                // Glides by equal ratios, as the ear hears pitch: from 220 to 520 Hz the midpoint
                // is about 338, not 370.
                float f = l.f0 * powf(l.f1 / l.f0, t / l.length);
                if(l.vibrato > 0) f *= 1 + 0.03f * sinf(tau * l.vibrato * t);
                phase += f / rate;
                float p = float(phase - floor(phase));
                switch(l.kind)
                {
                    case sine: v = sinf(tau * p); break;
                    // The level below 1 matters only against other layers of the same recipe; a
                    // full square carries more power than the other shapes.
                    case square: v = p < 0.5f ? 0.6f : -0.6f; break;
                    case saw: v = 2 * p - 1; break;
                    // The triangle: 1 at p = 0, down to -1 at 0.5 and back up. As the default case
                    // it also ensures that v is set.
                    default: v = 4 * fabsf(p - 0.5f) - 1; break;
                }
            }
            // The factor swings between 0.5 and 1, so tremolo never silences a layer or lifts it
            // above its envelope.
            if(l.tremolo > 0) env *= 0.75f + 0.25f * sinf(tau * l.tremolo * t);
            out[i] += v * env * l.gain;
        }
    }

    // Mixes the layers in float, then scales once to 16 bits. Returns the frame count; samples
    // comes from new[] and the caller must delete[] it.
    int render(const recipe &r, short *&samples)
    {
        int frames = int(r.length * rate);
        // The parentheses zero the buffer, which renderlayer relies on as it adds to it.
        float *mix = new float[frames]();
        noisesource rng(namehash(r.name));
        for(int i = 0; i < r.count; i++) renderlayer(r.layers[i], mix, frames, rng);
        float peak = 0;
        for(int i = 0; i < frames; i++) peak = fmaxf(peak, fabsf(mix[i]));
        // Brings every sound to a peak of 0.7 of full scale: a mix peaking at 1.4 is halved, and
        // samples stay within about 22937. A silent mix gets 0 instead of a division by zero.
        float scale = peak > 0 ? 0.7f / peak : 0;
        samples = new short[frames];
        for(int i = 0; i < frames; i++) samples[i] = short(lrintf(mix[i] * scale * 32767));
        delete[] mix;
        return frames;
    }

    // ---------------------------------------------------------------------
    // Files

    void put16(FILE *f, unsigned int v)
    {
        // Low byte first, as WAV requires, whatever the byte order of the host.
        fputc(v & 0xFF, f);
        fputc((v >> 8) & 0xFF, f);
    }
    void put32(FILE *f, unsigned int v)
    {
        put16(f, v & 0xFFFF);
        put16(f, v >> 16);
    }

    bool writewav(const char *path, const short *samples, int frames)
    {
        FILE *f = fopen(path, "wb");
        if(!f) return false;
        unsigned int bytes = unsigned(frames) * 2;
        fwrite("RIFF", 1, 4, f);
        // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and
        // 8 for the data header make 36, plus the samples.
        put32(f, 36 + bytes);
        fwrite("WAVEfmt ", 1, 8, f);
        put32(f, 16);
        put16(f, 1); // PCM
        put16(f, 1); // mono
        put32(f, rate);
        // Bytes per second, followed by bytes per frame and bits per sample. All three must change
        // together with the sample format or channel count.
        put32(f, rate * 2);
        put16(f, 2);
        put16(f, 16);
        fwrite("data", 1, 4, f);
        put32(f, bytes);
        for(int i = 0; i < frames; i++) put16(f, (unsigned short)samples[i]);
        bool ok = !ferror(f);
        // fclose runs first so that the file is closed even after an earlier error. It can fail by
        // itself when the last buffered bytes do not reach the disk.
        return fclose(f) == 0 && ok;
    }

    // Creates each folder above the file by cutting a copy of the path at every slash in turn. For
    // packages/sounds/tm/jump.wav that is packages, packages/sounds and packages/sounds/tm; the
    // last part is left alone.
    void makeparents(const char *path)
    {
        char dir[1024];
        snprintf(dir, sizeof(dir), "%s", path);
        // Starts at the second character so that the leading slash of an absolute path does not
        // yield an empty name.
        for(char *p = dir + 1; *p; p++)
        {
            if(*p != '/') continue;
            *p = '\0';
            // The result is ignored because the folder usually exists already. If it really could
            // not be made, writing the file fails later and is reported there.
            mkdir(dir, 0755);
            *p = '/';
        }
    }

    bool writeogg(const char *path, const char *name, const short *samples, int frames)
    {
        // Must be a writable array: mkstemp replaces the X characters with the name it picked.
        char temp[] = "/tmp/soundgenXXXXXX";
        int fd = mkstemp(temp);
        if(fd < 0) return false;
        // mkstemp has already created the file, and writewav opens it again by name, so this
        // descriptor is not needed.
        close(fd);
        bool ok = writewav(temp, samples, frames);
        if(ok)
        {
            // a fixed stream serial keeps the output the same from run to run
            char command[1400];
            snprintf(command, sizeof(command), "oggenc -Q -q 3 -s %u -o '%s' '%s'", namehash(name) & 0x7FFFFFFF, path, temp);
            // Zero means that oggenc ran and succeeded. If it is not installed, the shell returns
            // a nonzero status and this counts as a failure.
            ok = system(command) == 0;
        }
        // Comes after the command, which reads this file, and runs whether or not the steps above
        // worked.
        remove(temp);
        return ok;
    }
}

int main(int argc, char **argv)
{
    const char *outdir = argc > 1 ? argv[1] : "packages/sounds";
    int count;
    const recipe *table = recipes(count);
    int failed = 0;
    for(int i = 0; i < count; i++)
    {
        const recipe &r = table[i];
        short *samples;
        int frames = render(r, samples);
        char path[1024];
        snprintf(path, sizeof(path), "%s/%s.%s", outdir, r.name, r.ogg ? "ogg" : "wav");
        // Must precede the writing, since fopen does not create missing folders.
        makeparents(path);
        bool ok = r.ogg ? writeogg(path, r.name, samples, frames) : writewav(path, samples, frames);
        // Freed before the result is examined, so success and failure share one release.
        delete[] samples;
        if(!ok)
        {
            fprintf(stderr, "could not write %s%s\n", path, r.ogg ? " (is oggenc installed?)" : "");
            // A failure is counted and the loop goes on, so without oggenc the WAV sounds are
            // still written; the exit status then reports the problem.
            failed++;
        }
    }
    printf("%d samples written to %s\n", count - failed, outdir);
    return failed ? 1 : 0;
}
