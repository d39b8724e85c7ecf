// One rule for what a hostile host or a damaged project hands a processor:
// a non-finite parameter value reads as the parameter's default and anything
// else is clamped to its range, a stored "nan" or "inf" restores as the
// default and is saved clean, and a sample rate that is not finite and
// positive is taken as 44.1 kHz.
#include "AllocationCounter.h"
#include "MusicSignal.h"
#include "ParameterTreeProcessor.h"
#include "QuiroParameterReading.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>
#include <memory>
#include <random>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

std::unique_ptr<juce::AudioProcessor> makeProcessor()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

// The processor's output for the signal, run in blocks of blockSize.
juce::AudioBuffer<float> render (juce::AudioProcessor& p, const juce::AudioBuffer<float>& signal, int blockSize)
{
    const int channels = std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (channels, signal.getNumSamples());
    out.clear();
    for (int ch = 0; ch < p.getMainBusNumInputChannels(); ++ch)
        out.copyFrom (ch, 0, signal, ch % signal.getNumChannels(), 0, signal.getNumSamples());

    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, out.getNumSamples() - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), channels, start, n);
        p.processBlock (view, midi);
    }

    out.setSize (p.getMainBusNumOutputChannels(), out.getNumSamples(), true);
    return out;
}

bool isFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

float peak (const juce::AudioBuffer<float>& b)
{
    float result = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        result = std::max (result, b.getMagnitude (ch, 0, b.getNumSamples()));
    return result;
}

// Index of the first sample where the two differ, or -1.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! juce::exactlyEqual (a.getSample (ch, i), b.getSample (ch, i)))
                return i;
    return -1;
}

void scrambleParameters (juce::AudioProcessor& p, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (dist (rng));
}

juce::String parameterID (juce::AudioProcessorParameter* param)
{
    if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
        return withID->paramID;
    return {};
}

// A normalised value as the parameter's range snaps it: a switch at 0.2 and
// one at 0 are the same setting. A range of one value has one setting.
float onTheGrid (juce::AudioProcessorParameter& param, float normalised)
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&param))
        return ranged->getNormalisableRange().getRange().isEmpty() ? 0.0f : ranged->convertTo0to1 (ranged->convertFrom0to1 (normalised));
    return normalised;
}

std::unique_ptr<juce::XmlElement> saveXml (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

void restoreXml (juce::AudioProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

constexpr double signalRate = 44100.0;
constexpr int blockSize = 512;

// One second: long enough to hear a delay's first echo with its mix all wet.
const juce::AudioBuffer<float>& testSignal()
{
    static const auto signal = makeMusicSignal (signalRate, 44100);
    return signal;
}

// JUCE's choice parameter rounds a NaN to its first item before any
// processor can see it, so a choice at NaN is heard as that item. Every other
// parameter is left as constructed, exactly at its default: a trip through
// the normalised default can land a grid step away on a skewed range.
void setToWhatNaNBecomes (juce::AudioProcessorParameter& param)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (&param) != nullptr)
        param.setValueNotifyingHost (0.0f);
}

//==============================================================================
// The shared reading itself, on a tree of one parameter of each kind, with
// raw values no host could deliver through the normalised interface.
juce::AudioProcessorValueTreeState::ParameterLayout oneOfEachLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"gain", 1}, "Gain", juce::NormalisableRange<float> (-18.0f, 6.0f, 0.1f), -3.0f),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID{"switch", 1}, "Switch", true),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"choice", 1}, "Choice", juce::StringArray{"a", "b", "c", "d"}, 2));
    return layout;
}

struct OneOfEachProcessor final : ParameterTreeProcessor
{
    OneOfEachProcessor()
        : ParameterTreeProcessor (oneOfEachLayout())
    {
    }
};
} // namespace

