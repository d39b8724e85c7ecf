/*
 * Pins down what a host and saved sessions depend on: parameter definitions, division lengths,
 * buses, programs, factory presets and the state format. Two paths that both set the program index
 * are kept apart throughout: setCurrentProgram() only records it, while applyFactoryPreset() also
 * writes eleven parameters. Restoring state brings back the stored values and the index without
 * applying the preset. Many tests first move the processor to a program or value that no wrong
 * outcome would produce, so that "nothing changed" can be told from a reset or a clamp.
 */
#include "DelayTestHelpers.h"
#include "ParameterTableChecks.h"

#include <cmath>

using namespace delaytest;

namespace
{
// The presets as the product defines them: division, feedback, lowcut,
// highcut, mix, output, pingpong, character, sidechain, scthreshold, duck.
struct ExpectedPreset
{
    const char* name;
    float values[11];
};

// The row number is the program index, and the columns must stay in the order of presetIds because
// the preset test walks both in step. The first column is a division index, so Slap Vocal's 1 is
// "1/16" and Long Throw's 8 is "1/2".
const ExpectedPreset expectedPresets[] = {
    {"Vocal Quarter", {6, 0.28f, 120, 11500, 0.22f, 0, 0, 0.08f, 0, -30, 1}},
    {"Vocal Eighth", {3, 0.24f, 150, 10500, 0.20f, 0, 0, 0.06f, 0, -30, 1}},
    {"Slap Vocal", {1, 0.08f, 180, 9000, 0.17f, 0, 0, 0.10f, 0, -30, 1}},
    {"Wide Vocal Echo", {6, 0.36f, 140, 12500, 0.24f, 0, 1, 0.08f, 0, -30, 1}},
    {"Dark Vocal Delay", {6, 0.42f, 220, 5200, 0.23f, 0, 0, 0.35f, 0, -30, 1}},
    {"Guitar Slap", {1, 0.12f, 100, 12000, 0.20f, 0, 0, 0.08f, 0, -30, 1}},
    {"Synth Echo", {3, 0.48f, 80, 15000, 0.26f, 0, 1, 0.12f, 0, -30, 1}},
    {"Short Ambience", {0, 0.10f, 250, 8500, 0.16f, -1, 0, 0.05f, 0, -30, 1}},
    {"Rhythmic Quarter", {6, 0.38f, 100, 13000, 0.24f, 0, 0, 0.05f, 0, -30, 1}},
    {"Ping Pong Space", {7, 0.56f, 160, 11000, 0.30f, -1, 1, 0.14f, 0, -30, 1}},
    {"Dark Repeats", {6, 0.62f, 300, 4200, 0.28f, -1, 0, 0.45f, 0, -30, 1}},
    {"Analog Echo", {3, 0.45f, 130, 7500, 0.25f, -1, 0, 0.65f, 0, -30, 1}},
    {"Long Throw", {8, 0.68f, 180, 10000, 0.30f, -2, 1, 0.18f, 1, -28, 0.75f}},
};

// Eleven of the fourteen parameters. The three left out, syncmode, freetime and analog, are the
// ones a preset must not touch.
const char* const presetIds[] = {"division", "feedback", "lowcut", "highcut", "mix", "output", "pingpong", "character", "sidechain", "scthreshold", "duck"};

// Builds a state block by hand from p's current parameters, with a chosen program value, or none,
// and a chosen root tag. This reaches cases that getStateInformation() would not produce from a
// valid processor, such as program 40.
juce::MemoryBlock stateWithProgram (QuiroDelayProcessor& p, std::optional<juce::var> program, const juce::String& rootTag = "STATE")
{
    auto tree = p.parameters.copyState();
    // A ValueTree's type is fixed when it is created, so a different root tag needs a new tree
    // that takes over the properties and children.
    juce::ValueTree root (juce::Identifier{rootTag});
    root.copyPropertiesAndChildrenFrom (tree, nullptr);
    // Removed first so that std::nullopt really yields a block without the property, even if the
    // copied tree carried one.
    root.removeProperty ("program", nullptr);
    if (program.has_value())
        root.setProperty ("program", *program, nullptr);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*root.createXml(), block);
    return block;
}

using parametertest::allValues;
} // namespace

