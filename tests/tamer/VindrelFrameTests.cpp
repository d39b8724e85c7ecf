// QuiroTamer's frame: parameters, presets and programs, state, layouts and
// what a fresh processor shows.
#include "VindrelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Reads the parameter in its own units, such as Hz or ms, not the 0 to 1 value a host sees. The
// lookup gives null for an unknown id and the result is used unchecked, so the id must exist.
float valueOf (VindrelProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Takes a value in the parameter's own units. setValueNotifyingHost wants 0 to 1, so the range
// converts it first: an output of 6 dB in -12 to 12 becomes (6 + 12) / 24 = 0.75. Listeners are
// told as if the user had moved the control.
void setValue (VindrelProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Counts the parameter changes the host would be told about.
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    int changes = 0;
};

// Builds a saved state whose depth of 0.9 and low of 350 Hz match no preset, so a reader can tell
// restored values from a preset's. The program may be of any type, to stand for odd stored data.
juce::MemoryBlock stateWithProgram (const juce::var& program, const char* tag = "STATE")
{
    VindrelProcessor source;
    setValue (source, "depth", 0.9f);
    setValue (source, "low", 350.0f);
    auto tree = source.parameters.copyState();
    // The type of a ValueTree is fixed when it is made, so the root gets another name by copying
    // everything into a new tree.
    juce::ValueTree renamed (tag);
    renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
    if (! program.isVoid())
        renamed.setProperty ("program", program, nullptr);

    juce::MemoryBlock block;
    // JUCE writes a four-byte magic number, a four-byte text length and then the XML text. The
    // malformed blocks further down are cut and patched by these offsets.
    juce::AudioProcessor::copyXmlToBinary (*renamed.createXml(), block);
    return block;
}

// The order must match the columns of the preset tables below, which are read by index. Auto
// make-up is absent because presets leave it alone.
const char* const presetIds[] = {"depth", "sharpness", "selectivity", "attack", "release", "low", "high", "mix", "output"};
} // namespace

TEST (VindrelFrame, ParametersHaveTheirRangesDefaultsAndSteps)
{
    VindrelProcessor p;

    // The skew bends the host's 0 to 1 travel: with attack's 0.5, halfway gives 1 + 79 x 0.5 ^ (1
    // / 0.5) = 20.75 ms before snapping.
    const struct
    {
        const char* id;
        float start, end, interval, skew, defaultValue;
    } cases[] = {
        {"depth", 0.0f, 1.0f, 0.0f, 1.0f, 0.45f},
        {"sharpness", 0.0f, 1.0f, 0.0f, 1.0f, 0.55f},
        {"selectivity", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f},
        {"attack", 1.0f, 80.0f, 0.1f, 0.5f, 12.0f},
        {"release", 30.0f, 800.0f, 1.0f, 0.5f, 220.0f},
        {"low", 20.0f, 10000.0f, 1.0f, 0.32f, 2000.0f},
        {"high", 100.0f, 20000.0f, 1.0f, 0.38f, 20000.0f},
        {"mix", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f},
        {"output", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p.parameters.getParameter (c.id));
        // The lines after this dereference the pointer, so a missing id or another parameter type
        // has to end the test here.
        ASSERT_NE (parameter, nullptr) << c.id;
        EXPECT_EQ (parameter->getVersionHint(), 1) << c.id;
        EXPECT_FLOAT_EQ (parameter->range.start, c.start) << c.id;
        EXPECT_FLOAT_EQ (parameter->range.end, c.end) << c.id;
        EXPECT_FLOAT_EQ (parameter->range.interval, c.interval) << c.id;
        EXPECT_FLOAT_EQ (parameter->range.skew, c.skew) << c.id;
        EXPECT_FALSE (parameter->range.symmetricSkew) << c.id;
        // The tolerance grows with the value, from 1e-6 for defaults up to 1 to 0.02 Hz at 20000
        // Hz, where a float cannot hold 1e-6.
        EXPECT_NEAR (valueOf (p, c.id), c.defaultValue, 1.0e-6f * std::max (1.0f, std::abs (c.defaultValue))) << c.id;
    }

    auto* automakeup = dynamic_cast<juce::AudioParameterBool*> (p.parameters.getParameter ("automakeup"));
    ASSERT_NE (automakeup, nullptr);
    EXPECT_FALSE (automakeup->get());
    // The nine floats of the table plus automakeup; a parameter added without a row here shows up
    // in this count.
    EXPECT_EQ (p.getParameters().size(), 10);
}

