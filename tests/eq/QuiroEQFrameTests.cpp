/*
 * Checks the parts of QuiroEQProcessor that a host sees apart from the audio: the parameter list,
 * the factory programs, the saved state and the channel layouts. Each test builds its own
 * processor, so no values carry over between tests, and compares it with literals written here
 * rather than read back from the code under test. The helpers in the unnamed namespace supply the
 * expected parameter table and move state in and out as memory blocks. For state that a normal
 * save would not produce, a fresh save is decoded to XML, edited and encoded again before another
 * processor loads it.
 */
#include "ParameterTableChecks.h"
#include "QuiroEQTestSupport.h"

using namespace eqtest;

namespace
{
// One row of the expected table. Rows are filled by aggregate initialisation, so moving a field
// here means changing the order of values in each push_back below.
struct ExpectedParameter
{
    juce::String id;
    juce::String name;
    // In plain units, not the host's 0 to 1 scale: Hz, dB, 0 or 1 for a switch, and the index of
    // the entry for a choice.
    float defaultValue;
    juce::String label;
    juce::StringArray choices; // empty for float and bool parameters
    juce::NormalisableRange<float> range;
};

// Builds the rows in the order the processor must report them: five parameters for each left band,
// the same for each right band, six mono switches, then the global ones. The layout test pairs
// rows and parameters by position, so order matters as much as content.
std::vector<ExpectedParameter> expectedLayout()
{
    // The position in this list is the stored value of a type parameter, so the preset tests
    // depend on the same order: 0 is Bell, 4 is High Pass, 6 is Res High Shelf.
    const juce::StringArray types{"Bell", "Low Shelf", "High Shelf", "Low Pass", "High Pass", "Res Low Shelf", "Res High Shelf"};
    const float frequencies[] = {70.0f, 220.0f, 650.0f, 1800.0f, 5200.0f, 12000.0f};
    const juce::NormalisableRange<float> onOff (0.0f, 1.0f, 1.0f);
    // A skew below 1 gives the low end more of the travel. Halfway, 0.5 becomes 0.5 to the power
    // 1/0.25, or 0.0625, which lands at 16 + 21984 * 0.0625 = 1390 Hz instead of about 11000 Hz.
    const juce::NormalisableRange<float> frequency (16.0f, 22000.0f, 0.01f, 0.25f);
    const juce::NormalisableRange<float> gain (-18.0f, 18.0f, 0.01f, 1.0f);
    const juce::NormalisableRange<float> q (0.15f, 18.0f, 0.01f, 0.3f);
    // A choice is stored as an index, so n entries span 0 to n - 1 in whole steps: seven types
    // give 0 to 6. A single entry gives 0 to 0, a range without width, where plain normalising
    // would divide zero by zero.
    const auto choiceRange = [] (int n)
    { return juce::NormalisableRange<float> (0.0f, static_cast<float> (n - 1), 1.0f); };

    std::vector<ExpectedParameter> list;
    for (const char* channel : {"l", "r"})
    {
        for (int n = 1; n <= 6; ++n)
        {
            const auto prefix = "b" + juce::String (n) + channel;
            const auto side = juce::String (channel) == "l" ? " Left" : " Right";
            // Band 1 on the left gives the id "b1lon" and the name "Band 1 Left Enable". The other
            // four names carry neither band nor side, so only the id tells those parameters apart.
            list.push_back ({prefix + "on", "Band " + juce::String (n) + side + " Enable", 1.0f, {}, {}, onOff});
            list.push_back ({prefix + "type", "Band Type", 0.0f, {}, types, choiceRange (7)});
            // Bands count from 1 in ids and from 0 in the array. Left and right share the same
            // starting frequency.
            list.push_back ({prefix + "freq", "Frequency", frequencies[n - 1], " Hz", {}, frequency});
            list.push_back ({prefix + "gain", "Gain", 0.0f, " dB", {}, gain});
            list.push_back ({prefix + "q", "Q", 0.8f, {}, {}, q});
        }
    }

    // One switch per band serves both channels, so the id has no l or r: "b3mono".
    for (int n = 1; n <= 6; ++n)
        list.push_back ({"b" + juce::String (n) + "mono", "Band " + juce::String (n) + " Mono", 0.0f, {}, {}, onOff});

    list.push_back ({"output", "Output", 0.0f, " dB", {}, gain});
    // The default is an index, not a count: 2 selects the third entry, "6".
    list.push_back ({"bandcount", "Band Count", 2.0f, {}, {"2", "4", "6"}, choiceRange (3)});
    list.push_back ({"channel", "Channel", 0.0f, {}, {"Stereo"}, choiceRange (1)});
    list.push_back ({"solo", "Band Solo", 0.0f, {}, {"Off", "Band 1", "Band 2", "Band 3", "Band 4", "Band 5", "Band 6"}, choiceRange (7)});
    list.push_back ({"analyzer", "Analyzer", 1.0f, {}, {}, onOff});
    // Index 2 makes "Post" the default.
    list.push_back ({"analyzermode", "Analyzer Mode", 2.0f, {}, {"Off", "Pre", "Post", "Both"}, choiceRange (4)});
    return list;
}

juce::MemoryBlock saveState (QuiroEQProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void loadState (QuiroEQProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Returns the state of a default processor after edit has changed its XML. Everything edit leaves
// alone keeps its default, so a test can put a different outcome down to its own change.
juce::MemoryBlock stateWith (const std::function<void (juce::XmlElement&)>& edit)
{
    QuiroEQProcessor source;
    auto block = saveState (source);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    edit (*xml);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}

using parametertest::allValues;
} // namespace

TEST (QuiroEQFrame, ParametersHaveTheirIdsNamesRangesAndDefaultsInLayoutOrder)
{
    QuiroEQProcessor p;
    const auto expected = expectedLayout();
    const auto& params = p.getParameters();
    // 2 channels * 6 bands * 5 parameters make 60, plus 6 mono switches and 6 global parameters.
    // Both sizes are asserted, not merely expected, because the loop uses one index for both
    // lists.
    ASSERT_EQ (params.size(), 72);
    ASSERT_EQ (expected.size(), 72u);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[static_cast<size_t> (i)];
        SCOPED_TRACE (e.id.toStdString());
        // The processor hands out base class pointers; the id, the range and the conversion to
        // plain units need the ranged type.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->paramID, e.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (100), e.name);
        EXPECT_EQ (ranged->getLabel(), e.label);
        // The default arrives on the 0 to 1 scale and has to go through the range first: a gain
        // default of 0 dB is reported as 18 / 36 = 0.5.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue);
        // What the host reads must be a number, also for the single "Stereo" choice.
        EXPECT_TRUE (std::isfinite (ranged->getValue()));
        EXPECT_TRUE (std::isfinite (ranged->getDefaultValue()));
        EXPECT_FLOAT_EQ (rawValue (p, e.id), e.defaultValue);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.range.start);
        EXPECT_FLOAT_EQ (range.end, e.range.end);
        EXPECT_FLOAT_EQ (range.interval, e.range.interval);
        EXPECT_FLOAT_EQ (range.skew, e.range.skew);

        // Works in both directions: a choice parameter must match the listed entries, and a row
        // that lists entries fails if the parameter is of another kind.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
            EXPECT_EQ (choice->choices, e.choices);
        else
            EXPECT_TRUE (e.choices.isEmpty());

        const bool isBool = dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr;
        // The ids "b1mono" and the like end in "no", not "on", so they need their own test.
        // "analyzer" is compared whole, which keeps "analyzermode" out.
        EXPECT_EQ (isBool, e.id.endsWith ("on") || e.id.endsWith ("mono") || e.id == "analyzer");
    }
}

