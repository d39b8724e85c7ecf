/*
 * Checks what a host sees of the processor while no audio runs: identity, buses, parameters,
 * programs, saved state and accepted layouts. Tests build fresh processors, change them through
 * setParameter, setCurrentProgram or applyFactoryPreset, and read them back with rawValue. For
 * state tests, stateXml writes the text, stateWithXml packs it into JUCE's binary form, and
 * setStateInformation takes the result. Expected values are literals kept here, so a changed
 * range, preset or clamp in the processor has to be changed here too.
 */
#include "ClipTestHelpers.h"

using namespace clipTest;

namespace
{
    // One expected parameter. Range and default are in the parameter's own units, not in the
    // host's 0 to 1 scale.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        float start, end, interval, defaultValue;
        const char* label;
    };

    // Row order is part of the contract: row i is compared with the processor's parameter i, so
    // reordering either side fails the test.
    const ParameterRow parameterTable[] = {
        { "clip", "Clip", 0.0f, 24.0f, 0.1f, 0.0f, " dB" },
        { "ceiling", "Ceiling", -12.0f, 0.0f, 0.1f, -0.3f, " dB" },
        { "shape", "Character", 0.0f, 1.0f, 0.01f, 0.0f, "" },
        { "mix", "Mix", 0.0f, 1.0f, 0.01f, 1.0f, "" },
        { "output", "Output", -18.0f, 6.0f, 0.1f, 0.0f, " dB" },
    };

    // parseXML returns null for malformed text and the result is dereferenced at once, so callers
    // must pass well-formed XML. A wrong root tag is fine.
    juce::MemoryBlock stateWithXml (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
        return block;
    }

    // programAttribute is pasted raw into the opening tag, so an empty string simply leaves the
    // attribute out. The five values differ from the defaults (clip 9.5 against 0, mix 0.7 against
    // 1), which makes a restore that did nothing visible.
    juce::String stateXml (const char* tag, const char* programAttribute)
    {
        return juce::String ("<") + tag + " " + programAttribute
               + "><PARAM id=\"clip\" value=\"9.5\"/><PARAM id=\"ceiling\" value=\"-2.0\"/>"
                 "<PARAM id=\"shape\" value=\"0.4\"/><PARAM id=\"mix\" value=\"0.7\"/><PARAM id=\"output\" value=\"-3.0\"/></"
               + tag + ">";
    }
} // namespace

TEST (QuiroClipFrame, IdentityBusesAndBasics)
{
    QuiroClipProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("QuiroClip"));
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    // The bus counts are asserted rather than expected because bus 0 is dereferenced just below.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (p.getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
    // With no bypass parameter, JUCE's wrappers route a host bypass to processBlockBypassed, so
    // that method has to keep the latency itself.
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    // Meters must read their resting values even before prepareToPlay: -60 dB is the floor for
    // levels and 0 dB means nothing was clipped.
    EXPECT_EQ (p.inputLevelDb.load(), -60.0f);
    EXPECT_EQ (p.outputLevelDb.load(), -60.0f);
    EXPECT_EQ (p.clipAmountDb.load(), 0.0f);
    EXPECT_EQ (p.monitor.writeCount.load(), 0);
    EXPECT_FALSE (p.monitorActive.load());
}

TEST (QuiroClipFrame, ParametersMatchTheirTableInOrder)
{
    QuiroClipProcessor p;
    const auto& params = p.getParameters();
    // Stops here on a wrong count, since the loop indexes five entries.
    ASSERT_EQ (params.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto& row = parameterTable[i];
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        // The cast gives null for any other parameter type, and the lines below dereference it.
        ASSERT_NE (param, nullptr) << row.id;
        EXPECT_EQ (param->getParameterID(), juce::String (row.id));
        EXPECT_EQ (param->getVersionHint(), 1) << row.id;
        EXPECT_EQ (param->getName (64), juce::String (row.name));
        EXPECT_EQ (param->getLabel(), juce::String (row.label)) << row.id;
        EXPECT_FLOAT_EQ (param->range.start, row.start) << row.id;
        EXPECT_FLOAT_EQ (param->range.end, row.end) << row.id;
        EXPECT_FLOAT_EQ (param->range.interval, row.interval) << row.id;
        // A skew of 1 keeps the mapping between 0 to 1 and real units linear.
        EXPECT_FLOAT_EQ (param->range.skew, 1.0f) << row.id;
        EXPECT_FLOAT_EQ (param->get(), row.defaultValue) << row.id;
        // AudioParameterFloat hides getDefaultValue, so it is called through the base class. It
        // returns a 0 to 1 value: the ceiling default is (-0.3 + 12) / 12 = 0.975, which converts
        // back to -0.3 within rounding.
        EXPECT_NEAR (param->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (param)->getDefaultValue()), row.defaultValue, 1.0e-5f) << row.id;
    }
}

