#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>

// A fixed, deterministic stereo signal that behaves like a mix: a bass line,
// a sustained chord, a kick on every beat and short bursts of high-passed
// noise like sibilants. Peaks sit near -1 dBFS. Used by the benchmarks and
// the tests so both exercise the processors on the same material.
inline juce::AudioBuffer<float> makeMusicSignal (double sampleRate, int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();

    const double twoPi = juce::MathConstants<double>::twoPi;
    const double beatSeconds = 0.5; // 120 bpm
    const double bassNotes[] = { 55.0, 55.0, 65.41, 73.42, 49.0, 49.0, 61.74, 73.42 };
    const double chord[] = { 220.0, 277.18, 329.63, 415.3 };

    std::uint32_t noiseState = 0x12345678u;
    float hpState[2] = { 0.0f, 0.0f };
    double bassPhase = 0.0, kickPhase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const double beatTime = std::fmod (t, beatSeconds);
        const int beat = static_cast<int> (t / beatSeconds);

        const double bassFreq = bassNotes[beat % 8];
        bassPhase += twoPi * bassFreq / sampleRate;
        const double bassEnv = 0.6 + 0.4 * std::exp (-beatTime * 6.0);
        const double bass = 0.32 * bassEnv * (std::sin (bassPhase) + 0.25 * std::sin (2.0 * bassPhase));

        const double kickFreq = 45.0 + 110.0 * std::exp (-beatTime * 30.0);
        kickPhase = beatTime < 1.0 / sampleRate ? 0.0 : kickPhase + twoPi * kickFreq / sampleRate;
        const double kick = 0.45 * std::exp (-beatTime * 9.0) * std::sin (kickPhase);

        const bool burst = std::fmod (t + 0.25, 1.0) < 0.07;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            double pad = 0.0;
            for (int n = 0; n < 4; ++n)
            {
                const double detune = ch == 0 ? 1.0 : 1.003;
                pad += std::sin (twoPi * chord[n] * detune * t + n);
            }
            pad *= 0.05;

            noiseState = noiseState * 1664525u + 1013904223u;
            const float white = static_cast<float> (noiseState >> 8) / 8388608.0f - 1.0f;
            auto& hp = hpState[ch & 1];
            hp += (white - hp) * 0.35f;
            const double hiss = burst ? 0.22 * (white - hp) : 0.0;

            buffer.setSample (ch, i, static_cast<float> (bass + kick + pad + hiss));
        }
    }

    const float peak = buffer.getMagnitude (0, numSamples);
    if (peak > 0.0f)
        buffer.applyGain (0.891f / peak);

    return buffer;
}