TEST (QuiroEQFrame, FreshInstanceReportsItsProgramsAndIdentity)
{
    QuiroEQProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("QuiroEQ"));
    EXPECT_EQ (p.getNumPrograms(), 15);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_TRUE (p.hasEditor());

    // The order is part of what is checked, since a saved state holds the program as an index:
    // moving a preset would make old states point at another name.
    const char* names[] = {"Clean Vocal", "Vocal Presence", "Remove Mud", "Air & Clarity", "Telephone Cleanup", "Kick Shape", "Snare Presence", "Drum Bus Cleanup", "Acoustic Guitar", "Electric Guitar Cleanup", "Bass Definition", "Piano Balance", "Gentle Balance", "Low-End Cleanup", "High-End Polish"};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (p.getProgramName (i), juce::String (names[i]));
    // The first index past either end gives an empty name.
    EXPECT_TRUE (p.getProgramName (15).isEmpty());
    EXPECT_TRUE (p.getProgramName (-1).isEmpty());
}

TEST (QuiroEQFrame, SettingAProgramRecordsTheIndexOnly)
{
    QuiroEQProcessor p;
    const auto before = allValues (p);

    // Preset 3 switches off bands 2 and 5, which are on by default, so applying it here would show
    // up in the comparison.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (allValues (p), before);

    // Bad indices are ignored and the last good one stays. Loading a state differs: there the
    // index is clamped.
    for (int invalid : {15, -1, 100})
    {
        p.setCurrentProgram (invalid);
        EXPECT_EQ (p.getCurrentProgram(), 3);
    }
}

