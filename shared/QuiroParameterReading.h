#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

// How every processor of the series reads what the host hands it on the
// audio thread: one rule for broken parameter values and one for broken rates.
namespace QuiroParameterReading
{
    // A tree parameter's raw value, read once per block. A non-finite value
    // reads as the parameter's default, anything else is clamped to its range,
    // so a host that delivers NaN or a huge number never reaches the DSP.
    class RawParameter
    {
    public:
        RawParameter() = default;

        RawParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID)
            : value (tree.getRawParameterValue (parameterID))
        {
            auto* parameter = tree.getParameter (parameterID);
            jassert (value != nullptr && parameter != nullptr);

            const auto& range = parameter->getNormalisableRange();
            start = range.start;
            end = range.end;
            fallback = juce::jlimit (start, end, range.convertFrom0to1 (parameter->getDefaultValue()));
        }

        float read() const noexcept
        {
            const float x = value->load (std::memory_order_relaxed);
            return std::isfinite (x) ? juce::jlimit (start, end, x) : fallback;
        }

        // A switch is on above one half.
        bool isOn() const noexcept { return read() > 0.5f; }

        // A choice's index is its value truncated toward zero.
        int index() const noexcept { return static_cast<int> (read()); }

        float defaultValue() const noexcept { return fallback; }
        bool isValid() const noexcept { return value != nullptr; }

    private:
        const std::atomic<float>* value = nullptr;
        float start = 0.0f, end = 0.0f, fallback = 0.0f;
    };

    // prepareToPlay's rate: anything but a finite positive rate is taken as 44.1 kHz.
    inline double sanitiseSampleRate (double sampleRate) noexcept
    {
        return std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
    }

    // prepareToPlay's block size: at least one sample.
    inline int sanitiseBlockSize (int maximumExpectedSamplesPerBlock) noexcept
    {
        return juce::jmax (1, maximumExpectedSamplesPerBlock);
    }
} // namespace QuiroParameterReading