TEST (SharedParameterReading, NonFiniteReadsAsTheDefaultAndTheRestIsClamped)
{
    OneOfEachProcessor p;
    QuiroParameterReading::RawParameter gain (p.parameters, "gain"), toggle (p.parameters, "switch"), choice (p.parameters, "choice");

    struct Case
    {
        float raw, gain;
        bool switchOn;
        int choice;
    };

    const Case cases[] = {
        {notANumber, -3.0f, true, 2},
        {infinity, -3.0f, true, 2},
        {-infinity, -3.0f, true, 2},
        {1.0e30f, 6.0f, true, 3},
        {-1.0e30f, -18.0f, false, 0},
        {2.0f, 2.0f, true, 2},
        {0.4f, 0.4f, false, 0},
        {0.6f, 0.6f, true, 0},
        {3.9f, 3.9f, true, 3},
    };

    for (const auto& c : cases)
    {
        for (const char* id : {"gain", "switch", "choice"})
            p.parameters.getRawParameterValue (id)->store (c.raw);

        EXPECT_EQ (gain.read(), c.gain) << c.raw;
        EXPECT_EQ (toggle.isOn(), c.switchOn) << c.raw;
        EXPECT_EQ (choice.index(), c.choice) << c.raw;
    }
}

TEST (SharedParameterReading, SampleRatesThatAreNotFiniteAndPositiveBecome44100)
{
    const double rates[][2] = {{infinity, 44100.0}, {-infinity, 44100.0}, {notANumber, 44100.0}, {0.0, 44100.0}, {-48000.0, 44100.0}, {8000.0, 8000.0}, {384000.0, 384000.0}};
    for (const auto& [given, used] : rates)
        EXPECT_EQ (QuiroParameterReading::sanitiseSampleRate (given), used) << given;

    EXPECT_EQ (QuiroParameterReading::sanitiseBlockSize (0), 1);
    EXPECT_EQ (QuiroParameterReading::sanitiseBlockSize (-5), 1);
    EXPECT_EQ (QuiroParameterReading::sanitiseBlockSize (480), 480);
}

//==============================================================================
// The module under test.
TEST (BrokenParameterValues, EveryParameterAtNaNSoundsExactlyLikeItsDefault)
{
    auto reference = makeProcessor();
    reference->prepareToPlay (signalRate, blockSize);
    const auto expected = render (*reference, testSignal(), blockSize);
    ASSERT_TRUE (isFinite (expected));
    ASSERT_GT (peak (expected), 1.0e-3f) << "the defaults should pass the signal";

    // One parameter at a time, then all of them at once.
    const auto parameters = reference->getParameters();
    for (int k = 0; k <= parameters.size(); ++k)
    {
        auto p = makeProcessor();
        auto heard = makeProcessor();
        const auto all = p->getParameters();
        for (int i = 0; i < all.size(); ++i)
        {
            if (k == all.size() || k == i)
            {
                all[i]->setValueNotifyingHost (notANumber);
                setToWhatNaNBecomes (*heard->getParameters()[i]);
            }
        }

        p->prepareToPlay (signalRate, blockSize);
        heard->prepareToPlay (signalRate, blockSize);
        const auto output = render (*p, testSignal(), blockSize);
        const auto what = k < all.size() ? parameterID (all[k]) : juce::String ("every parameter");
        EXPECT_EQ (firstDifference (output, render (*heard, testSignal(), blockSize)), -1) << what << " at NaN";
    }
}

TEST (BrokenParameterValues, ExtremeValuesOfEveryParameterGiveFiniteAudibleOutput)
{
    // JUCE clamps normalised values, so these arrive as the ends of each range.
    const float extremes[] = {infinity, -infinity, 1.0e30f, -1.0e30f};
    const int numParameters = makeProcessor()->getParameters().size();

    for (int k = 0; k < numParameters; ++k)
    {
        for (const float value : extremes)
        {
            auto p = makeProcessor();
            auto* param = p->getParameters()[k];
            param->setValueNotifyingHost (value);
            p->prepareToPlay (signalRate, blockSize);
            const auto output = render (*p, testSignal(), blockSize);
            EXPECT_TRUE (isFinite (output)) << parameterID (param) << " at " << value;
            EXPECT_GT (peak (output), 1.0e-3f) << parameterID (param) << " at " << value << " silences the output";
        }
    }
}