TEST (QuiroEQFrame, EveryPresetWritesItsValuesToBothChannels)
{
    // Written out independently of the processor's own table, so a wrong
    // value there shows up here. Every preset's output level is 0 dB.
    enum Type
    {
        // The values must follow the order of the type choices, since they are compared with the
        // stored index. The two Res types have no entry because no preset uses them.
        bell,
        lowShelf,
        highShelf,
        lowPass,
        highPass
    };
    constexpr bool on = true, off = false;
    struct Band
    {
        bool enabled;
        int type;
        float frequency, gain, q;
    };
    struct Expected
    {
        const char* name;
        Band bands[6];
    };
    const Expected expected[] = {
        {"Clean Vocal", {{on, highPass, 75.0f, 0.0f, 0.7f}, {on, bell, 220.0f, -1.5f, 1.0f}, {on, bell, 850.0f, -0.8f, 1.1f}, {on, bell, 3200.0f, 1.4f, 0.8f}, {on, bell, 6800.0f, -1.2f, 2.0f}, {on, highShelf, 12000.0f, 1.2f, 0.7f}}},
        {"Vocal Presence", {{on, highPass, 80.0f, 0.0f, 0.7f}, {on, bell, 300.0f, -1.0f, 1.0f}, {off, bell, 700.0f, 0.0f, 1.0f}, {on, bell, 2800.0f, 1.8f, 0.9f}, {on, bell, 7000.0f, -0.7f, 2.0f}, {on, highShelf, 13000.0f, 1.3f, 0.7f}}},
        {"Remove Mud", {{off, highPass, 30.0f, 0.0f, 0.7f}, {on, bell, 260.0f, -2.5f, 1.2f}, {on, bell, 480.0f, -1.0f, 1.0f}, {off, bell, 1800.0f, 0.0f, 1.0f}, {off, bell, 5000.0f, 0.0f, 1.0f}, {off, highShelf, 12000.0f, 0.0f, 0.7f}}},
        {"Air & Clarity", {{on, highPass, 60.0f, 0.0f, 0.7f}, {off, bell, 250.0f, 0.0f, 1.0f}, {on, bell, 900.0f, -0.6f, 0.8f}, {on, bell, 3500.0f, 1.0f, 0.8f}, {off, bell, 7000.0f, 0.0f, 1.0f}, {on, highShelf, 14000.0f, 2.0f, 0.65f}}},
        {"Telephone Cleanup", {{on, highPass, 280.0f, 0.0f, 0.8f}, {off, bell, 400.0f, 0.0f, 1.0f}, {on, bell, 850.0f, 1.5f, 1.0f}, {on, bell, 2400.0f, 1.8f, 1.0f}, {off, bell, 5000.0f, 0.0f, 1.0f}, {on, lowPass, 5200.0f, 0.0f, 0.8f}}},
        {"Kick Shape", {{on, bell, 65.0f, 2.0f, 1.0f}, {on, bell, 250.0f, -2.0f, 1.2f}, {off, bell, 600.0f, 0.0f, 1.0f}, {on, bell, 3200.0f, 1.5f, 1.1f}, {off, bell, 7000.0f, 0.0f, 1.0f}, {off, lowPass, 17000.0f, 0.0f, 0.7f}}},
        {"Snare Presence", {{on, highPass, 90.0f, 0.0f, 0.7f}, {on, bell, 190.0f, 1.0f, 1.0f}, {on, bell, 650.0f, -1.0f, 1.0f}, {on, bell, 2400.0f, 2.0f, 1.0f}, {on, bell, 6500.0f, 1.0f, 0.8f}, {off, highShelf, 12000.0f, 0.0f, 0.7f}}},
        {"Drum Bus Cleanup", {{on, highPass, 28.0f, 0.0f, 0.7f}, {on, bell, 260.0f, -1.0f, 1.0f}, {off, bell, 600.0f, 0.0f, 1.0f}, {on, bell, 2500.0f, 0.7f, 0.8f}, {on, bell, 8500.0f, 0.8f, 0.8f}, {off, highShelf, 15000.0f, 0.0f, 0.7f}}},
        {"Acoustic Guitar", {{on, highPass, 75.0f, 0.0f, 0.7f}, {on, bell, 210.0f, -1.5f, 1.0f}, {on, bell, 800.0f, -0.7f, 1.0f}, {on, bell, 3500.0f, 1.2f, 0.9f}, {on, bell, 7500.0f, 0.7f, 1.0f}, {off, highShelf, 14000.0f, 0.0f, 0.7f}}},
        {"Electric Guitar Cleanup", {{on, highPass, 70.0f, 0.0f, 0.7f}, {on, bell, 280.0f, -1.2f, 1.0f}, {on, bell, 700.0f, -0.6f, 1.0f}, {on, bell, 3200.0f, 1.0f, 0.9f}, {on, bell, 7200.0f, -1.0f, 1.2f}, {on, lowPass, 15000.0f, 0.0f, 0.7f}}},
        {"Bass Definition", {{on, highPass, 30.0f, 0.0f, 0.7f}, {on, bell, 85.0f, 1.5f, 0.9f}, {on, bell, 260.0f, -1.2f, 1.0f}, {on, bell, 900.0f, 1.0f, 0.9f}, {off, bell, 4000.0f, 0.0f, 1.0f}, {on, lowPass, 12000.0f, 0.0f, 0.7f}}},
        {"Piano Balance", {{on, highPass, 35.0f, 0.0f, 0.7f}, {on, bell, 240.0f, -0.8f, 1.0f}, {on, bell, 700.0f, -0.5f, 1.0f}, {on, bell, 2400.0f, 0.7f, 0.9f}, {on, bell, 6500.0f, 0.8f, 0.8f}, {off, highShelf, 14000.0f, 0.0f, 0.7f}}},
        {"Gentle Balance", {{on, highPass, 22.0f, 0.0f, 0.7f}, {on, lowShelf, 90.0f, 0.5f, 0.7f}, {on, bell, 350.0f, -0.5f, 0.8f}, {on, bell, 2500.0f, 0.4f, 0.8f}, {on, bell, 7500.0f, 0.4f, 0.8f}, {on, highShelf, 15000.0f, 0.6f, 0.7f}}},
        {"Low-End Cleanup", {{on, highPass, 32.0f, 0.0f, 0.75f}, {on, bell, 140.0f, -0.8f, 1.0f}, {on, bell, 320.0f, -0.7f, 1.0f}, {off, bell, 1800.0f, 0.0f, 1.0f}, {off, bell, 6000.0f, 0.0f, 1.0f}, {off, highShelf, 14000.0f, 0.0f, 0.7f}}},
        {"High-End Polish", {{on, highPass, 25.0f, 0.0f, 0.7f}, {off, bell, 180.0f, 0.0f, 1.0f}, {off, bell, 700.0f, 0.0f, 1.0f}, {on, bell, 2800.0f, 0.4f, 0.8f}, {on, bell, 8200.0f, 0.5f, 0.9f}, {on, highShelf, 15000.0f, 0.9f, 0.7f}}},
    };

    // Fails when the processor gains or loses a preset without a matching row above. The loop
    // bound and the name list in the identity test hold the count 15 as well.
    ASSERT_EQ (QuiroEQProcessor::getFactoryPresets().size(), std::size (expected));
    for (int index = 0; index < 15; ++index)
    {
        const auto& e = expected[index];
        SCOPED_TRACE (e.name);
        QuiroEQProcessor p;
        // Starts from values the preset has to overwrite. The output is moved off 0 dB and each
        // enable is set to the opposite of the expected one, so a preset that skipped either would
        // be caught.
        setValue (p, "output", 7.0f);
        for (int band = 0; band < 6; ++band)
            setBand (p, band, "on", e.bands[band].enabled ? 0.0f : 1.0f);

        EXPECT_EQ (p.getProgramName (index), juce::String (e.name));
        p.applyFactoryPreset (index);
        EXPECT_EQ (p.getCurrentProgram(), index);
        EXPECT_FLOAT_EQ (rawValue (p, "output"), 0.0f);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int band = 0; band < 6; ++band)
            {
                const auto& b = e.bands[band];
                // Takes bands and channels counted from 0, while the ids themselves number the
                // bands from 1.
                const auto id = [&] (const char* suffix)
                { return QuiroEQProcessor::bandParameterID (band, channel, suffix); };
                // Switches and type indices are small whole numbers and compare exactly.
                // Frequency, gain and Q can pick up rounding on the way through the 0 to 1 scale,
                // so they get a tolerance: one 0.01 step for frequency, half a step for the other
                // two.
                EXPECT_EQ (rawValue (p, id ("on")), b.enabled ? 1.0f : 0.0f) << id ("on");
                EXPECT_EQ (rawValue (p, id ("type")), static_cast<float> (b.type)) << id ("type");
                EXPECT_NEAR (rawValue (p, id ("freq")), b.frequency, 0.01f) << id ("freq");
                EXPECT_NEAR (rawValue (p, id ("gain")), b.gain, 0.005f) << id ("gain");
                EXPECT_NEAR (rawValue (p, id ("q")), b.q, 0.005f) << id ("q");
            }
        }
    }
}