TEST (QuiroClipFrame, ProgramsListTheNinePresets)
{
    const char* names[] = { "Transparent Peak Control", "Drum Bus", "Kick Control", "Snare Punch", "Bass Control",
                            "Mix Bus Gentle", "Mastering Light", "Warm Clip", "Dense Clip" };
    QuiroClipProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (p.getProgramName (i), juce::String (names[i]));
    // One past the end and a negative index must both give an empty name instead of reading
    // outside the table.
    EXPECT_EQ (p.getProgramName (9), juce::String());
    EXPECT_EQ (p.getProgramName (-1), juce::String());

    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Program 4 lies away from both ends, so a bad index that reset to 0 or clamped to 8 would be
    // noticed; it has to be ignored.
    p.setCurrentProgram (4);
    EXPECT_EQ (p.getCurrentProgram(), 4);
    for (int bad : { 9, -1, 1000 })
    {
        p.setCurrentProgram (bad);
        EXPECT_EQ (p.getCurrentProgram(), 4) << bad;
    }

    // The host's program change records the index only.
    EXPECT_FLOAT_EQ (rawValue (p, "clip"), 0.0f);
}

TEST (QuiroClipFrame, ApplyingPresetsWritesSnappedValuesAndProgram)
{
    // Written out independently of the processor's own table, so a wrong
    // value there shows up here.
    struct Expected
    {
        const char* name;
        float clip, ceiling, shape, mix, output;
    };
    // Rows are in program order, because the row index is also the preset index passed to the
    // processor.
    const Expected expected[] = {
        { "Transparent Peak Control", 2.5f, -0.3f, 0.05f, 1.0f, 0.0f },
        { "Drum Bus", 5.0f, -0.5f, 0.18f, 1.0f, -0.5f },
        { "Kick Control", 4.0f, -0.3f, 0.08f, 1.0f, 0.0f },
        { "Snare Punch", 6.0f, -0.4f, 0.12f, 0.9f, 0.0f },
        { "Bass Control", 4.5f, -0.5f, 0.22f, 1.0f, -0.5f },
        { "Mix Bus Gentle", 2.0f, -0.3f, 0.08f, 1.0f, 0.0f },
        { "Mastering Light", 1.2f, -0.2f, 0.04f, 1.0f, 0.0f },
        { "Warm Clip", 4.0f, -0.7f, 0.55f, 1.0f, -0.5f },
        { "Dense Clip", 7.0f, -1.0f, 0.35f, 0.85f, -1.0f },
    };

    QuiroClipProcessor p;
    ASSERT_EQ (QuiroClipProcessor::getFactoryPresets().size(), std::size (expected));
    // One processor takes the presets in turn, so each must write all five values. Snare Punch
    // leaves mix at 0.9, for example, and Bass Control has to bring it back to 1.
    for (int index = 0; index < 9; ++index)
    {
        const auto& e = expected[index];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (p.getProgramName (index), juce::String (e.name));
        p.applyFactoryPreset (index);
        EXPECT_EQ (p.getCurrentProgram(), index);

        const std::pair<const char*, float> values[] = { { "clip", e.clip }, { "ceiling", e.ceiling }, { "shape", e.shape }, { "mix", e.mix }, { "output", e.output } };
        for (const auto& [id, value] : values)
            EXPECT_NEAR (rawValue (p, id), value, 1.0e-5f) << id;
    }

    // Moves away from preset 8, the last one applied, so the bad indices below start from a known
    // state that is neither the first nor the last entry.
    p.applyFactoryPreset (3);
    EXPECT_NEAR (rawValue (p, "clip"), 6.0f, 1.0e-5f);
    EXPECT_NEAR (rawValue (p, "ceiling"), -0.4f, 1.0e-5f);
    EXPECT_NEAR (rawValue (p, "shape"), 0.12f, 1.0e-5f);
    EXPECT_NEAR (rawValue (p, "mix"), 0.9f, 1.0e-5f);
    EXPECT_NEAR (rawValue (p, "output"), 0.0f, 1.0e-5f);

    // A bad preset index leaves both the program and the values alone; it is not clamped as a
    // restored program number is.
    for (int bad : { 9, -1 })
    {
        p.applyFactoryPreset (bad);
        EXPECT_EQ (p.getCurrentProgram(), 3);
        EXPECT_NEAR (rawValue (p, "clip"), 6.0f, 1.0e-5f);
    }
}

