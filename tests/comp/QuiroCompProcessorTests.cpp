/*
 * Checks the compressor's processor without an editor: parameters, buses, presets, saved state,
 * gain curve, fast maths and audio output. The audio tests share one path: build a processor, set
 * its parameters and perhaps its bus layout, call prepareToPlay(), push a known signal through in
 * blocks, then compare output with input or read the meter atomics. Constant levels make the gain
 * readable at a single sample. The curve tests fix the numbers that the steady-state tests then
 * expect from real audio. Processors are local to a test or its helpers, so no state passes
 * between tests.
 */
#include "AllocationCounter.h"
#include "ParameterTableChecks.h"
#include "ProcessorRunning.h"
#include "QuiroCompProcessor.h"
#include "QuiroFastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// The signals and most prepareToPlay() calls share this rate, so sample counts read as time: 48000
// samples are one second.
constexpr double rate = 48000.0;

using processortest::parameterValue;
using processortest::setParameter;

// A constant gives the detector one level to settle on and, unlike a sine, doesn't cross zero, so
// output / input gives the gain at any index.
juce::AudioBuffer<float> constantSignal (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
    return buffer;
}

// The phase starts at zero in each call, so two calls with the same arguments give identical
// samples that can be compared exactly.
juce::AudioBuffer<float> sineSignal (int channels, int samples, float amplitude, double frequency = 1000.0)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)));
    return buffer;
}

// The channel count comes from the first buffer, so the second needs at least as many channels.
juce::AudioBuffer<float> joined (const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second)
{
    juce::AudioBuffer<float> result (first.getNumChannels(), first.getNumSamples() + second.getNumSamples());
    for (int ch = 0; ch < result.getNumChannels(); ++ch)
    {
        result.copyFrom (ch, 0, first, ch, 0, first.getNumSamples());
        result.copyFrom (ch, first.getNumSamples(), second, ch, 0, second.getNumSamples());
    }
    return result;
}

using processortest::process;

// Negative for reduction, positive for a lift. The input sample must not be zero, since it is the
// divisor. A ratio of zero or less reads as -200 dB.
float gainDbAt (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int ch, int i)
{
    return juce::Decibels::gainToDecibels (out.getSample (ch, i) / in.getSample (ch, i), -200.0f);
}

using processortest::setLayout;

// A fresh processor compressing hard and fast, with no saturation.
std::unique_ptr<QuiroCompProcessor> makeCompressor (float thresholdDb, float ratio)
{
    // prepareToPlay() is left to the caller because several tests still change the bus layout or
    // more parameters first. The 0.5 ms attack and 20 ms release let the gain settle well within
    // the test signals; tests about timing set their own.
    auto p = std::make_unique<QuiroCompProcessor>();
    setParameter (*p, "threshold", thresholdDb);
    setParameter (*p, "ratio", ratio);
    setParameter (*p, "attack", 0.5f);
    setParameter (*p, "release", 20.0f);
    return p;
}
} // namespace

//==============================================================================
TEST (QuiroCompFrame, ParametersMatchTheirDefinitions)
{
    // The row order is the parameter order: the indices 7, 8, 9 and 11 used below are auto, mode,
    // warm and limit. In a row the range's minimum and maximum follow the name, and the default
    // comes last. "mode" and "character" share the name "Character", so only the id tells them
    // apart.
    const parametertest::ParameterDefinition table[] = {
        {"threshold", "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, " dB", -18.0f},
        {"ratio", "Ratio", 0.5f, 20.0f, 0.01f, 0.35f, "", 2.0f},
        {"attack", "Attack", 0.1f, 200.0f, 0.1f, 0.35f, " ms", 12.0f},
        {"release", "Release", 20.0f, 2000.0f, 1.0f, 0.35f, " ms", 220.0f},
        {"makeup", "Makeup", 0.0f, 18.0f, 0.1f, 1.0f, " dB", 0.0f},
        {"mix", "Mix", 0.0f, 1.0f, 0.01f, 1.0f, "", 1.0f},
        {"trim", "Trim", -18.0f, 18.0f, 0.1f, 1.0f, " dB", 0.0f},
        {"auto", "Auto Release", 0.0f, 1.0f, 1.0f, 1.0f, "", 0.0f},
        {"mode", "Character", 0.0f, 1.0f, 1.0f, 1.0f, "", 0.0f},
        {"warm", "Warm", 0.0f, 1.0f, 1.0f, 1.0f, "", 0.0f},
        {"character", "Character", 0.0f, 1.0f, 0.01f, 1.0f, "", 0.0f},
        {"limit", "Peak Limit", 0.0f, 1.0f, 1.0f, 1.0f, "", 0.0f},
        {"schpf", "Sidechain HPF", 0.0f, 500.0f, 1.0f, 0.4f, " Hz", 0.0f},
    };

    QuiroCompProcessor p;
    parametertest::expectParametersMatch (p, table);

    const auto& params = p.getParameters();
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[7]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[9]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[11]), nullptr);
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (params[8]);
    // The next line dereferences the pointer, so a wrong parameter type has to stop the test here.
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->choices, juce::StringArray ({"Electro", "Opto"}));
}