TEST (QuiroEQFrame, RemoveMudSwitchesBandsOffAndStillWritesTheirValues)
{
    QuiroEQProcessor p;
    for (int band = 0; band < 6; ++band)
    {
        // None of these three values occurs in preset 2, so one left behind in a disabled band
        // cannot pass for a written one.
        setBand (p, band, "gain", 9.0f);
        setBand (p, band, "q", 5.0f);
        setBand (p, band, "type", 6.0f);
    }

    p.applyFactoryPreset (2);
    EXPECT_EQ (p.getCurrentProgram(), 2);

    struct Expected
    {
        int band;
        bool on;
        int type;
        float frequency, gain, q;
    };
    // Bands count from 0 and types are choice indices, 4 being High Pass and 2 High Shelf. Bands
    // 0, 3, 4 and 5 are off, yet their frequency, gain, Q and type must still arrive.
    const Expected table[] = {{0, false, 4, 30.0f, 0.0f, 0.7f}, {1, true, 0, 260.0f, -2.5f, 1.2f}, {2, true, 0, 480.0f, -1.0f, 1.0f}, {3, false, 0, 1800.0f, 0.0f, 1.0f}, {4, false, 0, 5000.0f, 0.0f, 1.0f}, {5, false, 2, 12000.0f, 0.0f, 0.7f}};

    for (int channel = 0; channel < 2; ++channel)
    {
        for (const auto& e : table)
        {
            SCOPED_TRACE (e.band);
            const auto id = [&] (const char* suffix)
            { return QuiroEQProcessor::bandParameterID (e.band, channel, suffix); };
            EXPECT_EQ (rawValue (p, id ("on")) > 0.5f, e.on);
            EXPECT_EQ (static_cast<int> (rawValue (p, id ("type"))), e.type);
            EXPECT_NEAR (rawValue (p, id ("freq")), e.frequency, 0.01f);
            EXPECT_NEAR (rawValue (p, id ("gain")), e.gain, 0.005f);
            EXPECT_NEAR (rawValue (p, id ("q")), e.q, 0.005f);
        }
    }
}

