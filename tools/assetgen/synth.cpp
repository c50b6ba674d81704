/*
 * Builds short mono sound effects from code alone: the generators make enveloped noise and gliding
 * tones, synth_mix layers them at time offsets, and the gain, filter and fade functions finish the
 * result in place. synth_effect picks a recipe by name; its noise seeds come from the name or from
 * fixed numbers, so a name gives the same samples on each run. Layers may leave the range -1..1
 * while being mixed; synth_normalize brings them back and synth_encode_wav clamps what remains.
 * Mixing and filtering change the peak, so the recipes do both before normalising.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float PI = 3.14159265358979f;

// Truncates to whole samples, 0.5 s being 11025, and treats a negative time as zero, so a negative
// offset in synth_mix means the start.
size_t samples_for(float seconds) { return size_t(std::max(0.0f, seconds) * SYNTH_RATE); }

// Rises linearly to 1 over attack seconds, then falls by a factor of e per decay seconds; the
// decay clock stands at zero until the attack is over. Zero switches either part off, so decay 0
// holds full level to the end. With attack 0.002 and decay 0.03, the level at t = 0.032 is
// exp(-1), about 0.37.
float envelope(float t, float attack, float decay) {
    float a = attack > 0 ? std::min(1.0f, t / attack) : 1.0f;
    float d = decay > 0 ? std::exp(-std::max(0.0f, t - attack) / decay) : 1.0f;
    return a * d;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put_tag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(tag[i]));
}

// Two-pole resonant band-pass (constant peak gain).
struct BandPass {
    // The coefficient of x1 is zero in this filter and has no field. The last two inputs and
    // outputs carry over between calls, so each sound needs its own instance.
    float b0, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // f must lie between 0 and half of SYNTH_RATE, and q above 0. A larger q makes alpha smaller
    // and the pass band narrower.
    BandPass(float f, float q) {
        float w = 2 * PI * f / SYNTH_RATE, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    float run(float x) {
        float y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

uint32_t seed_of(const std::string& s) {
    uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ uint8_t(c)) * 16777619u;
    return h;
}

// A footstep on hard ground: a dull low thump with a short gritty scrape.
Wave footstep(int variant) {
    uint32_t seed = 100 + variant;
    Wave w = synth_noise(0.16f, 900.0f + 150.0f * variant, 0.002f, 0.03f, seed);
    synth_mix(w, synth_tone(0.09f, 120.0f - 8.0f * variant, 60.0f, 0, 0.002f, 0.025f), 0.0f, 0.8f);
    synth_mix(w, synth_band_noise(0.08f, 2500.0f + 300.0f * variant, 2.0f, 0.005f, 0.02f, seed + 7), 0.02f, 0.35f);
    synth_normalize(w, 0.6f);
    return w;
}

// Wading through water: a swish of band-passed noise with bubbly tones.
Wave wade(int variant) {
    uint32_t seed = 200 + variant;
    Wave w = synth_band_noise(0.35f, 700.0f + 120.0f * variant, 0.8f, 0.06f, 0.09f, seed);
    for (int i = 0; i < 3; i++)
        synth_mix(w, synth_tone(0.05f, 500.0f + 170.0f * i + 60.0f * variant, 1100.0f + 90.0f * i, 0, 0.003f, 0.015f),
                  0.05f + 0.07f * i + 0.01f * variant, 0.25f);
    synth_normalize(w, 0.55f);
    return w;
}

// Returns the mix without normalising; the callers set the level. pitch scales the band and the
// bubbles but not the 5000 Hz hiss, and the noise decays stretch with the length.
Wave splash(float seconds, float pitch, uint32_t seed) {
    Wave w = synth_band_noise(seconds, 900.0f * pitch, 0.7f, 0.01f, seconds / 3.5f, seed);
    synth_mix(w, synth_noise(seconds, 5000.0f, 0.005f, seconds / 5.0f, seed + 1), 0.0f, 0.4f);
    for (int i = 0; i < 5; i++)
        synth_mix(w, synth_tone(0.04f, (400.0f + 140.0f * i) * pitch, (900.0f + 200.0f * i) * pitch, 0, 0.002f, 0.012f),
                  0.03f + 0.045f * i, 0.2f);
    return w;
}

// A gunshot: a sharp crack, a body of low-passed noise and a low boom, with the gun's character.
Wave gunshot(float crack_cut, float body_cut, float body_decay, float boom_hz, float seconds, uint32_t seed) {
    // The crack has a fixed 12 ms decay while body and boom follow body_decay. The boom drops to
    // 45% of its pitch over 60% of the length: 150 Hz and 0.6 s glide to 67.5 Hz in 0.36 s.
    Wave w = synth_noise(seconds, crack_cut, 0.0005f, 0.012f, seed);
    synth_mix(w, synth_noise(seconds, body_cut, 0.001f, body_decay, seed + 1), 0.0f, 0.9f);
    synth_mix(w, synth_tone(seconds * 0.6f, boom_hz, boom_hz * 0.45f, 0, 0.001f, body_decay * 0.8f), 0.0f, 0.8f);
    synth_normalize(w, 0.9f);
    synth_fade_out(w, 0.03f);
    return w;
}

// A metallic click: a very short band-passed noise tick plus a ringing high tone.
Wave click(float hz, float level, uint32_t seed) {
    Wave w = synth_band_noise(0.04f, hz, 4.0f, 0.0003f, 0.006f, seed);
    synth_mix(w, synth_tone(0.05f, hz * 1.5f, hz * 1.45f, 0, 0.0005f, 0.01f), 0.0f, 0.3f);
    // A plain gain, so level sets how loud this click is against the others in a mix; the caller
    // normalises the sum.
    synth_gain(w, level);
    return w;
}

Wave explosion(bool water) {
    // The seeds are fixed numbers here, not taken from the name. The underwater splash ends at
    // 1.15 s, inside the 1.6 s of this first layer, so both kinds last equally long.
    Wave w = synth_noise(1.6f, water ? 500.0f : 1400.0f, 0.003f, 0.35f, water ? 61 : 60);
    synth_mix(w, synth_tone(1.2f, 80.0f, 28.0f, 0, 0.002f, 0.35f), 0.0f, 1.2f);
    synth_mix(w, synth_noise(0.3f, 6000.0f, 0.001f, 0.05f, 62), 0.0f, water ? 0.2f : 0.7f);
    if (water) synth_mix(w, splash(1.0f, 0.8f, 63), 0.15f, 0.8f);
    synth_lowpass(w, water ? 1500.0f : 4000.0f);
    synth_normalize(w, 0.95f);
    synth_fade_out(w, 0.3f);
    return w;
}

Wave beep(float hz, float seconds) {
    // With decay 0 the tone holds its level to the last sample; without the fade below it would
    // stop with an audible click.
    Wave w = synth_tone(seconds, hz, hz, 1, 0.004f, 0.0f);
    synth_lowpass(w, 3000.0f);
    synth_fade_out(w, 0.02f);
    synth_normalize(w, 0.5f);
    return w;
}

}  // namespace

// Xorshift: the state must not be zero, because zero maps to itself and the output would stay
// silent. Reading the state as signed and dividing by 2^31 spreads it over -1..1.
float SynthNoise::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(int32_t(state)) / 2147483648.0f;
}

Wave synth_silence(float seconds) {
    Wave w;
    w.s.assign(samples_for(seconds), 0.0f);
    return w;
}

Wave synth_noise(float seconds, float cutoff, float attack, float decay, uint32_t seed) {
    Wave w = synth_silence(seconds);
    // The multiplication drives neighbouring seeds apart, and the set low bit guarantees a nonzero
    // state, so seed 0 works too and starts from 1.
    SynthNoise n{seed * 2654435761u | 1u};
    // The share of the distance to the new noise sample that y covers per step: 900 Hz gives 1 -
    // exp(-0.256), about 0.23. A lower cutoff also makes the noise quieter.
    float a = cutoff > 0 ? 1.0f - std::exp(-2 * PI * cutoff / SYNTH_RATE) : 1.0f, y = 0;
    for (size_t i = 0; i < w.s.size(); i++) {
        y += a * (n.next() - y);
        w.s[i] = y * envelope(float(i) / SYNTH_RATE, attack, decay);
    }
    return w;
}

Wave synth_band_noise(float seconds, float centre, float q, float attack, float decay, uint32_t seed) {
    Wave w = synth_silence(seconds);
    SynthNoise n{seed * 2654435761u | 1u};
    BandPass bp(centre, q);
    for (size_t i = 0; i < w.s.size(); i++) w.s[i] = bp.run(n.next()) * envelope(float(i) / SYNTH_RATE, attack, decay);
    return w;
}

Wave synth_tone(float seconds, float f0, float f1, int shape, float attack, float decay) {
    Wave w = synth_silence(seconds);
    // Phase is summed in cycles from the current frequency; computing it as f * t would give wrong
    // pitches during a glide. Double keeps the rounding error of thousands of additions small.
    double phase = 0;
    for (size_t i = 0; i < w.s.size(); i++) {
        float t = float(i) / SYNTH_RATE;
        // Equal times give equal pitch ratios: from 120 to 60 Hz the tone is at about 84.9 Hz
        // halfway. f0 must not be zero, and both frequencies need the same sign.
        float f = f0 * std::pow(f1 / f0, seconds > 0 ? t / seconds : 0.0f);
        phase += f / SYNTH_RATE;
        float p = float(phase - std::floor(phase)), v;
        // p is the position within the cycle. The triangle starts at 1, crosses 0 at p = 0.25 and
        // reaches -1 at 0.5; an unlisted shape number gives the sine.
        switch (shape) {
            case 1: v = p < 0.5f ? 1.0f : -1.0f; break;
            case 2: v = 4.0f * std::fabs(p - 0.5f) - 1.0f; break;
            case 3: v = 2.0f * p - 1.0f; break;
            default: v = std::sin(2 * PI * p); break;
        }
        w.s[i] = v * envelope(t, attack, decay);
    }
    return w;
}

// A gap between the old end of a and the offset becomes silence. a and b must be different
// objects, because growing a would also change the length the loop reads from b.
void synth_mix(Wave& a, const Wave& b, float offset, float gain) {
    size_t o = samples_for(offset);
    if (a.s.size() < o + b.s.size()) a.s.resize(o + b.s.size(), 0.0f);
    for (size_t i = 0; i < b.s.size(); i++) a.s[o + i] += b.s[i] * gain;
}

void synth_gain(Wave& w, float gain) {
    for (float& v : w.s) v *= gain;
}

// The one-pole filter of synth_noise, run in place from a zero state. A cutoff of 0 differs,
// though: here it silences the wave, there it leaves the noise unfiltered.
void synth_lowpass(Wave& w, float cutoff) {
    float a = 1.0f - std::exp(-2 * PI * cutoff / SYNTH_RATE), y = 0;
    for (float& v : w.s) v = (y += a * (v - y));
}

void synth_normalize(Wave& w, float peak) {
    float m = 0;
    for (float& v : w.s) {
        // tanh squeezes loud samples more than quiet ones: 1.0 becomes 0.83 and 0.1 becomes 0.12.
        // Each call reshapes the wave again, so a second call is more than a rescale.
        v = std::tanh(v * 1.2f);
        m = std::max(m, std::fabs(v));
    }
    // A silent or empty wave has m = 0 and is left alone, which avoids a division by zero.
    if (m > 0) synth_gain(w, peak / m);
}

void synth_fade_out(Wave& w, float seconds) {
    size_t n = std::min(w.s.size(), samples_for(seconds));
    // Runs backwards from the last sample, which becomes 0; with n = 4 the final factors are 0.75,
    // 0.5, 0.25 and 0 in playing order.
    for (size_t i = 0; i < n; i++) w.s[w.s.size() - 1 - i] *= float(i) / float(n);
}

std::vector<uint8_t> synth_encode_wav(const Wave& w) {
    std::vector<uint8_t> out;
    uint32_t data_bytes = uint32_t(w.s.size() * 2);
    put_tag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 header bytes minus 8 is 36. One
    // second of sound gives 44136.
    put32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, SYNTH_RATE);
    put32(out, SYNTH_RATE * 2);
    put16(out, 2);
    put16(out, 16);
    put_tag(out, "data");
    put32(out, data_bytes);
    for (float v : w.s) {
        // Without the clamp a value beyond 1 could wrap to the opposite sign in the 16-bit cast.
        // The scale is symmetric, so -1 becomes -32767.
        int s = int(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        put16(out, uint16_t(int16_t(s)));
    }
    return out;
}

bool synth_write_wav(const Wave& w, const std::string& path) {
    std::vector<uint8_t> bytes = synth_encode_wav(w);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write; its result counts because
    // buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

Wave synth_effect(const std::string& name) {
    Wave w;
    uint32_t seed = seed_of(name);
    // The length test admits exactly one character after the prefix, and the digits count from 1:
    // footstep1 gives variant 0.
    if (name.rfind("footstep", 0) == 0 && name.size() == 9) return footstep(name[8] - '1');
    if (name.rfind("wade", 0) == 0 && name.size() == 5) return wade(name[4] - '1');
    if (name == "jump") {
        w = synth_noise(0.18f, 1500.0f, 0.01f, 0.05f, seed);
        synth_mix(w, synth_tone(0.12f, 90.0f, 140.0f, 0, 0.005f, 0.04f), 0.0f, 0.6f);
        synth_normalize(w, 0.55f);
    } else if (name == "land") {
        w = synth_noise(0.25f, 700.0f, 0.001f, 0.05f, seed);
        synth_mix(w, synth_tone(0.2f, 110.0f, 45.0f, 0, 0.001f, 0.05f), 0.0f, 1.0f);
        synth_normalize(w, 0.7f);
    } else if (name == "waterjump") {
        w = splash(0.45f, 1.2f, seed);
        synth_normalize(w, 0.6f);
    } else if (name == "waterland") {
        w = splash(0.7f, 0.8f, seed);
        synth_normalize(w, 0.75f);
    } else if (name == "explode") {
        w = explosion(false);
    } else if (name == "waterexplode") {
        w = explosion(true);
    } else if (name == "grenadebounce") {
        w = click(1800.0f, 1.0f, seed);
        synth_mix(w, synth_tone(0.12f, 700.0f, 660.0f, 2, 0.001f, 0.03f), 0.0f, 0.5f);
        synth_mix(w, synth_noise(0.06f, 800.0f, 0.001f, 0.012f, seed + 1), 0.0f, 0.6f);
        synth_normalize(w, 0.6f);
    } else if (name == "pin") {
        w = click(3500.0f, 1.0f, seed);
        synth_mix(w, synth_tone(0.25f, 2600.0f, 2500.0f, 0, 0.001f, 0.06f), 0.03f, 0.35f);
        synth_mix(w, click(2200.0f, 0.7f, seed + 1), 0.12f);
        synth_normalize(w, 0.6f);
    } else if (name == "fallhurt") {
        w = synth_noise(0.35f, 500.0f, 0.001f, 0.08f, seed);
        synth_mix(w, synth_tone(0.3f, 90.0f, 40.0f, 0, 0.001f, 0.08f), 0.0f, 1.2f);
        synth_mix(w, synth_tone(0.3f, 260.0f, 170.0f, 3, 0.01f, 0.08f), 0.04f, 0.25f);  // a grunt
        synth_normalize(w, 0.8f);
    } else if (name == "pickup") {
        w = synth_tone(0.1f, 660.0f, 660.0f, 2, 0.003f, 0.0f);
        synth_mix(w, synth_tone(0.1f, 880.0f, 880.0f, 2, 0.003f, 0.0f), 0.1f);
        synth_mix(w, synth_tone(0.25f, 1320.0f, 1320.0f, 2, 0.003f, 0.08f), 0.2f);
        synth_fade_out(w, 0.05f);
        synth_normalize(w, 0.5f);
    } else if (name == "horn") {
        w = synth_tone(1.1f, 220.0f, 220.0f, 3, 0.05f, 0.0f);
        synth_mix(w, synth_tone(1.1f, 277.2f, 277.2f, 3, 0.05f, 0.0f), 0.0f, 0.8f);
        synth_mix(w, synth_tone(1.1f, 329.6f, 329.6f, 3, 0.05f, 0.0f), 0.0f, 0.7f);
        synth_lowpass(w, 1800.0f);
        synth_fade_out(w, 0.25f);
        synth_normalize(w, 0.6f);
    } else if (name == "semishoot") {
        w = gunshot(7000.0f, 2200.0f, 0.08f, 150.0f, 0.6f, seed);
    } else if (name == "smgshoot") {
        w = gunshot(9000.0f, 3500.0f, 0.035f, 220.0f, 0.25f, seed);
    } else if (name == "shotgunshoot") {
        w = gunshot(5000.0f, 1200.0f, 0.14f, 90.0f, 0.8f, seed);
    } else if (name == "semireload") {
        w = click(2400.0f, 0.8f, seed);  // magazine out
        synth_mix(w, synth_noise(0.15f, 1500.0f, 0.02f, 0.04f, seed + 1), 0.15f, 0.3f);
        synth_mix(w, click(1600.0f, 1.0f, seed + 2), 0.55f);  // magazine in
        synth_mix(w, click(3000.0f, 0.9f, seed + 3), 0.85f);  // bolt
        synth_mix(w, click(2100.0f, 1.0f, seed + 4), 0.95f);
        synth_normalize(w, 0.6f);
    } else if (name == "smgreload") {
        w = click(2800.0f, 0.8f, seed);
        synth_mix(w, click(1900.0f, 1.0f, seed + 1), 0.4f);
        synth_mix(w, click(3400.0f, 0.9f, seed + 2), 0.62f);
        synth_normalize(w, 0.6f);
    } else if (name == "shotgunreload") {
        w = click(1300.0f, 1.0f, seed);  // a shell pushed in
        synth_mix(w, synth_noise(0.08f, 1200.0f, 0.005f, 0.02f, seed + 1), 0.02f, 0.4f);
        synth_mix(w, click(900.0f, 0.6f, seed + 2), 0.1f);
        synth_normalize(w, 0.6f);
    } else if (name == "cock") {
        w = synth_noise(0.12f, 3000.0f, 0.01f, 0.03f, seed);  // pump back
        synth_mix(w, click(1500.0f, 1.0f, seed + 1), 0.1f);
        synth_mix(w, synth_noise(0.1f, 3000.0f, 0.01f, 0.03f, seed + 2), 0.2f, 0.8f);  // and forward
        synth_mix(w, click(1100.0f, 1.0f, seed + 3), 0.3f);
        synth_normalize(w, 0.65f);
    } else if (name == "hitground") {
        w = synth_noise(0.2f, 2500.0f, 0.001f, 0.03f, seed);
        synth_mix(w, synth_band_noise(0.15f, 500.0f, 1.5f, 0.001f, 0.04f, seed + 1), 0.0f, 0.8f);
        synth_normalize(w, 0.6f);
    } else if (name == "hitplayer") {
        w = synth_noise(0.2f, 600.0f, 0.001f, 0.04f, seed);
        synth_mix(w, synth_tone(0.15f, 160.0f, 70.0f, 0, 0.001f, 0.04f), 0.0f, 0.9f);
        synth_normalize(w, 0.7f);
    } else if (name == "build") {
        w = synth_tone(0.12f, 320.0f, 300.0f, 2, 0.001f, 0.03f);
        synth_mix(w, synth_noise(0.1f, 1800.0f, 0.001f, 0.015f, seed), 0.0f, 0.8f);
        synth_mix(w, synth_tone(0.1f, 160.0f, 150.0f, 0, 0.001f, 0.03f), 0.0f, 0.7f);
        synth_normalize(w, 0.6f);
    } else if (name == "woosh") {
        w = synth_band_noise(0.28f, 900.0f, 1.2f, 0.1f, 0.05f, seed);
        // Its attack ends 20 ms after that of the lower band, so the sound brightens as it swells.
        Wave high = synth_band_noise(0.28f, 2200.0f, 1.5f, 0.12f, 0.04f, seed + 1);
        synth_mix(w, high, 0.0f, 0.5f);
        synth_normalize(w, 0.5f);
    } else if (name == "whack") {
        w = synth_noise(0.18f, 2000.0f, 0.0005f, 0.025f, seed);
        synth_mix(w, synth_tone(0.15f, 420.0f, 380.0f, 2, 0.0005f, 0.03f), 0.0f, 0.7f);
        synth_mix(w, synth_tone(0.1f, 130.0f, 90.0f, 0, 0.0005f, 0.03f), 0.0f, 0.8f);
        synth_normalize(w, 0.75f);
    } else if (name == "death") {
        w = synth_tone(0.7f, 300.0f, 90.0f, 3, 0.02f, 0.25f);
        synth_lowpass(w, 1200.0f);
        synth_mix(w, synth_noise(0.4f, 700.0f, 0.001f, 0.08f, seed), 0.0f, 0.6f);
        synth_normalize(w, 0.7f);
    } else if (name == "beep1") {
        w = beep(1320.0f, 0.35f);
    } else if (name == "beep2") {
        w = beep(880.0f, 0.15f);
    } else if (name == "switch") {
        w = click(2000.0f, 1.0f, seed);
        synth_mix(w, synth_noise(0.08f, 2500.0f, 0.01f, 0.02f, seed + 1), 0.03f, 0.3f);
        synth_mix(w, click(2600.0f, 0.8f, seed + 2), 0.09f);
        synth_normalize(w, 0.5f);
    } else if (name == "empty") {
        w = click(3200.0f, 1.0f, seed);
        // Adds no sound: mixing in silence only lengthens the 0.05 s click to 0.08 s.
        synth_mix(w, synth_silence(0.08f), 0.0f);
        synth_normalize(w, 0.5f);
    } else if (name == "intro") {
        // A short rising fanfare: three notes and a held chord.
        const float notes[4] = {392.0f, 523.25f, 659.25f, 783.99f};
        w = synth_silence(0.05f);
        // Each note lasts 0.2 s but the next starts after 0.16 s, so they overlap slightly. The
        // chord enters one such step after the third note, at 0.48 s.
        for (int i = 0; i < 3; i++) synth_mix(w, synth_tone(0.2f, notes[i], notes[i], 3, 0.01f, 0.12f), 0.16f * i, 0.7f);
        for (int i = 1; i < 4; i++) synth_mix(w, synth_tone(0.9f, notes[i], notes[i], 2, 0.02f, 0.35f), 0.48f, 0.5f);
        synth_lowpass(w, 3500.0f);
        synth_fade_out(w, 0.2f);
        synth_normalize(w, 0.6f);
    } else if (name == "debris") {
        w = synth_silence(0.05f);
        SynthNoise rng{seed | 1u};
        for (int i = 0; i < 9; i++) {
            // The jitter of up to 0.03 s is half the spacing, so the pieces keep their order. The
            // cutoff below takes the next draw from the same generator; swapping the two draws
            // would change the sound.
            float at = 0.05f + 0.06f * i + 0.03f * std::fabs(rng.next());
            synth_mix(w, synth_noise(0.12f, 1200.0f + 800.0f * std::fabs(rng.next()), 0.001f, 0.02f, seed + i), at,
                      1.0f - 0.08f * i);
        }
        synth_mix(w, synth_tone(0.4f, 70.0f, 40.0f, 0, 0.005f, 0.12f), 0.0f, 0.6f);
        synth_normalize(w, 0.7f);
    } else if (name == "bounce") {
        w = synth_noise(0.12f, 1500.0f, 0.001f, 0.02f, seed);
        synth_mix(w, synth_tone(0.1f, 200.0f, 150.0f, 0, 0.001f, 0.025f), 0.0f, 0.8f);
        synth_normalize(w, 0.55f);
    } else if (name == "impact") {
        w = synth_noise(0.15f, 4000.0f, 0.0005f, 0.015f, seed);
        synth_mix(w, synth_band_noise(0.12f, 1200.0f, 2.0f, 0.0005f, 0.03f, seed + 1), 0.0f, 0.6f);
        synth_normalize(w, 0.6f);
    }
    return w;
}
