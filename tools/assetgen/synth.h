#pragma once
// Sound synthesis for the effects: noise, tones and envelopes mixed into float buffers, written as
// 16-bit PCM mono WAV files.
#include <cstdint>
#include <string>
#include <vector>

constexpr int SYNTH_RATE = 22050;

struct Wave {
    std::vector<float> s;  // samples in -1..1 at SYNTH_RATE
};

// Deterministic white-noise source.
struct SynthNoise {
    uint32_t state;
    float next();
};

Wave synth_silence(float seconds);
// Noise through a one-pole low-pass (cutoff in Hz; 0 leaves it white), shaped by an attack and an
// exponential decay (time constant decay seconds), lasting 'seconds'.
Wave synth_noise(float seconds, float cutoff, float attack, float decay, uint32_t seed);
// A band-passed noise burst (centre frequency and q).
Wave synth_band_noise(float seconds, float centre, float q, float attack, float decay, uint32_t seed);
// A tone gliding exponentially from f0 to f1 Hz; shape 0 sine, 1 square, 2 triangle, 3 saw.
Wave synth_tone(float seconds, float f0, float f1, int shape, float attack, float decay);
// Adds b into a starting at offset seconds, scaled by gain; a grows as needed.
void synth_mix(Wave& a, const Wave& b, float offset, float gain = 1.0f);
void synth_gain(Wave& w, float gain);
void synth_lowpass(Wave& w, float cutoff);
// Soft clipping, then scaling so the peak is 'peak'.
void synth_normalize(Wave& w, float peak);
void synth_fade_out(Wave& w, float seconds);

std::vector<uint8_t> synth_encode_wav(const Wave& w);
bool synth_write_wav(const Wave& w, const std::string& path);

// The program's sound effects by file name ("footstep1" for "wav/footstep1.wav"); an empty wave for
// an unknown name.
Wave synth_effect(const std::string& name);