//==============================================================================
TEST (QuiroDelayFrame, ParametersMatchTheirDefinitions)
{
    const parametertest::ParameterDefinition table[] = {
        {"division", "Time", 0, 9, 1, 1, "", 6},
        {"syncmode", "Sync Mode", 0, 1, 1, 1, "", 1},
        {"freetime", "Free Time", 1, 2000, 1, 0.35f, " ms", 500},
        {"feedback", "Feedback", 0, 0.95f, 0.001f, 1, "", 0.35f},
        {"lowcut", "Low Cut", 20, 2000, 1, 0.35f, " Hz", 100},
        {"highcut", "High Cut", 1000, 20000, 1, 0.4f, " Hz", 12000},
        {"mix", "Mix", 0, 1, 0.01f, 1, "", 0.25f},
        {"output", "Output", -18, 6, 0.1f, 1, " dB", 0},
        {"pingpong", "Ping Pong", 0, 1, 1, 1, "", 0},
        {"analog", "Analog", 0, 1, 1, 1, "", 0},
        {"character", "Character", 0, 1, 0.01f, 1, "", 0},
        {"sidechain", "Sidechain", 0, 1, 1, 1, "", 0},
        {"scthreshold", "Legacy Sidechain Threshold", -60, 0, 0.1f, 1, " dB", -30},
        {"duck", "Duck Amount", 0, 1, 0.01f, 1, "", 1},
    };

    QuiroDelayProcessor p;
    parametertest::expectParametersMatch (p, table);

    // These indices follow the row order of the table above: 0 is division, and 1, 8, 9 and 11 are
    // syncmode, pingpong, analog and sidechain. Inserting a parameter before them shifts the
    // numbers.
    const auto& params = p.getParameters();
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (params[0]), nullptr);
    for (int i : {1, 8, 9, 11})
        EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[i]), nullptr) << i;
}

TEST (QuiroDelayFrame, DivisionsListTheirNamesAndLengthsAndClampTheirIndex)
{
    // Lengths are in quarter-note beats. A triplet is two thirds of the plain note and a dotted
    // one is one and a half times it: "1/8" is 0.5, "1/8 T" 0.333 and "1/8 D" 0.75.
    const struct
    {
        const char* name;
        float beats;
    } divisions[] = {
        {"1/32", 0.125f},
        {"1/16", 0.25f},
        {"1/8 T", 1.0f / 3.0f},
        {"1/8", 0.5f},
        {"1/8 D", 0.75f},
        {"1/4 T", 2.0f / 3.0f},
        {"1/4", 1.0f},
        {"1/4 D", 1.5f},
        {"1/2", 2.0f},
        {"1/1", 4.0f},
    };

    const auto choices = QuiroDelayProcessor::getDivisionChoices();
    ASSERT_EQ (choices.size(), 10);

    QuiroDelayProcessor p;
    auto* division = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("division"));
    ASSERT_NE (division, nullptr);
    EXPECT_EQ (division->choices, choices);

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (choices[i], divisions[i].name);
        // Compared exactly, without a tolerance, so the thirds must round to the same float as the
        // expressions in the table.
        EXPECT_EQ (QuiroDelayProcessor::getDivisionBeats (i), divisions[i].beats) << divisions[i].name;
    }

    // Indices below the table take the first entry and those above it the last, so -5 gives 0.125
    // and 12 gives 4.
    EXPECT_EQ (QuiroDelayProcessor::getDivisionBeats (-5), 0.125f);
    EXPECT_EQ (QuiroDelayProcessor::getDivisionBeats (12), 4.0f);
    EXPECT_EQ (QuiroDelayProcessor::getDivisionBeats (std::numeric_limits<int>::min()), 0.125f);
}