TEST (QuiroCompFrame, BusesAndLayouts)
{
    QuiroCompProcessor p;
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (p.getBus (true, 1)->getName(), juce::String ("Sidechain"));
    EXPECT_EQ (p.getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // The sidechain starts disabled, so its current layout is empty. The default layout on the
    // next line is the one it takes when it is switched on.
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());
    EXPECT_EQ (p.getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out, sidechain;
        bool accepted;
    };
    // The main input and output must match and be mono or stereo. The sidechain may be off, mono
    // or stereo whatever the main bus is, so a mono main with a stereo key is accepted.
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), Set::disabled(), true},
        {Set::stereo(), Set::stereo(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::mono(), Set::stereo(), true},
        {Set::mono(), Set::mono(), Set::disabled(), true},
        {Set::stereo(), Set::mono(), Set::disabled(), false},
        {Set::mono(), Set::stereo(), Set::disabled(), false},
        {Set::create5point1(), Set::create5point1(), Set::disabled(), false},
        {Set::stereo(), Set::stereo(), Set::create5point1(), false},
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " / " << c.out.getDescription() << " / " << c.sidechain.getDescription();
    }

    juce::AudioProcessor::BusesLayout withoutSidechain;
    withoutSidechain.inputBuses.add (Set::stereo());
    withoutSidechain.outputBuses.add (Set::stereo());
    // checkBusesLayoutSupported() turns down a layout whose bus count differs from the
    // processor's. A layout with a single input bus is therefore put straight to
    // isBusesLayoutSupported().
    EXPECT_TRUE (p.isBusesLayoutSupported (withoutSidechain));
}

//==============================================================================
TEST (QuiroCompFrame, FactoryPresetsWriteTheirTenValues)
{
    // Written out independently of the processor's own table, so a wrong
    // value there shows up here.
    struct Expected
    {
        const char* name;
        float threshold, ratio, attack, release, makeup, mix, trim, autoRelease, mode, warm;
    };
    // The columns follow the struct: seven values in the parameters' own units, then auto release,
    // mode and warm as 0 or 1. A new preset needs a row here as well as a higher count in the loop
    // below.
    const Expected expected[] = {
        { "Clean Vocal", -20, 2.5f, 8, 180, 2, 1, 0, 1, 1, 1 },
        { "Gentle Bus", -12, 2, 25, 350, 1, 1, 0, 1, 0, 0 },
        { "Punchy Drums", -16, 4, 4, 90, 3, 1, 0, 0, 0, 0 },
        { "Opto Bass", -18, 3, 18, 420, 2, 1, 0, 1, 1, 1 },
        { "Transparent", -10, 1.6f, 35, 500, 0, 1, 0, 1, 0, 0 },
        { "Parallel Crush", -28, 8, 2, 80, 5, 1, 0, 0, 0, 1 },
        { "Vocal Leveler", -24, 2, 12, 260, 3, 1, 0, 1, 1, 1 },
        { "Master Glue", -8, 1.5f, 40, 600, 1, 1, 0, 1, 0, 0 },
        { "Upward Detail", -30, 0.72f, 20, 350, 0, 1, 0, 1, 1, 0 },
        { "Peak Catcher", -6, 12, 0.5f, 55, 0, 1, 0, 0, 0, 0 },
    };

    // One processor takes the ten presets in turn. A value that a preset failed to write would
    // still hold the previous preset's number and fail, unless the two happen to be equal.
    QuiroCompProcessor p;
    // The loop below indexes this table and the factory presets with the same index, so a
    // different size has to stop the test.
    ASSERT_EQ (QuiroCompProcessor::getFactoryPresets().size(), std::size (expected));

    for (int index = 0; index < 10; ++index)
    {
        const auto& e = expected[index];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (p.getProgramName (index), juce::String (e.name));
        p.applyFactoryPreset (index);
        // Applying a preset also makes it the current program. The reverse doesn't hold:
        // setCurrentProgram() leaves the parameters alone.
        EXPECT_EQ (p.getCurrentProgram(), index);

        const std::pair<const char*, float> values[] = { { "threshold", e.threshold }, { "ratio", e.ratio }, { "attack", e.attack }, { "release", e.release }, { "makeup", e.makeup }, { "mix", e.mix }, { "trim", e.trim }, { "auto", e.autoRelease }, { "mode", e.mode }, { "warm", e.warm } };
        for (const auto& [id, value] : values)
            EXPECT_NEAR (parameterValue (p, id), value, 1.0e-4f) << id;
    }
}

TEST (QuiroCompFrame, PresetLeavesCharacterLimitAndSidechainFilterAlone)
{
    QuiroCompProcessor p;
    setParameter (p, "character", 0.37f);
    setParameter (p, "limit", 1.0f);
    setParameter (p, "schpf", 123.0f);

    p.applyFactoryPreset (0);

    // Mode and warm both default to 0, so their change to 1 shows that the preset was really
    // applied and that the three values below survived it.
    EXPECT_FLOAT_EQ (parameterValue (p, "mode"), 1.0f); // Opto
    EXPECT_FLOAT_EQ (parameterValue (p, "warm"), 1.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "character"), 0.37f);
    EXPECT_FLOAT_EQ (parameterValue (p, "limit"), 1.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "schpf"), 123.0f);
}

TEST (QuiroCompFrame, OutOfRangePresetAndProgramIndicesChangeNothing)
{
    QuiroCompProcessor p;
    p.setCurrentProgram (4);
    // No preset has a threshold of -33 dB, so applying one by mistake would show.
    setParameter (p, "threshold", -33.0f);

    // -1 and 10 are the first indices past either end of the ten presets.
    for (int index : {-1, 10, 1000})
    {
        p.applyFactoryPreset (index);
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getCurrentProgram(), 4);
        EXPECT_FLOAT_EQ (parameterValue (p, "threshold"), -33.0f);
        EXPECT_TRUE (p.getProgramName (index).isEmpty());
    }
}

TEST (QuiroCompFrame, ProgramsNameThePresetsAndSelectingOneKeepsTheParameters)
{
    QuiroCompProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 10);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    for (int index = 0; index < 10; ++index)
        EXPECT_EQ (p.getProgramName (index), juce::String (QuiroCompProcessor::getFactoryPresets()[(size_t) index].name));
    EXPECT_EQ (p.getProgramName (8), juce::String ("Upward Detail"));

    // No preset has a ratio of 7, and preset 3 would have set it to 3, so the unchanged value
    // shows that only the index was stored.
    setParameter (p, "ratio", 7.0f);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_NEAR (parameterValue (p, "ratio"), 7.0f, 1.0e-4f);
}