TEST (QuiroEQFrame, OutOfRangePresetChangesNothing)
{
    QuiroEQProcessor p;
    // A start of 4 tells "unchanged" apart from a reset to 0 or a clamp to 14.
    p.setCurrentProgram (4);
    const auto before = allValues (p);
    p.applyFactoryPreset (15);
    p.applyFactoryPreset (-1);
    EXPECT_EQ (allValues (p), before);
    EXPECT_EQ (p.getCurrentProgram(), 4);
}

TEST (QuiroEQFrame, StateRoundTripRestoresValuesAndProgramWithoutApplyingThePreset)
{
    QuiroEQProcessor source;
    setValue (source, "b3lgain", -7.25f);
    setValue (source, "b5rfreq", 3333.0f);
    setValue (source, "b2mono", 1.0f);
    setValue (source, "solo", 4.0f);
    setValue (source, "output", 2.5f);
    // Only records the index, so the values set above stay. If loading applied preset 7, they
    // would be overwritten and the comparison below would fail.
    source.setCurrentProgram (7);
    const auto block = saveState (source);

    // The block is JUCE's binary XML with the program as an attribute of STATE.
    ASSERT_GE (block.getSize(), 8u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));
    // The fallback of -1 makes a missing attribute fail instead of passing for a real index.
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 7);

    QuiroEQProcessor restored;
    loadState (restored, block);
    EXPECT_EQ (restored.getCurrentProgram(), 7);
    EXPECT_EQ (allValues (restored), allValues (source));
    // Equality alone would also hold if the source had never taken the edits, so two values are
    // pinned to the numbers set above.
    EXPECT_NEAR (rawValue (restored, "b3lgain"), -7.25f, 1.0e-4f);
    EXPECT_NEAR (rawValue (restored, "b5rfreq"), 3333.0f, 0.01f);
}

