/*
 * Loads built plug-ins as a host does and computes the identifiers they are expected to show.
 * Class ids are put together from the codes in a module's row and parameter ids from a hash of
 * their names, so tests can compare them with what the bundle reports. The remaining helpers run a
 * loaded instance: they feed it audio, move its parameters and let its messages through.
 */
#include "HostUtilities.h"

#include <gtest/gtest.h>

// Packs four characters with the first in the highest byte: "ABCD" gives 0x41424344.
std::uint32_t fourCharCode (const juce::String& code)
{
    std::uint32_t word = 0;

    for (int i = 0; i < 4; ++i)
        word = (word << 8) | (static_cast<std::uint32_t> (code[i]) & 0xffu);

    return word;
}

// Multiplies by 31 and adds each character, wrapping at 32 bits: "ab" gives 97 * 31 + 98 = 3105.
// The top bit is cleared because VST3 reserves ids above 0x7fffffff for the host.
std::uint32_t vst3ParamIdFor (const juce::String& parameterId)
{
    std::uint32_t h = 0;

    for (auto p = parameterId.getCharPointer(); ! p.isEmpty();)
        h = 31u * h + static_cast<std::uint32_t> (p.getAndAdvance());

    return h & 0x7fffffffu;
}

std::array<std::uint32_t, 4> expectedClassIdWords (const ModuleExpectations& row, VST3ClassKind kind)
{
    const std::uint32_t second = kind == VST3ClassKind::audioModule  ? 0x9182FAEBu
                                 : kind == VST3ClassKind::controller ? 0x1234ABCDu
                                                                     : 0xC0DEF00Du;

    return { 0xABCDEF01u, second, fourCharCode (row.manufacturerCode), fourCharCode (row.pluginCode) };
}

juce::String classIdHex (const std::array<std::uint32_t, 4>& words)
{
    juce::String hex;

    // Padding keeps leading zeros, so the result always has 32 digits.
    for (auto word : words)
        hex << juce::String::toHexString (static_cast<juce::int64> (word)).paddedLeft ('0', 8);

    return hex.toUpperCase();
}

// Makes lenient JSON strict: [1,2,] becomes [1,2]. Commas inside strings are kept, which is why
// quotes and backslash escapes are tracked.
juce::String withoutTrailingCommas (const juce::String& json)
{
    juce::String result;
    result.preallocateBytes (json.getNumBytesAsUTF8());

    bool inString = false;
    bool escaped = false;
    const auto length = json.length();

    for (int i = 0; i < length; ++i)
    {
        const auto c = json[i];

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == ',')
        {
            auto next = i + 1;
            while (next < length && juce::CharacterFunctions::isWhitespace (json[next]))
                ++next;

            if (next < length && (json[next] == '}' || json[next] == ']'))
                continue;
        }

        result << juce::String::charToString (c);
    }

    return result;
}

// Returns null after recording a test failure, so callers must check the result before using it.
std::unique_ptr<juce::AudioPluginInstance> loadHostedInstance (const TestedModule& module, double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, module.bundle().getFullPathName());

    if (types.size() != 1)
    {
        ADD_FAILURE() << module.bundle().getFullPathName() << " describes " << types.size() << " plug-ins, not one";
        return {};
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "could not create " << module.row->name << ": " << error;

    return instance;
}

// Cuts the signal into blocks, cycling through the sizes, and stops at the first infinite or NaN
// output sample. The list must not be empty and its sizes must be positive, or the position would
// not advance.
bool processStaysFinite (juce::AudioPluginInstance& instance,
                         const juce::AudioBuffer<float>& signal,
                         const std::vector<int>& blockSizes)
{
    // Input and output share one buffer, so it needs the larger channel count.
    const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, signal.getNumSamples());
    juce::MidiBuffer midi;

    int position = 0;

    for (std::size_t k = 0; position < signal.getNumSamples(); ++k)
    {
        const int n = std::min (blockSizes[k % blockSizes.size()], signal.getNumSamples() - position);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);

        // Repeats the signal's channels when the plug-in has more of them.
        for (int ch = 0; ch < channels; ++ch)
            view.copyFrom (ch, 0, signal, ch % signal.getNumChannels(), position, n);

        instance.processBlock (view, midi);
        // Events left by the plug-in must not return as input to the next block.
        midi.clear();

        for (int ch = 0; ch < instance.getTotalNumOutputChannels(); ++ch)
        {
            const auto* samples = view.getReadPointer (ch);

            for (int i = 0; i < n; ++i)
                if (! std::isfinite (samples[i]))
                    return false;
        }

        position += n;
    }

    return true;
}

void moveEveryParameter (juce::AudioPluginInstance& instance)
{
    const auto& parameters = instance.getParameters();

    // Spreads the values between 0.2 and 0.8, the first two being about 0.65 and 0.51. Bypass is
    // left alone so that the plug-in keeps processing.
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i] != instance.getBypassParameter())
            parameters[i]->setValueNotifyingHost (0.2f + 0.6f * std::fmod (0.754877f * (float) (i + 1), 1.0f));
}

// Blocks for the given time while queued messages are delivered; call it on the message thread.
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