//==============================================================================
namespace
{
// Builds a state block from a real saved state, with another root tag and program number. A void
// program removes the attribute. The threshold of -41 dB is a marker: callers find it in a
// processor that loaded the block and miss it in one that refused it.
juce::MemoryBlock stateWith (const juce::String& rootTag, const juce::var& program)
{
    QuiroCompProcessor source;
    setParameter (source, "threshold", -41.0f);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    // getXmlFromBinary() and copyXmlToBinary() are JUCE's pair for states stored as XML behind a
    // short binary header, so the edited block has the same form as a saved one.
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    xml->setTagName (rootTag);
    if (program.isVoid())
        xml->removeAttribute ("program");
    else
        xml->setAttribute ("program", program.toString());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}
} // namespace

TEST (QuiroCompState, RoundTripRestoresEveryParameterAndTheProgram)
{
    QuiroCompProcessor source;
    // Every value differs from its parameter's default, so a parameter missing from the saved
    // state would come back as its default and fail.
    const std::pair<const char*, float> values[] = {
        {"threshold", -27.3f},
        {"ratio", 5.5f},
        {"attack", 3.2f},
        {"release", 640.0f},
        {"makeup", 4.4f},
        {"mix", 0.63f},
        {"trim", -2.5f},
        {"auto", 1.0f},
        {"mode", 1.0f},
        {"warm", 1.0f},
        {"character", 0.42f},
        {"limit", 1.0f},
        {"schpf", 88.0f},
    };
    for (const auto& [id, value] : values)
        setParameter (source, id, value);
    source.setCurrentProgram (7);

    juce::MemoryBlock block;
    source.getStateInformation (block);

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 7);
    // One child element for each of the thirteen parameters; the program is an attribute of the
    // root and adds none.
    EXPECT_EQ (xml->getNumChildElements(), 13);

    QuiroCompProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 7);
    // The reference is what the source holds and not the number in the table, because converting
    // through a normalised, perhaps skewed range can round a value slightly.
    for (const auto& [id, value] : values)
        EXPECT_FLOAT_EQ (parameterValue (restored, id), parameterValue (source, id)) << id;
}

TEST (QuiroCompState, StoredProgramIsClampedAndDefaultsToZero)
{
    struct Case
    {
        juce::var program;
        int expected;
    };
    // 25 is cut to the last program, 9, and -3 to 0. The void entry stands for a state without a
    // program attribute.
    const Case cases[] = {{25, 9}, {-3, 0}, {juce::var(), 0}, {6, 6}};

    for (const auto& c : cases)
    {
        QuiroCompProcessor p;
        // Starting from 5 makes the missing attribute visible: the result must be 0 and not the
        // program that was set before.
        p.setCurrentProgram (5);
        const auto block = stateWith ("STATE", c.program);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.getCurrentProgram(), c.expected) << c.program.toString();
        EXPECT_FLOAT_EQ (parameterValue (p, "threshold"), -41.0f);
    }
}

TEST (QuiroCompState, ForeignOrBrokenBlocksChangeNothing)
{
    // A well-formed block that differs from a real state only in its root tag, so the refusal has
    // to come from checking the tag.
    const auto foreign = stateWith ("OTHER", 3);
    juce::MemoryBlock zeroLength;
    // After JUCE's four-byte marker comes the length of the XML text, which is 0 here.
    zeroLength.append ("VC2!\0\0\0\0\0\0\0\0", 12);
    juce::MemoryBlock unparsable;
    {
        // The marker and the length are correct, so the header is accepted and the XML parser
        // fails on a tag that breaks off inside an attribute.
        const char text[] = "<STATE><PARAM id=";
        const juce::uint32 length = sizeof (text);
        unparsable.append ("VC2!", 4);
        unparsable.append (&length, 4);
        unparsable.append (text, sizeof (text));
    }
    const juce::MemoryBlock tooShort ("VC2!", 4);
    // MemoryBlock copies the bytes in its constructor, so the temporary string may go at the end
    // of the statement.
    const juce::MemoryBlock garbage (std::string (64, 'x').data(), 64);

    const juce::MemoryBlock* blocks[] = {&foreign, &zeroLength, &unparsable, &tooShort, &garbage};
    for (const auto* block : blocks)
    {
        QuiroCompProcessor p;
        // -12 dB and program 2 differ both from the defaults (-18 dB, 0) and from what the foreign
        // block holds (-41 dB, 3). A reset would show as well as a partial load.
        setParameter (p, "threshold", -12.0f);
        p.setCurrentProgram (2);
        p.setStateInformation (block->getData(), (int) block->getSize());
        EXPECT_FLOAT_EQ (parameterValue (p, "threshold"), -12.0f);
        EXPECT_EQ (p.getCurrentProgram(), 2);
    }
}

#if ! JUCE_DEBUG // JUCE asserts on a tag that matches only without regard to case
TEST (QuiroCompState, RootTagMatchesWithoutRegardToCase)
{
    QuiroCompProcessor p;
    const auto block = stateWith ("state", 4);
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.getCurrentProgram(), 4);
    EXPECT_FLOAT_EQ (parameterValue (p, "threshold"), -41.0f);

    // What it saves afterwards is rooted at "STATE" again.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("STATE"));
}
#endif