TEST (QuiroDelayFrame, FixedAnswersAndBuses)
{
    QuiroDelayProcessor p;
    EXPECT_EQ (p.getName(), "QuiroDelay");
    EXPECT_EQ (p.getTailLengthSeconds(), 8.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    // Values before any block has run. They agree with each other: a "1/4" at 120 BPM lasts 60000
    // / 120 = 500 ms.
    EXPECT_EQ (p.hostBpm.load(), 120.0f);
    EXPECT_EQ (p.delayTimeMs.load(), 500.0f);

    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    // The sidechain starts disabled but remembers a stereo layout, which is what it takes on when
    // it is enabled without a layout of its own.
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());
    EXPECT_EQ (p.getBus (true, 1)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
}

TEST (QuiroDelayFrame, AcceptsMatchingMonoOrStereoMainsWithAnySmallSidechain)
{
    using Set = juce::AudioChannelSet;
    // Main input and output must be the same, mono or stereo. The sidechain is independent of them
    // and may be off, mono or stereo, but a three-channel LCR is refused.
    const struct
    {
        Set in, out, sidechain;
        bool accepted;
    } cases[] = {
        {Set::mono(), Set::mono(), Set::disabled(), true},
        {Set::mono(), Set::mono(), Set::mono(), true},
        {Set::mono(), Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::stereo(), Set::disabled(), true},
        {Set::stereo(), Set::stereo(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), Set::disabled(), false},
        {Set::stereo(), Set::mono(), Set::disabled(), false},
        {Set::stereo(), Set::stereo(), Set::createLCR(), false},
        {Set::create5point1(), Set::create5point1(), Set::disabled(), false},
    };

    QuiroDelayProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Bus order matters: the first input is the main one and the second the sidechain.
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " / " << c.out.getDescription() << " / " << c.sidechain.getDescription();
    }
}

//==============================================================================
TEST (QuiroDelayPrograms, ListTheFactoryPresetsAndIgnoreIndicesOutsideTheTable)
{
    QuiroDelayProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (p.getProgramName (i), expectedPresets[i].name);

    for (int outside : {13, -1, std::numeric_limits<int>::min()})
    {
        EXPECT_EQ (p.getProgramName (outside), "");
        // Program 4 is neither end of the table, so an index that was clamped to 0 or 12 instead
        // of ignored would show up.
        p.setCurrentProgram (4);
        p.setCurrentProgram (outside);
        EXPECT_EQ (p.getCurrentProgram(), 4) << outside;
    }
}

TEST (QuiroDelayPrograms, HostProgramChangeRecordsTheIndexWithoutApplyingThePreset)
{
    QuiroDelayProcessor p;
    const auto before = allValues (p);
    p.setCurrentProgram (10);
    EXPECT_EQ (p.getCurrentProgram(), 10);
    EXPECT_EQ (allValues (p), before);
}

TEST (QuiroDelayPresets, EachPresetWritesItsValuesAndLeavesSyncFreeTimeAndAnalogAlone)
{
    for (int index = 0; index < 13; ++index)
    {
        SCOPED_TRACE (expectedPresets[index].name);
        // A new processor for each preset, so a value left over from the previous one cannot hide
        // a missing write.
        QuiroDelayProcessor p;
        // All three are set away from their defaults of 1, 500 and 0, so a preset that reset them
        // would be caught as well.
        setParameter (p, "syncmode", 0.0f);
        setParameter (p, "freetime", 777.0f);
        setParameter (p, "analog", 1.0f);

        p.applyFactoryPreset (index);

        EXPECT_EQ (p.getCurrentProgram(), index);
        for (int k = 0; k < 11; ++k)
            EXPECT_NEAR (parameterValue (p, presetIds[k]), expectedPresets[index].values[k], 1.0e-3f) << presetIds[k];

        EXPECT_EQ (parameterValue (p, "syncmode"), 0.0f);
        EXPECT_EQ (parameterValue (p, "freetime"), 777.0f);
        EXPECT_EQ (parameterValue (p, "analog"), 1.0f);
    }
}

TEST (QuiroDelayPresets, LongThrowTurnsDuckingOnAndIndicesOutsideTheTableChangeNothing)
{
    QuiroDelayProcessor p;
    p.applyFactoryPreset (12);
    EXPECT_EQ (parameterValue (p, "sidechain"), 1.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "scthreshold"), -28.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "duck"), 0.75f);
    EXPECT_EQ (p.parameters.getParameter ("division")->getCurrentValueAsText(), "1/2");

    // Starts from preset 2 because clamping 13 or -1 would land on 12 or 0, and both the values
    // and the index would then differ.
    p.applyFactoryPreset (2);
    const auto before = allValues (p);
    for (int outside : {13, -1, 1000})
    {
        p.applyFactoryPreset (outside);
        EXPECT_EQ (allValues (p), before) << outside;
        EXPECT_EQ (p.getCurrentProgram(), 2) << outside;
    }
}