TEST (BrokenParameterValues, StoredNaNAndInfRestoreAsDefaultsAndSaveClean)
{
    // A project saved with scrambled settings, then damaged: every other
    // value replaced by a non-finite one.
    auto original = makeProcessor();
    scrambleParameters (*original, 7);
    auto xml = saveXml (*original);
    ASSERT_NE (xml, nullptr);

    // What the undamaged project restores to (JUCE snaps values to their
    // intervals on the way in).
    auto undamaged = makeProcessor();
    restoreXml (*undamaged, *xml);

    const char* broken[] = {"nan", "inf", "-inf", "NaN", "-nan"};
    juce::StringArray damagedIDs;
    int n = 0;
    for (auto* child : xml->getChildIterator())
    {
        if (! child->hasAttribute ("value") || n++ % 2 != 0)
            continue;
        child->setAttribute ("value", broken[damagedIDs.size() % 5]);
        damagedIDs.add (child->getStringAttribute ("id"));
    }
    ASSERT_FALSE (damagedIDs.isEmpty());

    auto restored = makeProcessor();
    scrambleParameters (*restored, 99);
    restoreXml (*restored, *xml);

    const auto originals = undamaged->getParameters();
    const auto values = restored->getParameters();
    for (int k = 0; k < values.size(); ++k)
    {
        const auto id = parameterID (values[k]);
        const float value = onTheGrid (*values[k], values[k]->getValue());
        ASSERT_TRUE (std::isfinite (value)) << id;
        const float expected = onTheGrid (*values[k], damagedIDs.contains (id) ? values[k]->getDefaultValue() : originals[k]->getValue());
        EXPECT_NEAR (value, expected, 1.0e-5f) << id << (damagedIDs.contains (id) ? " (damaged)" : " (kept)");
    }

    // The next save is clean.
    auto saved = saveXml (*restored);
    ASSERT_NE (saved, nullptr);
    for (auto* child : saved->getChildIterator())
    {
        if (! child->hasAttribute ("value"))
            continue;
        const auto text = child->getStringAttribute ("value");
        EXPECT_TRUE (std::isfinite (text.getDoubleValue())) << child->getStringAttribute ("id") << " saved as " << text;
        EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << text;
    }

    restored->prepareToPlay (signalRate, blockSize);
    EXPECT_TRUE (isFinite (render (*restored, testSignal(), blockSize)));
}

TEST (BrokenSampleRates, ARateThatIsNotFiniteAndPositiveRunsAs44100)
{
    auto reference = makeProcessor();
    reference->prepareToPlay (44100.0, blockSize);
    const int latency = reference->getLatencySamples();
    const auto expected = render (*reference, testSignal(), blockSize);
    ASSERT_GT (peak (expected), 1.0e-3f);

    for (const double rate : {static_cast<double> (infinity), static_cast<double> (-infinity), static_cast<double> (notANumber), 0.0, -44100.0, -1.0})
    {
        auto p = makeProcessor();
        p->prepareToPlay (rate, blockSize);
        EXPECT_EQ (p->getLatencySamples(), latency) << rate;

        // Run through the counter: the rate must not leave anything unsized.
        const auto& signal = testSignal();
        const int channels = std::max (p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
        juce::AudioBuffer<float> out (channels, signal.getNumSamples());
        out.clear();
        for (int ch = 0; ch < p->getMainBusNumInputChannels(); ++ch)
            out.copyFrom (ch, 0, signal, ch % signal.getNumChannels(), 0, signal.getNumSamples());

        juce::MidiBuffer midi;
        std::size_t counted = 0;
        for (int start = 0; start < out.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), channels, start, std::min (blockSize, out.getNumSamples() - start));
            AllocationCounter::Scope scope;
            p->processBlock (view, midi);
            counted += scope.count();
        }
        out.setSize (p->getMainBusNumOutputChannels(), out.getNumSamples(), true);

        EXPECT_EQ (counted, 0u) << rate;
        EXPECT_EQ (firstDifference (out, expected), -1) << "rate " << rate;
    }
}