TEST (VindrelFrame, ProgramNamesAndTheirEdges)
{
    VindrelProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 10);
    EXPECT_EQ (p.getProgramName (0), "Gentle Balance");
    // Valid indices run from 0 to 9, so 10 and -1 below are the nearest ones outside on either
    // side.
    EXPECT_EQ (p.getProgramName (9), "External Sidechain");
    EXPECT_EQ (p.getProgramName (10), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (VindrelFrame, HostProgramChangeAppliesThePresetButLeavesAutoMakeup)
{
    VindrelProcessor p;
    // Switched on before the listener is attached, so that this change is not part of the count.
    setValue (p, "automakeup", 1.0f);
    HostNotifications host;
    p.addListener (&host);

    p.setCurrentProgram (3); // "Cymbal Control"

    const float cymbalControl[] = {0.46f, 0.74f, 0.58f, 5.0f, 260.0f, 2500.0f, 19000.0f, 0.9f, 0.0f};
    for (size_t i = 0; i < std::size (presetIds); ++i)
        EXPECT_NEAR (valueOf (p, presetIds[i]), cymbalControl[i], 1.0e-4f) << presetIds[i];

    // Output already stands at 0 dB and the preset sets it to 0 again, so a value that does not
    // change still counts. A tenth notification would mean that auto make-up was touched too.
    EXPECT_EQ (host.changes, 9) << "each preset parameter is set with host notification";
    EXPECT_EQ (valueOf (p, "automakeup"), 1.0f);
    EXPECT_EQ (p.getCurrentProgram(), 3);

    // Indices outside the table change nothing.
    setValue (p, "depth", 0.1f);
    // The depth change just above was itself notified, so the count starts over. Its 0.1 differs
    // from the preset's 0.46, which would come back if an outside index applied the current preset
    // again.
    host.changes = 0;
    for (int index : {10, -1, 1000})
        p.setCurrentProgram (index);
    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_NEAR (valueOf (p, "depth"), 0.1f, 1.0e-6f);

    // The listener is declared after the processor and so destroyed first; without this the
    // processor would be left with a dangling pointer.
    p.removeListener (&host);
}

TEST (VindrelFrame, EveryPresetLandsOnItsValuesSnappedToTheRanges)
{
    const float table[10][9] = {
        {0.28f, 0.45f, 0.42f, 15, 260, 180, 16000, 1.0f, 0},
        {0.55f, 0.68f, 0.62f, 8, 180, 900, 14500, 1.0f, 0},
        {0.72f, 0.82f, 0.76f, 3, 120, 3800, 18000, 1.0f, 0},
        {0.46f, 0.74f, 0.58f, 5, 260, 2500, 19000, 0.9f, 0},
        {0.34f, 0.52f, 0.48f, 18, 340, 220, 12000, 1.0f, 0},
        {0.6f, 0.7f, 0.68f, 7, 170, 1800, 13000, 1.0f, 0},
        {0.48f, 0.62f, 0.64f, 12, 300, 80, 1800, 1.0f, 0},
        {0.38f, 0.48f, 0.45f, 10, 240, 120, 18000, 0.85f, 0},
        {0.18f, 0.38f, 0.36f, 25, 500, 100, 19000, 1.0f, 0},
        {0.62f, 0.64f, 0.66f, 5, 190, 180, 16000, 1.0f, 0},
    };

    VindrelProcessor p;
    // One processor walks through all rows, so a value that a preset failed to set would still
    // hold the previous row's number.
    for (int row = 0; row < 10; ++row)
    {
        p.setCurrentProgram (row);
        for (size_t i = 0; i < std::size (presetIds); ++i)
            EXPECT_NEAR (valueOf (p, presetIds[i]), table[row][i], 2.0e-3f * std::max (1.0f, std::abs (table[row][i]))) << row << " " << presetIds[i];
    }
}

TEST (VindrelFrame, StateRecallsParametersAndProgram)
{
    VindrelProcessor source;
    source.setCurrentProgram (7);
    // Set after the program, which would overwrite it. Preset 7 has a depth of 0.38 and no auto
    // make-up, so a restore that just applied the program could not give these values.
    setValue (source, "depth", 0.77f);
    setValue (source, "automakeup", 1.0f);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    VindrelProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (restored.getCurrentProgram(), 7);
    for (auto* parameter : source.getParameters())
    {
        auto* id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        EXPECT_NEAR (valueOf (restored, id->paramID.toRawUTF8()), valueOf (source, id->paramID.toRawUTF8()), 1.0e-6f) << id->paramID;
    }
}

TEST (VindrelFrame, RestoredProgramIsClampedAndNotApplied)
{
    // A void entry adds no program property and "x" is text without a number; both end at 0.
    // 1.0e12 does not fit an int and must still come out as the last program.
    const struct
    {
        juce::var stored;
        int expected;
    } cases[] = {{7, 7}, {42, 9}, {-3, 0}, {juce::var(), 0}, {"x", 0}, {1.0e12, 9}};

    for (const auto& c : cases)
    {
        VindrelProcessor p;
        // Starting from 5 makes the expected zeros meaningful: a fresh processor is at 0 already.
        p.setCurrentProgram (5);
        const auto block = stateWithProgram (c.stored);
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (p.getCurrentProgram(), c.expected) << c.stored.toString();
        // The tree's values, not the preset's.
        EXPECT_NEAR (valueOf (p, "depth"), 0.9f, 1.0e-6f);
        EXPECT_NEAR (valueOf (p, "low"), 350.0f, 1.0e-3f);
    }
}

TEST (VindrelFrame, MalformedStateChangesNothing)
{
    const auto good = stateWithProgram (4);
    const auto* bytes = static_cast<const char*> (good.getData());

    std::vector<juce::MemoryBlock> blocks;
    // Eight bytes hold the magic number and the length but no text; four hold just the magic
    // number.
    blocks.emplace_back (bytes, 8); // too short
    blocks.emplace_back (bytes, 4); // shorter still
    juce::MemoryBlock wrongMagic (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    blocks.push_back (wrongMagic);
    for (juce::uint32 length : {0u, 0x80000000u}) // zero and negative text lengths
    {
        juce::MemoryBlock b (good);
        // The length sits at byte 4, after the magic number. Read as a signed int, 0x80000000 is
        // the lowest negative value.
        std::memcpy (static_cast<char*> (b.getData()) + 4, &length, 4);
        blocks.push_back (b);
    }
    blocks.push_back (stateWithProgram (4, "OTHER")); // a root that is not ours

    for (size_t k = 0; k < blocks.size(); ++k)
    {
        // Each block meets a new processor at program 2, depth 0.72. The blocks carry program 4
        // and depth 0.9, so even a partly accepted state would show.
        VindrelProcessor p;
        p.setCurrentProgram (2);
        const float depth = valueOf (p, "depth");
        p.setStateInformation (blocks[k].getData(), static_cast<int> (blocks[k].getSize()));
        EXPECT_EQ (p.getCurrentProgram(), 2) << "block " << k;
        EXPECT_EQ (valueOf (p, "depth"), depth) << "block " << k;
    }

    VindrelProcessor p;
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (VindrelFrame, BusesAndLayouts)
{
    VindrelProcessor p;
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());
    EXPECT_EQ (p.getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    using Set = juce::AudioChannelSet;
    // Input and output must be the same, mono or stereo, while the side-chain may be off, mono or
    // stereo whatever the main width.
    const struct
    {
        Set in, sidechain, out;
        bool accepted;
    } cases[] = {
        {Set::stereo(), Set::disabled(), Set::stereo(), true},
        {Set::mono(), Set::disabled(), Set::mono(), true},
        {Set::stereo(), Set::mono(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), Set::mono(), true},
        {Set::stereo(), Set::disabled(), Set::mono(), false},
        {Set::mono(), Set::disabled(), Set::stereo(), false},
        {Set::stereo(), Set::create5point1(), Set::stereo(), false},
        {Set::create5point1(), Set::disabled(), Set::create5point1(), false},
    };

    for (const auto& c : cases)
    {
        // Buses are told apart by the order they are added in, main input before side-chain. The
        // call asks about a layout without applying it, so one processor serves every row.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " / " << c.sidechain.getDescription() << " / " << c.out.getDescription();
    }
}

TEST (VindrelFrame, FreshProcessorShowsSilenceAndNoBands)
{
    VindrelProcessor p;
    EXPECT_EQ (p.getName(), "QuiroTamer");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());

    // Nothing has been prepared or processed yet, so these are the values the display starts with;
    // -60 dB is also what its meter shows after an empty block.
    EXPECT_EQ (p.display.outputLevelDb.load(), -60.0f);
    EXPECT_EQ (p.display.makeupDb.load(), 0.0f);
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ (p.display.bandReductionDb[i].load(), 0.0f);
        EXPECT_EQ (p.display.bandFrequency[i].load(), 0.0f);
    }
    for (size_t i = 0; i < 128; ++i)
    {
        EXPECT_EQ (p.display.inputSpectrum[i].load(), 0.0f);
        EXPECT_EQ (p.display.outputSpectrum[i].load(), 0.0f);
    }
}