TEST (QuiroDelayPresets, WritesReachTheHostWithoutGestures)
{
    // Counts value changes and gesture starts separately. A gesture tells the host that a user has
    // taken hold of a control, which a preset load must not do.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        int changes = 0, gestures = 0;
    } listener;

    QuiroDelayProcessor p;
    p.addListener (&listener);
    // Every one of Long Throw's eleven values differs from its default, so eleven notifications
    // are due on a new processor.
    p.applyFactoryPreset (12);
    p.removeListener (&listener);

    EXPECT_EQ (listener.changes, 11);
    EXPECT_EQ (listener.gestures, 0);
}

//==============================================================================
TEST (QuiroDelayState, RestoresParametersAndProgramWithoutReapplyingThePreset)
{
    QuiroDelayProcessor source;
    source.applyFactoryPreset (7);
    // Edited after the preset was applied, so a restore that applied preset 7 again would bring
    // feedback back to 0.10 and fail below.
    setParameter (source, "feedback", 0.81f);
    setParameter (source, "syncmode", 0.0f);
    setParameter (source, "freetime", 123.0f);
    setParameter (source, "analog", 1.0f);

    juce::MemoryBlock state;
    source.getStateInformation (state);

    QuiroDelayProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (restored.getCurrentProgram(), 7);
    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_FLOAT_EQ (parameterValue (restored, "feedback"), 0.81f); // not preset 7's 0.10
    EXPECT_FLOAT_EQ (parameterValue (restored, "freetime"), 123.0f);
}

TEST (QuiroDelayState, StoredProgramIsClampedToTheTable)
{
    // Out-of-range numbers are clamped to 0 or 12. A missing property and text that is not a
    // number both end up as 0.
    const struct
    {
        std::optional<juce::var> stored;
        int restored;
    } cases[] = {
        {juce::var (40), 12},
        {juce::var (-3), 0},
        {std::nullopt, 0},
        {juce::var (5), 5},
        {juce::var ("not a number"), 0},
    };

    for (const auto& c : cases)
    {
        QuiroDelayProcessor p;
        // No case expects 9, so each result has to come from the restore, including the one where
        // the property is absent.
        p.setCurrentProgram (9);
        const auto block = stateWithProgram (p, c.stored);
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p.getCurrentProgram(), c.restored) << (c.stored ? c.stored->toString() : juce::String ("absent"));
    }
}

TEST (QuiroDelayState, BlocksThatAreNotOursChangeNothing)
{
    QuiroDelayProcessor other;
    setParameter (other, "feedback", 0.9f);
    // Well-formed in every way except its root tag, so only the check of that tag can turn it
    // down.
    const auto wrongTag = stateWithProgram (other, juce::var (3), "OTHER");

    juce::MemoryBlock good;
    other.getStateInformation (good);
    juce::MemoryBlock wrongMagic (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    // Eight bytes hold just the header, the magic number and the text length, with no XML after
    // it.
    const juce::MemoryBlock tooShort (good.getData(), 8);
    juce::MemoryBlock zeroLength (good);
    // Bytes 4 to 7 store the length of the XML text; zero there means there is nothing to parse
    // although the text still follows.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    for (const juce::MemoryBlock* block : std::initializer_list<const juce::MemoryBlock*>{&wrongTag, &wrongMagic, &tooShort, &zeroLength})
    {
        QuiroDelayProcessor p;
        // The blocks come from a processor with feedback at 0.9, and the wrongly tagged one stores
        // program 3. Accepting any part of that would show against the defaults and program 6.
        p.setCurrentProgram (6);
        const auto before = allValues (p);
        p.setStateInformation (block->getData(), (int) block->getSize());
        EXPECT_EQ (allValues (p), before);
        EXPECT_EQ (p.getCurrentProgram(), 6);
    }

    // A null pointer with size 0 must be tolerated too, leaving a new processor on program 0.
    QuiroDelayProcessor p;
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (QuiroDelayState, SavedBlockIsBinaryXmlOfTheTreeWithTheProgram)
{
    QuiroDelayProcessor p;
    p.setCurrentProgram (11);
    juce::MemoryBlock block;
    p.getStateInformation (block);

    ASSERT_GT (block.getSize(), 9u);
    // JUCE's marker for binary XML, the first four bytes of the block and the ones the wrongMagic
    // case above spoils.
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    // The fallback of -1 is no valid program, so a missing attribute cannot pass for a stored one.
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 11);
    // One child per parameter. The program is an attribute of the root and does not add to the
    // count.
    EXPECT_EQ (xml->getNumChildElements(), 14);
}