TEST (QuiroEQFrame, RestoredProgramIndexIsClampedToTheTable)
{
    struct Case
    {
        const char* attribute; // nullptr: absent
        int expected;
    };
    // Numbers outside the table go to the nearest end, 0 or 14, while absent or unreadable text
    // gives 0. "1e30" must be read as a floating-point number and limited before it becomes an
    // int; an integer parse that stops at the "e" would give 1.
    const Case cases[] = {{nullptr, 0}, {"40", 14}, {"-2", 0}, {"14", 14}, {"3", 3}, {"1e30", 14}, {"nonsense", 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attribute == nullptr ? "absent" : c.attribute);
        const auto block = stateWith ([&] (juce::XmlElement& xml)
                                      {
                                          // The saved state already carries this attribute, so it
                                          // is removed first; otherwise the nullptr case would
                                          // still hold the source's index.
                                          xml.removeAttribute ("program");
                                          if (c.attribute != nullptr)
                                              xml.setAttribute ("program", c.attribute); });
        QuiroEQProcessor p;
        // Neither 0 nor any expected result is 9, so the absent case proves that loading resets
        // the index rather than keeping the current one.
        p.setCurrentProgram (9);
        loadState (p, block);
        EXPECT_EQ (p.getCurrentProgram(), c.expected);
    }
}

TEST (QuiroEQFrame, RejectedStateBlocksChangeNothing)
{
    // Well-formed XML whose only ground for rejection is the root tag. If it were loaded, the
    // program would become 5 and "b1lgain" would fall from 4 back to its default of 0.
    const auto wrongRoot = stateWith ([] (juce::XmlElement& xml)
                                      {
                                          xml.setTagName ("OTHER");
                                          xml.setAttribute ("program", 5);
                                          if (auto* child = xml.getFirstChildElement())
                                              child->setAttribute ("value", 0.0); });
    // Has the right marker and a length that covers the remaining bytes, so decoding gets as far
    // as the XML parser and fails there.
    const char garbage[] = "VC2!\x05\x00\x00\x00<not";
    // Four ways to fail: wrong root, broken XML, a block too short for the header, and no data at
    // all.
    const juce::MemoryBlock blocks[] = {wrongRoot, juce::MemoryBlock (garbage, sizeof (garbage)), juce::MemoryBlock ("hello", 5), juce::MemoryBlock()};

    for (const auto& block : blocks)
    {
        QuiroEQProcessor p;
        setValue (p, "b1lgain", 4.0f);
        p.setCurrentProgram (11);
        const auto before = allValues (p);
        loadState (p, block);
        EXPECT_EQ (allValues (p), before);
        EXPECT_EQ (p.getCurrentProgram(), 11);
    }
}

#if ! JUCE_DEBUG
// JUCE asserts on a tag that matches only without regard to case.
TEST (QuiroEQFrame, LowerCaseRootTagIsAccepted)
{
    const auto block = stateWith ([] (juce::XmlElement& xml)
                                  {
                                      xml.setTagName ("state");
                                      xml.setAttribute ("program", 6); });
    QuiroEQProcessor p;
    loadState (p, block);
    // A fresh processor reports 0, so 6 can only come from the loaded block.
    EXPECT_EQ (p.getCurrentProgram(), 6);
}
#endif

TEST (QuiroEQFrame, AcceptsMatchingMonoOrStereoLayoutsOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool accepted;
    };
    // Input and output must match and must be mono or stereo. Matching alone is not enough:
    // disabled on both sides and three-channel LCR on both sides are refused.
    const Case cases[] = {
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), false},
        {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::disabled(), false},
        {Set::disabled(), Set::stereo(), false},
        {Set::stereo(), Set::disabled(), false},
        {Set::createLCR(), Set::createLCR(), false},
    };

    QuiroEQProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // One bus in each direction, in line with the bus counts checked at the end.
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (p.getBus (false, 0)->getName(), juce::String ("Output"));
    // The loop above only asks about layouts and applies none, so this still sees the default
    // stereo input.
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
}