//==============================================================================
TEST (QuiroCompCurve, TargetChangeFollowsTheKneeTheRatioAndTheLimits)
{
    // overDb is the level minus the threshold. A positive result is a reduction in dB and a
    // negative one a lift, so tests on audio compare the measured gain with its negative.
    struct Case
    {
        float overDb, ratio, expectedDb;
    };
    // With slope = 1 - 1 / ratio, the knee from 0 to 6 dB gives slope * over * over / 12: 0.5 * 9
    // / 12 = 0.375. Above it the result is slope * (over - 3): 0.75 * 7 = 5.25, at most 24 dB.
    // Below ratio 1, levels under the threshold get over * (1 / ratio - 1) * 0.35, down to -12 dB:
    // -10 * 1 * 0.35 = -3.5.
    const Case cases[] = {
        {10.0f, 1.0f, 0.0f}, // ratio 1: no change at any level
        {60.0f, 1.0f, 0.0f},
        {-0.5f, 2.0f, 0.0f}, // below the threshold
        {0.0f, 2.0f, 0.0f},
        {3.0f, 2.0f, 0.375f},   // in the knee
        {6.0f, 2.0f, 1.5f},     // top of the knee
        {10.0f, 4.0f, 5.25f},   // above it: the ratio line less 3 dB
        {60.0f, 20.0f, 24.0f},  // 54.15 dB clamped
        {-10.0f, 0.5f, -3.5f},  // ratio below 1 lifts
        {-40.0f, 0.5f, -12.0f}, // 14 dB capped
        {5.0f, 0.5f, 0.0f},     // and leaves levels above the threshold alone
        {0.0f, 0.5f, 0.0f},
        {-60.0f, 0.72f, -8.1667f}, // silence (-90 dB) against "Upward Detail"'s -30 dB
        {-60.0f, 0.5f, -12.0f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (QuiroCompProcessor::computeTargetChangeDb (c.overDb, c.ratio), c.expectedDb, 1.0e-3f)
            << "over " << c.overDb << " ratio " << c.ratio;
}

TEST (QuiroCompCurve, KneeIsSmoothAndRisesMonotonically)
{
    for (float ratio : {1.5f, 4.0f, 20.0f})
    {
        const float slope = 1.0f - 1.0f / ratio;
        float previous = 0.0f;
        // Steps of 0.01 dB run through the whole knee and as far again along the ratio line.
        // previous starts at 0, so a negative result fails at the first step.
        for (float over = 0.0f; over <= 12.0f; over += 0.01f)
        {
            const float t = QuiroCompProcessor::computeTargetChangeDb (over, ratio);
            EXPECT_GE (t, previous);
            previous = t;
        }
        const float below = QuiroCompProcessor::computeTargetChangeDb (5.999f, ratio);
        const float above = QuiroCompProcessor::computeTargetChangeDb (6.001f, ratio);
        // The line rises by slope * 0.002 over this gap, 0.0015 dB for ratio 4. A jump where the
        // two parts join would add to the difference.
        EXPECT_NEAR (above - below, slope * 0.002f, 1.0e-4f) << ratio; // value and slope meet at 6 dB
    }
}

TEST (QuiroCompFastMath, AgreesWithTheLibraryToFloatRounding)
{
    namespace fm = QuiroFastMath;
    // Gives the error in units of the gap between the reference float and the next larger one. The
    // exact value stays a double, so correct rounding alone can cost up to about 0.5. The gap is
    // taken on absolute values so that negative results work too.
    auto ulpsApart = [] (float value, double exact)
    {
        const float reference = static_cast<float> (exact);
        const double ulp = std::nextafter (std::abs (reference), std::numeric_limits<float>::infinity()) - std::abs (reference);
        return std::abs (value - exact) / ulp;
    };

    double worstExp = 0, worstLog = 0, worstTanh = 0;
    for (float x = -80.0f; x < 80.0f; x += 0.00731f)
        worstExp = std::max (worstExp, ulpsApart (fm::exp (x), std::exp ((double) x)));
    // x grows by a factor so that all magnitudes get equal attention. The logarithm is 0 at x = 1,
    // where a relative error has no meaning, so the divisor has a floor of 1.0e-7. Elsewhere it is
    // about one float rounding step of the result.
    for (float x = 1.0e-30f; x < 1.0e6f; x *= 1.0007f)
        worstLog = std::max (worstLog, std::abs (fm::log (x) - std::log ((double) x)) / std::max (1.0e-7, std::abs (std::log ((double) x)) * 1.2e-7));
    for (float x = -10.0f; x < 10.0f; x += 0.000731f)
        worstTanh = std::max (worstTanh, ulpsApart (fm::tanh (x), std::tanh ((double) x)));

    double worstPow = 0;
    // Results outside float's normal range are skipped: 1000 to the power 16 is 1e48, while a
    // float ends near 3.4e38, and 0.001 to the power 16 is too small in the same way.
    for (float p : {0.0625f, 0.125f, 0.37f, 1.0f, 2.0f, 4.4f, 8.0f, 16.0f})
        for (float x = 1.0e-3f; x < 1.0e3f; x *= 1.0011f)
            if (const double exact = std::pow ((double) x, (double) p); exact < 1.0e38 && exact > 1.0e-37)
                worstPow = std::max (worstPow, ulpsApart (fm::pow (x, p), exact));

    EXPECT_LT (worstExp, 1.5);
    EXPECT_LT (worstLog, 2.0);
    EXPECT_LT (worstTanh, 7.0);
    EXPECT_LT (worstPow, 1.0);
    // exp (-1000) is about 2 to the power -1443, far below the smallest normal float exponent of
    // -126.
    EXPECT_EQ (fm::exp (-1000.0f), fm::exp (-87.0f)); // clamped, never a garbage exponent
    EXPECT_FLOAT_EQ (fm::tanh (100.0f), 1.0f);
}

//==============================================================================
// Steady state on a constant detector level: the output settles exactly at
// the curve's gain change.
TEST (QuiroCompProcessing, SteadyGainMatchesTheCurve)
{
    struct Case
    {
        float thresholdDb, ratio, levelDb, expectedChangeDb;
    };
    // The change follows from level minus threshold: -17 - -20 = 3 dB over at ratio 2 gives 0.375
    // dB, as in the curve table. A negative expected change is a lift.
    const Case cases[] = {
        {-20.0f, 1.0f, -6.0f, 0.0f},
        {-20.0f, 2.0f, -17.0f, 0.375f},
        {-20.0f, 2.0f, -14.0f, 1.5f},
        {-20.0f, 4.0f, -10.0f, 5.25f},
        {-60.0f, 20.0f, 0.0f, 24.0f},
        {-30.0f, 0.5f, -40.0f, -3.5f},
        {-20.0f, 0.5f, -60.0f, -12.0f},
        {-30.0f, 0.5f, -20.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        auto p = makeCompressor (c.thresholdDb, c.ratio);
        p->prepareToPlay (rate, 512);
        // Two seconds are a hundred times the 20 ms release, so the last sample shows the settled
        // gain.
        const auto input = constantSignal (2, 96000, juce::Decibels::decibelsToGain (c.levelDb));
        const auto output = process (*p, input, 512);
        EXPECT_NEAR (gainDbAt (output, input, 0, 95999), -c.expectedChangeDb, 0.01f)
            << "threshold " << c.thresholdDb << " ratio " << c.ratio << " level " << c.levelDb;
        // Both channels carry the same input, so they must come out identical to the last bit.
        EXPECT_EQ (output.getSample (0, 95999), output.getSample (1, 95999));
    }
}

namespace
{
// Compresses a loud constant level, then drops to a probe level and
// returns how many samples the reduction takes to halve.
int releaseHalvingSamples (QuiroCompProcessor& p, float probeLevelDb)
{
    // The probe has to lie at or below the threshold, so that the reduction falls towards 0, but
    // must not be silent, because the gain is read as output / input. prepareToPlay() runs here,
    // so callers set their parameters first. The result is -1 if the reduction hasn't halved
    // within the 4 seconds of probe.
    p.prepareToPlay (rate, 512);
    const auto loud = constantSignal (2, 48000, juce::Decibels::decibelsToGain (-6.0f));
    const auto probe = constantSignal (2, 4 * 48000, juce::Decibels::decibelsToGain (probeLevelDb));
    const auto input = joined (loud, probe);
    const auto output = process (p, input, 512);

    // Sample 48000 is the first of the probe, so the reduction here is still that of the loud
    // part. For the -30 dB, 8:1 tester it is about (24 - 3) * 0.875 = 18.4 dB.
    const float startDb = -gainDbAt (output, input, 0, 48000);
    for (int i = 48000; i < input.getNumSamples(); ++i)
        if (-gainDbAt (output, input, 0, i) < startDb * 0.5f)
            return i - 48000;
    return -1;
}

std::unique_ptr<QuiroCompProcessor> makeReleaseTester (bool opto, bool autoRelease)
{
    // The 1000 ms release replaces the 20 ms of makeCompressor(). Halving then takes some 33000
    // samples, which makes the few hundred of the gain glide a small error. Even stretched 1.8
    // times, about 60000, it fits into the probe.
    auto p = makeCompressor (-30.0f, 8.0f);
    setParameter (*p, "release", 1000.0f);
    setParameter (*p, "mode", opto ? 1.0f : 0.0f);
    setParameter (*p, "auto", autoRelease ? 1.0f : 0.0f);
    return p;
}
} // namespace

TEST (QuiroCompProcessing, OptoStretchesTheReleaseOnly)
{
    // Each measurement gets its own processor, so no envelope is carried over from the one before.
    const int electro = releaseHalvingSamples (*makeReleaseTester (false, false), -60.0f);
    const int opto = releaseHalvingSamples (*makeReleaseTester (true, false), -60.0f);
    // The helper returns -1 when it finds no halving, and this number is a divisor below.
    ASSERT_GT (electro, 0);
    // The 1000 ms release halves in about ln 2 * 48000 samples; the gain glide adds a few hundred.
    EXPECT_NEAR (electro, std::log (2.0) * 48000.0, 800.0);
    EXPECT_NEAR ((double) opto / electro, 1.35, 0.02);

    // The attack of a step is the same in both characters.
    auto a = makeReleaseTester (false, false);
    auto b = makeReleaseTester (true, false);
    // At 40 ms the attack covers thousands of samples, so a difference between the two modes would
    // have room to show.
    setParameter (*a, "attack", 40.0f);
    setParameter (*b, "attack", 40.0f);
    a->prepareToPlay (rate, 512);
    b->prepareToPlay (rate, 512);
    const auto step = constantSignal (2, 24000, 0.5f);
    const auto outA = process (*a, step, 512);
    const auto outB = process (*b, step, 512);
    // The input is 0.5, so a level below 0.4 shows that the compressor is working. Without it, two
    // untouched signals would pass the comparison.
    EXPECT_LT (outA.getSample (0, 23999), 0.4f);
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (outA.getSample (0, i), outB.getSample (0, i)) << i;

    // The 40 ms attack takes the envelope halfway in ln 2 * 1920 samples; the
    // gain glide (1 / 0.0025 samples) follows about 400 samples later.
    const float finalDb = -gainDbAt (outA, step, 0, 23999);
    // The loop bound comes first in the condition, so the index can't run past the 24000 samples
    // if the gain never gets halfway.
    int halfway = 0;
    while (halfway < 24000 && -gainDbAt (outA, step, 0, halfway) < finalDb * 0.5f)
        ++halfway;
    // ln 2 * 1920 + 400 is about 1731 samples, with 300 allowed either way.
    EXPECT_NEAR (halfway, std::log (2.0) * 1920.0 + 400.0, 300.0);
}

TEST (QuiroCompProcessing, AutoReleaseShortensNearTheThreshold)
{
    // Right at the threshold the auto release runs at 0.55 times the release.
    const int manual = releaseHalvingSamples (*makeReleaseTester (false, false), -30.0f);
    const int automatic = releaseHalvingSamples (*makeReleaseTester (false, true), -30.0f);
    const int automaticOpto = releaseHalvingSamples (*makeReleaseTester (true, true), -30.0f);
    ASSERT_GT (manual, 0);
    EXPECT_NEAR ((double) automatic / manual, 0.55, 0.02);
    // The two factors multiply: 0.55 * 1.35 = 0.7425 of the manual release.
    EXPECT_NEAR ((double) automaticOpto / manual, 0.55 * 1.35, 0.02);

    // 24 dB or more from the threshold it stretches to 1.8 times.
    const int far = releaseHalvingSamples (*makeReleaseTester (false, true), -60.0f);
    // The probe at -60 dB is 30 dB from the threshold and so in the fully stretched range. The
    // reference was measured with a probe at -30 dB, which is valid as long as the manual release
    // doesn't depend on the level.
    EXPECT_NEAR ((double) far / manual, 1.8, 0.03);
}

TEST (QuiroCompProcessing, EnabledSidechainKeysTheDetector)
{
    auto p = makeCompressor (-20.0f, 4.0f);
    // The layout is set before prepareToPlay(), and the test stops if it is refused, since
    // process() is then given a key to feed into the sidechain.
    ASSERT_TRUE (setLayout (*p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    p->prepareToPlay (rate, 512);

    // A loud key compresses quiet programme material.
    const auto quiet = constantSignal (2, 48000, juce::Decibels::decibelsToGain (-40.0f));
    const auto loudKey = constantSignal (2, 48000, juce::Decibels::decibelsToGain (-10.0f));
    auto output = process (*p, quiet, 512, &loudKey);
    // The key at -10 dB is 10 dB over the threshold, which gives 5.25 dB at ratio 4. The main
    // signal at -40 dB lies below the threshold and would cause no reduction itself.
    EXPECT_NEAR (gainDbAt (output, quiet, 0, 47999), -5.25f, 0.01f);
    // The input meter shows what the detector hears, here the key and not the main signal.
    EXPECT_NEAR (p->inputLevelDb.load(), -10.0f, 0.1f);

    // A silent key leaves loud material alone; the input meter falls, the
    // output meter follows the main signal.
    const auto loud = constantSignal (2, 96000, juce::Decibels::decibelsToGain (-6.0f));
    const auto silence = constantSignal (2, 96000, 0.0f);
    // The processor isn't prepared again, so this run starts with the reduction left from the
    // first and has to release it.
    output = process (*p, loud, 512, &silence);
    EXPECT_NEAR (gainDbAt (output, loud, 0, 95999), 0.0f, 0.001f); // the float glide settles within 0.0001 dB
    EXPECT_NEAR (gainDbAt (output, loud, 1, 95999), 0.0f, 0.001f);
    EXPECT_NEAR (p->inputLevelDb.load(), -60.0f, 0.5f);
    EXPECT_NEAR (p->outputLevelDb.load(), -6.0f, 0.1f);
    // Two seconds are about 5.7 time constants of 0.35 s, which leaves 5.25 * 0.0033 = 0.017 dB.
    EXPECT_LT (p->gainReductionDb.load(), 0.05f); // still falling from 5.25 dB with its 0.35 s ballistics
}

TEST (QuiroCompProcessing, MonoMainTakesThePeakOfBothSidechainChannels)
{
    auto p = makeCompressor (-20.0f, 4.0f);
    ASSERT_TRUE (setLayout (*p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()));
    // One main channel plus two sidechain channels.
    ASSERT_EQ (p->getTotalNumInputChannels(), 3);
    p->prepareToPlay (rate, 512);

    auto key = constantSignal (2, 48000, 0.0f);
    // Only the second key channel carries a level. Averaging the two would give about -16 dB, 4 dB
    // over the threshold and some 1 dB of reduction, so the 5.25 dB below needs the peak.
    juce::FloatVectorOperations::fill (key.getWritePointer (1), juce::Decibels::decibelsToGain (-10.0f), 48000);
    const auto quiet = constantSignal (1, 48000, juce::Decibels::decibelsToGain (-40.0f));
    const auto output = process (*p, quiet, 512, &key);
    EXPECT_NEAR (gainDbAt (output, quiet, 0, 47999), -5.25f, 0.01f);
}

TEST (QuiroCompProcessing, DetectorHighpassSwitchesOnAboveOneHertz)
{
    // A constant level is all DC: with the high-pass on the detector sees nothing.
    struct Case
    {
        float cutoffHz, expectedChangeDb;
    };
    // -6 dB is 14 dB over the threshold, so the unfiltered change is (14 - 3) * 0.75 = 8.25 dB. At
    // exactly 1 Hz the filter is still off.
    for (const auto& c : {Case{0.0f, 8.25f}, Case{1.0f, 8.25f}, Case{2.0f, 0.0f}, Case{120.0f, 0.0f}})
    {
        auto p = makeCompressor (-20.0f, 4.0f);
        setParameter (*p, "schpf", c.cutoffHz);
        p->prepareToPlay (rate, 512);
        // A high-pass at 2 Hz has a time constant of about 80 ms, so three seconds let it forget
        // the initial step and the compressor release after it.
        const auto input = constantSignal (2, 3 * 48000, juce::Decibels::decibelsToGain (-6.0f));
        const auto output = process (*p, input, 512);
        EXPECT_NEAR (gainDbAt (output, input, 0, input.getNumSamples() - 1), -c.expectedChangeDb, 0.01f) << c.cutoffHz;
    }
}

TEST (QuiroCompProcessing, SaturationAmountIsTheLargerOfWarmAndCharacter)
{
    auto run = [] (bool warm, float character)
    {
        QuiroCompProcessor p;
        // Ratio 1 means no gain change at any level, so whatever differs between two runs comes
        // from the saturation.
        setParameter (p, "ratio", 1.0f);
        setParameter (p, "warm", warm ? 1.0f : 0.0f);
        setParameter (p, "character", character);
        p.prepareToPlay (rate, 512);
        return process (p, sineSignal (2, 48000, 0.8f, 220.0), 512);
    };

    auto maxDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return worst;
    };

    const auto clean = run (false, 0.0f);
    const auto half = run (false, 0.5f);
    // With both controls off the signal must pass bit for bit, which the sine's repeatable phase
    // makes possible to check.
    EXPECT_EQ (maxDifference (clean, sineSignal (2, 48000, 0.8f, 220.0)), 0.0f);
    EXPECT_GT (maxDifference (clean, half), 1.0e-3f);
    // Warm counts as an amount of 0.5: the larger of 0.5 and 0.2 is 0.5, but against a character
    // of 0.8 warm no longer matters.
    EXPECT_EQ (maxDifference (run (true, 0.2f), half), 0.0f);
    EXPECT_EQ (maxDifference (run (true, 0.0f), half), 0.0f);
    EXPECT_EQ (maxDifference (run (true, 0.8f), run (false, 0.8f)), 0.0f);
    EXPECT_GT (maxDifference (run (false, 0.8f), half), 1.0e-4f);
}

TEST (QuiroCompProcessing, DryMixStillGetsOutputGainAndLimit)
{
    // At these settings the wet signal would be reduced heavily, so even a small share of it in
    // the dry mix would break the comparison below.
    auto p = makeCompressor (-60.0f, 20.0f);
    setParameter (*p, "mix", 0.0f);
    setParameter (*p, "makeup", 6.0f);
    setParameter (*p, "trim", -2.0f);
    p->prepareToPlay (rate, 512);

    const auto input = sineSignal (2, 4800, 0.1f);
    const auto output = process (*p, input, 512);
    // Makeup and trim add up: 6 - 2 = 4 dB, a factor of about 1.585. The comparison starts at
    // sample 2000, so a gain still gliding to its value isn't measured.
    const float gain = juce::Decibels::decibelsToGain (4.0f);
    for (int i = 2000; i < 4800; ++i)
        ASSERT_NEAR (output.getSample (0, i), input.getSample (0, i) * gain, 1.0e-6f) << i;

    setParameter (*p, "limit", 1.0f);
    const auto loud = sineSignal (2, 4800, 0.9f);
    const auto limited = process (*p, loud, 512);
    // 0.9 * 1.585 is about 1.43, over the ceiling, so the limit must act after the mix and the
    // output gain. getMagnitude() is the largest absolute sample over both channels.
    EXPECT_FLOAT_EQ (limited.getMagnitude (0, 4800), 0.988f);
}

TEST (QuiroCompProcessing, PeakLimitClampsAt0988)
{
    for (bool limit : {false, true})
    {
        QuiroCompProcessor p;
        setParameter (p, "ratio", 1.0f);
        setParameter (p, "makeup", 18.0f);
        setParameter (p, "limit", limit ? 1.0f : 0.0f);
        p.prepareToPlay (rate, 512);
        // 18 dB is a factor of about 7.94, so without the limit the peak reaches about 7.1.
        const auto output = process (p, sineSignal (2, 9600, 0.9f), 512);
        if (limit)
            EXPECT_FLOAT_EQ (output.getMagnitude (0, 9600), 0.988f);
        else
            EXPECT_GT (output.getMagnitude (0, 9600), 5.0f);
    }
}

TEST (QuiroCompProcessing, SuggestedClipGainComparesInputAndOutputRms)
{
    QuiroCompProcessor p;
    setParameter (p, "ratio", 1.0f);
    setParameter (p, "makeup", 6.0f);
    p.prepareToPlay (rate, 512);
    // The suggestion is the input level minus the output level: 6 dB of makeup give -6 dB. Twelve
    // seconds let the averages behind it settle.
    process (p, sineSignal (2, 12 * 48000, 0.25f), 512);
    EXPECT_NEAR (p.suggestedClipGainDb.load(), -6.0f, 0.05f);

    // Heavy reduction asks for the level back, up to 18 dB.
    auto crush = makeCompressor (-60.0f, 20.0f);
    crush->prepareToPlay (rate, 512);
    process (*crush, sineSignal (2, 12 * 48000, 0.5f), 512);
    // Threshold and ratio ask for the full 24 dB of reduction here, so the suggestion runs into
    // its upper limit of 18 dB.
    EXPECT_NEAR (crush->suggestedClipGainDb.load(), 18.0f, 0.01f);
}

TEST (QuiroCompProcessing, PrepareResetsOnlyTheSuggestedClipGainAtOnce)
{
    auto p = makeCompressor (-40.0f, 8.0f);
    p->prepareToPlay (rate, 512);
    process (*p, sineSignal (2, 48000, 0.5f), 512);

    const float input = p->inputLevelDb.load(), output = p->outputLevelDb.load(), reduction = p->gainReductionDb.load();
    // Both values must be clearly above 0 first, or the reset below couldn't be told from a meter
    // that hadn't moved.
    ASSERT_GT (p->suggestedClipGainDb.load(), 1.0f);
    ASSERT_GT (reduction, 1.0f);

    // Rate and block size both change, as when a host switches its audio settings. The other three
    // meters must keep their last values.
    p->prepareToPlay (44100.0, 256);
    EXPECT_EQ (p->suggestedClipGainDb.load(), 0.0f);
    EXPECT_EQ (p->inputLevelDb.load(), input);
    EXPECT_EQ (p->outputLevelDb.load(), output);
    EXPECT_EQ (p->gainReductionDb.load(), reduction);
}

TEST (QuiroCompProcessing, ZeroLengthBlockLeavesEveryMeterAsItWas)
{
    auto p = makeCompressor (-40.0f, 8.0f);
    p->prepareToPlay (rate, 512);
    process (*p, sineSignal (2, 24000, 0.5f), 512);
    const float before[] = {p->inputLevelDb.load(), p->outputLevelDb.load(), p->gainReductionDb.load(), p->suggestedClipGainDb.load()};

    // Two channels without samples: a mean over this block would divide by zero and could leave
    // NaN in a meter.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);

    EXPECT_EQ (p->inputLevelDb.load(), before[0]);
    EXPECT_EQ (p->outputLevelDb.load(), before[1]);
    EXPECT_EQ (p->gainReductionDb.load(), before[2]);
    EXPECT_EQ (p->suggestedClipGainDb.load(), before[3]);

    juce::AudioBuffer<float> noChannels (0, 64);
    // Here the block has samples but no channels. There is nothing to compare; the call has to
    // return without touching channel 0.
    p->processBlock (noChannels, midi);
}

TEST (QuiroCompProcessing, OversizedBlockRunsInPiecesWithoutAllocating)
{
    // 5000 isn't a multiple of 64: 78 full pieces leave 8 samples, so the shorter last piece is
    // tested too.
    const auto input = sineSignal (2, 5000, 0.7f, 330.0);
    // Detector filter, auto release, saturation and limit are all on, so state that is wrongly
    // restarted or advanced between pieces would change the output.
    auto configure = [] (QuiroCompProcessor& p)
    {
        setParameter (p, "threshold", -30.0f);
        setParameter (p, "ratio", 6.0f);
        setParameter (p, "auto", 1.0f);
        setParameter (p, "character", 0.6f);
        setParameter (p, "schpf", 80.0f);
        setParameter (p, "limit", 1.0f);
        p.prepareToPlay (rate, 64);
    };

    QuiroCompProcessor inPieces;
    configure (inPieces);
    const auto expected = process (inPieces, input, 64);

    QuiroCompProcessor whole;
    configure (whole);
    // The copy and the MIDI buffer are made before the counting scope opens, so their allocations
    // aren't counted.
    juce::AudioBuffer<float> block (input);
    juce::MidiBuffer midi;
    {
        AllocationCounter::Scope scope;
        whole.processBlock (block, midi);
        EXPECT_EQ (scope.count(), 0u);
    }

    // The comparison is exact because cutting the block up must give the same steps in the same
    // order as separate calls of 64 samples.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (block.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
}

namespace
{
// Runs the signal with one bad sample and with 0 in its place: the bad
// sample gives silence and everything after it matches the clean run.
void expectBadSampleIsSilenceAndForgotten (float bad, bool inSidechain, bool saturating)
{
    auto make = [&]
    {
        // A NaN that gets into a recursive filter or an envelope stays there for good. The
        // detector filter and the auto release are on so that such state exists for the bad sample
        // to reach.
        auto p = makeCompressor (-30.0f, 6.0f);
        setParameter (*p, "schpf", 50.0f);
        setParameter (*p, "auto", 1.0f);
        setParameter (*p, "character", saturating ? 0.7f : 0.0f);
        if (inSidechain)
        {
            // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and
            // this lambda returns the processor.
            EXPECT_TRUE (setLayout (*p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        }
        p->prepareToPlay (rate, 256);
        return p;
    };

    // With blocks of 256 samples this is position 232 of the fourth block, so there are samples
    // before and after it in the same block and many blocks to follow.
    const int badIndex = 1000;
    const auto main = sineSignal (2, 6000, 0.5f, 440.0);
    const auto key = sineSignal (2, 6000, 0.6f, 97.0);
    // Each run gets its own copies, which differ in one sample of channel 0. The two lines below
    // pick the main signal or the key to change.
    auto poisonedMain = main, poisonedKey = key, cleanMain = main, cleanKey = key;
    (inSidechain ? poisonedKey : poisonedMain).setSample (0, badIndex, bad);
    (inSidechain ? cleanKey : cleanMain).setSample (0, badIndex, 0.0f);

    auto a = make();
    auto b = make();
    const auto poisoned = process (*a, poisonedMain, 256, inSidechain ? &poisonedKey : nullptr);
    const auto clean = process (*b, cleanMain, 256, inSidechain ? &cleanKey : nullptr);

    if (! inSidechain)
    {
        EXPECT_EQ (poisoned.getSample (0, badIndex), 0.0f);
    }

    // This includes the other channel at the bad index, so the bad sample must not change the gain
    // applied there either.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < main.getNumSamples(); ++i)
            if (i != badIndex || ch != 0)
            {
                ASSERT_EQ (poisoned.getSample (ch, i), clean.getSample (ch, i)) << "ch " << ch << " sample " << i;
            }

    // A sum or average that had once taken in a NaN or an infinity would still show it here,
    // thousands of samples later.
    EXPECT_TRUE (std::isfinite (a->suggestedClipGainDb.load()));
    EXPECT_TRUE (std::isfinite (a->inputLevelDb.load()));
    EXPECT_TRUE (std::isfinite (a->outputLevelDb.load()));
    EXPECT_TRUE (std::isfinite (a->gainReductionDb.load()));
}
} // namespace

TEST (QuiroCompProcessing, BrokenInputSampleGivesSilenceAndIsForgotten)
{
    // 1.0e30 is finite, but its square doesn't fit into a float, so it has to be handled like the
    // NaN and the infinities.
    const float bads[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1.0e30f};
    for (float bad : bads)
        for (bool inSidechain : {false, true})
            for (bool saturating : {false, true})
            {
                // The trace names the combination when one of the 4 * 2 * 2 = 16 runs fails, as
                // the checks sit in a shared helper.
                SCOPED_TRACE (testing::Message() << "bad " << bad << " sidechain " << inSidechain << " saturating " << saturating);
                expectBadSampleIsSilenceAndForgotten (bad, inSidechain, saturating);
            }
}