TEST (QuiroClipFrame, StateRoundTripsParametersAndProgramWithoutApplyingThePreset)
{
    QuiroClipProcessor source;
    setParameter (source, "clip", 13.7f);
    setParameter (source, "ceiling", -4.2f);
    setParameter (source, "shape", 0.37f);
    setParameter (source, "mix", 0.63f);
    setParameter (source, "output", -7.5f);
    // Selects the program without applying it. Preset 6 has clip 1.2, so a restore that applied
    // the preset would overwrite the saved 13.7.
    source.setCurrentProgram (6);

    juce::MemoryBlock block;
    source.getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));
    // The fallback of -1 tells a missing attribute apart from a stored program.
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 6);
    EXPECT_EQ (xml->getNumChildElements(), 5);

    QuiroClipProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 6);
    // Exact comparison: saving and reloading must give back the same float, not just a close one.
    for (const auto* id : QuiroClipProcessor::presetParameterIds)
        EXPECT_EQ (rawValue (restored, id), rawValue (source, id)) << id;
}

TEST (QuiroClipFrame, RestoredProgramIsClampedToTheTable)
{
    struct Case
    {
        const char* attribute;
        int expected;
    };
    // Program numbers outside 0 to 8 go to the nearer end, so 12 becomes 8 and -3 becomes 0. A
    // missing attribute counts as 0.
    const Case cases[] = { { "program=\"12\"", 8 }, { "program=\"-3\"", 0 }, { "", 0 }, { "program=\"5\"", 5 } };

    for (const auto& c : cases)
    {
        QuiroClipProcessor p;
        // Starting from 2 shows that a missing attribute resets the program instead of leaving the
        // current one.
        p.setCurrentProgram (2);
        const auto block = stateWithXml (stateXml ("STATE", c.attribute));
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.getCurrentProgram(), c.expected) << c.attribute;
        // An out-of-range program number must not stop the parameters from being restored.
        EXPECT_NEAR (rawValue (p, "clip"), 9.5f, 1.0e-5f) << c.attribute;
        EXPECT_NEAR (rawValue (p, "output"), -3.0f, 1.0e-5f) << c.attribute;
    }
}

#if ! JUCE_DEBUG // JUCE asserts on a tag that matches only without regard to case
TEST (QuiroClipFrame, LowerCaseStateTagIsAccepted)
{
    // A fresh processor has program 0 and mix 1, so 7 and 0.7 can only come from the lower-case
    // state.
    QuiroClipProcessor p;
    const auto block = stateWithXml (stateXml ("state", "program=\"7\""));
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.getCurrentProgram(), 7);
    EXPECT_NEAR (rawValue (p, "mix"), 0.7f, 1.0e-5f);
}
#endif

TEST (QuiroClipFrame, ForeignOrMalformedStateChangesNothing)
{
    // Well-formed state with the wrong root tag, so the tag alone must cause the rejection.
    const auto otherTag = stateWithXml (stateXml ("OTHER", "program=\"7\""));
    juce::MemoryBlock truncated (stateWithXml (stateXml ("STATE", "program=\"7\"")));
    // Six bytes is less than the eight-byte header JUCE puts before the XML text.
    truncated.setSize (6);
    const char garbage[] = "not a state block at all";

    struct Blob
    {
        const void* data;
        int size;
    };
    // The blobs hold bare pointers, so the memory blocks and the array above must outlive this
    // table. The last row is a null pointer with size 0.
    const Blob blobs[] = { { otherTag.getData(), (int) otherTag.getSize() },
                           { truncated.getData(), (int) truncated.getSize() },
                           { garbage, (int) sizeof (garbage) },
                           { nullptr, 0 } };

    for (const auto& blob : blobs)
    {
        QuiroClipProcessor p;
        // Clip 3 and program 2 are neither the defaults nor the values in the blobs (9.5 and 7),
        // so a reset and a partial restore would both show.
        setParameter (p, "clip", 3.0f);
        p.setCurrentProgram (2);
        p.setStateInformation (blob.data, blob.size);
        EXPECT_EQ (p.getCurrentProgram(), 2);
        EXPECT_NEAR (rawValue (p, "clip"), 3.0f, 1.0e-5f);
        EXPECT_NEAR (rawValue (p, "mix"), 1.0f, 1.0e-5f);
    }
}

TEST (QuiroClipFrame, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Input and output must match and be mono or stereo; matching alone is not enough, as the 5.1
    // and disabled rows show.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    // The layouts are only queried, not applied, so one processor can serve every row.
    QuiroClipProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}
