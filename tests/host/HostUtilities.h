#pragma once

#include "BuiltModules.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>

// Four ASCII characters read as a big-endian word ("Vkal" -> 0x566B616C).
std::uint32_t fourCharCode (const juce::String& code);

// The VST3 ParamID of a tree parameter: h = 31 h + c over its ID, bit 31 cleared.
std::uint32_t vst3ParamIdFor (const juce::String& parameterId);

enum class VST3ClassKind
{
    audioModule,
    controller,
    compatibility
};

// The class identifier as its four 32-bit words.
std::array<std::uint32_t, 4> expectedClassIdWords (const ModuleExpectations& row, VST3ClassKind kind);

// Upper-case hex of the four words, as moduleinfo.json spells a class ID.
juce::String classIdHex (const std::array<std::uint32_t, 4>& words);

// JUCE writes moduleinfo.json with trailing commas before '}' and ']';
// this removes them (outside string literals) so that strict JSON remains.
juce::String withoutTrailingCommas (const juce::String& json);

// Loads the module through JUCE's VST3 hosting as a DAW does: scan the bundle,
// then create the one plug-in it describes. Fails the current test on error.
std::unique_ptr<juce::AudioPluginInstance> loadHostedInstance (const TestedModule& module,
                                                               double sampleRate = 48000.0,
                                                               int blockSize = 512);

// Runs the signal through the instance in blocks whose sizes come from
// blockSizes in turn; every input channel (side-chain included) gets the
// signal. Returns false as soon as an output sample is not finite.
bool processStaysFinite (juce::AudioPluginInstance& instance,
                         const juce::AudioBuffer<float>& signal,
                         const std::vector<int>& blockSizes);

// Sets every parameter the host sees, except its bypass, to a spread of
// values away from the ends of their ranges.
void moveEveryParameter (juce::AudioPluginInstance& instance);

// A host transport that plays at a fixed tempo, as a DAW's does.
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    explicit FixedTempoPlayHead (double tempo) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature {});
        info.setIsPlaying (true);
        return info;
    }

    double bpm;
};

// Runs the message loop for a while, so that queued work (parameter and
// state notifications, editor painting) happens.
void pumpMessages (int milliseconds);
