// The processor's frame: parameters, factory presets, programs, stored state,
// bus layouts, the demonstration display and the fixed answers to the host.
#include "DeEssTestSupport.h"
#include "ParameterTableChecks.h"

#include <cstdlib>

using namespace deesstest;

namespace
{
// threshold, range, low, high, mode
struct PresetRow
{
    const char* name;
    float threshold, range, low, high, mode;
};

// The position in this table is the program index the tests use. Mode 1 is SPLIT and 0 is WIDE;
// the presets at 7 and 9 are the ones in WIDE.
const PresetRow expectedPresets[] = {
    {"Gentle Vocal", -9.0f, 4.0f, 4800.0f, 10500.0f, 1.0f},
    {"Natural De-Ess", -12.0f, 6.0f, 4500.0f, 11000.0f, 1.0f},
    {"Strong S Control", -17.0f, 9.0f, 4800.0f, 12500.0f, 1.0f},
    {"Bright Female Vocal", -12.0f, 6.0f, 6000.0f, 13500.0f, 1.0f},
    {"Bright Male Vocal", -11.0f, 5.0f, 4000.0f, 9500.0f, 1.0f},
    {"Harsh S Cleanup", -16.0f, 8.0f, 5200.0f, 11500.0f, 1.0f},
    {"Soft Vocal", -8.0f, 4.0f, 5000.0f, 12000.0f, 1.0f},
    {"Podcast Voice", -13.0f, 6.0f, 3800.0f, 9000.0f, 0.0f},
    {"High Frequency Control", -10.0f, 5.0f, 7000.0f, 16000.0f, 1.0f},
    {"Gentle Bus De-Ess", -7.0f, 3.0f, 5000.0f, 14000.0f, 0.0f},
};

// The four parameters a preset never touches, moved away from their defaults.
void moveUnpresetParameters (QuiroDeEssProcessor& p)
{
    // Each value differs from the parameter's default, 0 in all four cases, so a preset that reset
    // one of them would be noticed by expectUnpresetParametersMoved.
    setParameter (p, "lookahead", 1.0f);
    setParameter (p, "audition", 1.0f);
    setParameter (p, "output", -3.5f);
    setParameter (p, "bypass", 1.0f);
}

void expectUnpresetParametersMoved (QuiroDeEssProcessor& p)
{
    EXPECT_EQ (parameterValue (p, "lookahead"), 1.0f);
    EXPECT_EQ (parameterValue (p, "audition"), 1.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "output"), -3.5f);
    EXPECT_EQ (parameterValue (p, "bypass"), 1.0f);
}

using parametertest::allValues;

// Builds a state block by hand in the form the processor stores: a root element with the program
// as an attribute and one PARAM child per parameter, packed by JUCE's own binary wrapper. An empty
// program leaves the attribute out altogether. The threshold of -20 differs from the default of
// -12, so a test can tell whether the block was taken in.
juce::MemoryBlock stateWithRoot (const juce::String& tag, const juce::String& program)
{
    juce::XmlElement xml (tag);
    if (program.isNotEmpty())
        xml.setAttribute ("program", program);
    auto* child = xml.createNewChildElement ("PARAM");
    child->setAttribute ("id", "threshold");
    child->setAttribute ("value", -20.0);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Sets or clears an environment variable for the lifetime of the guard.
struct EnvironmentGuard
{
    EnvironmentGuard (const char* nameToUse, const char* value)
        : name (nameToUse)
    {
        // The old value is copied into a string before the variable is changed, because the
        // pointer from getenv may no longer hold after setenv. A null value removes the variable
        // instead of setting it.
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~EnvironmentGuard()
    {
        // The optional tells a variable that was unset before from one that was set to an empty
        // text, so both come back as they were.
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    // Just the pointer is kept, and the destructor uses it again, so the name has to outlive the
    // guard. The string literals passed here do.
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST (QuiroDeEssFrame, AnswersTheHostsFixedQuestions)
{
    QuiroDeEssProcessor p;
    EXPECT_EQ (p.getName(), "QuiroDeEss");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 10);
    // A new processor reports program 0 although its values are those of preset 1, as
    // TheSecondPresetIsTheDefaults shows. The index is a record and isn't worked out from the
    // values.
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getLatencySamples(), 0);

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
}

TEST (QuiroDeEssFrame, DeclaresTheNineParametersInOrder)
{
    // Each row holds the ID, the name, the minimum, the maximum, the step, the skew, the unit and
    // the default. The order counts too, since hosts may address parameters by their index.
    const parametertest::ParameterDefinition expected[] = {
        {"threshold", "Threshold", -30.0f, 6.0f, 0.1f, 1.0f, " dB", -12.0f},
        {"range", "Range", 0.0f, 24.0f, 0.1f, 1.0f, " dB", 6.0f},
        {"low", "Low Frequency", 2000.0f, 18000.0f, 0.1f, 0.35f, " Hz", 4500.0f},
        {"high", "High Frequency", 2500.0f, 20000.0f, 0.1f, 0.35f, " Hz", 11000.0f},
        {"mode", "Processing Mode", 0.0f, 1.0f, 1.0f, 1.0f, "", 1.0f},
        {"lookahead", "Lookahead", 0.0f, 1.0f, 1.0f, 1.0f, "", 0.0f},
        {"audition", "Audition", 0.0f, 1.0f, 1.0f, 1.0f, "", 0.0f},
        {"output", "Output", -12.0f, 12.0f, 0.1f, 1.0f, " dB", 0.0f},
        {"bypass", "Bypass", 0.0f, 1.0f, 1.0f, 1.0f, "", 0.0f},
    };

    QuiroDeEssProcessor p;
    parametertest::expectParametersMatch (p, expected);

    // The concrete type is checked as well, because a plain float parameter with the same range
    // would offer the host no WIDE and SPLIT texts. The order of the choices fixes what a stored 0
    // or 1 means.
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("mode"));
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->choices, juce::StringArray ({"WIDE", "SPLIT"}));
    for (const char* id : {"lookahead", "audition", "bypass"})
        EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p.parameters.getParameter (id)), nullptr) << id;
}

TEST (QuiroDeEssFrame, FactoryPresetsSetTheirFiveValuesAndNothingElse)
{
    QuiroDeEssProcessor p;

    for (int i = 0; i < 10; ++i)
    {
        const auto& row = expectedPresets[i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (p.getProgramName (i), row.name);

        moveUnpresetParameters (p);
        p.applyFactoryPreset (i);

        EXPECT_EQ (p.getCurrentProgram(), i);
        // Frequencies get a tolerance of half their 0.1 Hz step, as the skewed conversion to the
        // host's 0 to 1 range and back isn't exact in float.
        EXPECT_NEAR (parameterValue (p, "threshold"), row.threshold, 1.0e-4f);
        EXPECT_NEAR (parameterValue (p, "range"), row.range, 1.0e-4f);
        EXPECT_NEAR (parameterValue (p, "low"), row.low, 0.05f);
        EXPECT_NEAR (parameterValue (p, "high"), row.high, 0.05f);
        EXPECT_EQ (parameterValue (p, "mode"), row.mode);
        expectUnpresetParametersMoved (p);
    }
}

TEST (QuiroDeEssFrame, TheSecondPresetIsTheDefaults)
{
    QuiroDeEssProcessor fresh, applied;
    applied.applyFactoryPreset (1);

    for (const char* id : {"threshold", "range", "low", "high", "mode"})
        EXPECT_NEAR (parameterValue (applied, id), parameterValue (fresh, id), 0.05f) << id;
}

TEST (QuiroDeEssFrame, ProgramIndicesOutsideTheTableAreIgnored)
{
    QuiroDeEssProcessor p;
    // Program 4 is neither end of the table, so an index clamped to 0 or 9 would show. The
    // threshold of -20 differs from that preset's -11, so applying the current preset again would
    // show too.
    p.setCurrentProgram (4);
    setParameter (p, "threshold", -20.0f);
    const auto before = allValues (p);

    // 10 is the first index past the table, and the smallest int is the value that can't be
    // negated without overflow.
    for (const int index : {10, -1, 1000, std::numeric_limits<int>::min()})
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (p.getProgramName (index), juce::String());
        p.setCurrentProgram (index);
        p.applyFactoryPreset (index);
        EXPECT_EQ (p.getCurrentProgram(), 4);
        EXPECT_EQ (allValues (p), before);
    }
}

TEST (QuiroDeEssFrame, TheHostsProgramChangeOnlyRecordsTheIndex)
{
    QuiroDeEssProcessor p;
    const auto before = allValues (p);
    // Applying preset 7 would move the low edge to 3800 Hz and the mode to WIDE, so unchanged
    // values prove that just the index was recorded.
    p.setCurrentProgram (7);
    EXPECT_EQ (p.getCurrentProgram(), 7);
    EXPECT_EQ (allValues (p), before);
}

TEST (QuiroDeEssFrame, StateRestoresValuesAndProgramWithoutReapplyingThePreset)
{
    QuiroDeEssProcessor source;
    source.applyFactoryPreset (5);
    // Preset 5 has a threshold of -16. If restoring applied the program after the values, -16
    // would replace the -21.3 expected below.
    setParameter (source, "threshold", -21.3f); // differs from preset 5 now
    setParameter (source, "lookahead", 1.0f);
    setParameter (source, "output", 4.2f);

    juce::MemoryBlock state;
    source.getStateInformation (state);

    QuiroDeEssProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    EXPECT_EQ (restored.getCurrentProgram(), 5);
    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_NEAR (parameterValue (restored, "threshold"), -21.3f, 1.0e-4f);

    // A second round trip gives the same bytes.
    juce::MemoryBlock again;
    // Equal bytes mean that saving and loading adds no rounding drift, so a session that is saved
    // again and again keeps its values.
    restored.getStateInformation (again);
    EXPECT_EQ (again, state);
}

TEST (QuiroDeEssFrame, StoredProgramIsClampedToTheTable)
{
    // A stored program outside the table goes to the nearest end: 40 becomes 9 and -3 becomes 0.
    // Casting 1e30 or nan straight to int is undefined in C++, so the limits have to be applied
    // before the conversion.
    const std::pair<const char*, int> cases[] = {{"40", 9}, {"-3", 0}, {"", 0}, {"6", 6}, {"1e30", 9}, {"nan", 0}};

    for (const auto& [stored, expected] : cases)
    {
        SCOPED_TRACE (stored);
        QuiroDeEssProcessor p;
        // Starting from 3 makes a result of 0 or 9 the work of the restored state and not a
        // leftover.
        p.setCurrentProgram (3);
        const auto block = stateWithRoot ("STATE", stored);
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (p.getCurrentProgram(), expected);
        EXPECT_FLOAT_EQ (parameterValue (p, "threshold"), -20.0f);
    }
}

TEST (QuiroDeEssFrame, ForeignOrBrokenStateChangesNothing)
{
    QuiroDeEssProcessor p;
    p.setCurrentProgram (2);
    setParameter (p, "range", 11.0f);
    const auto before = allValues (p);

    juce::MemoryBlock valid;
    p.getStateInformation (valid);

    std::vector<juce::MemoryBlock> blocks;
    // This block is well formed and carries both a program and a threshold, so the foreign root
    // tag alone has to be enough to turn it down.
    blocks.push_back (stateWithRoot ("OTHER", "7"));
    blocks.push_back (juce::MemoryBlock (valid.getData(), 8)); // header only
    blocks.push_back (juce::MemoryBlock ("not a state", 11));  // wrong magic
    auto zeroLength = valid;
    // Bytes 4 to 7 of JUCE's binary form hold the length of the XML text, after the four-byte
    // magic number. The text itself stays in the block here, and just its stated length says there
    // is none.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4); // stored length 0
    blocks.push_back (zeroLength);
    blocks.push_back ({});

    for (std::size_t k = 0; k < blocks.size(); ++k)
    {
        SCOPED_TRACE (k);
        p.setStateInformation (blocks[k].getData(), static_cast<int> (blocks[k].getSize()));
        EXPECT_EQ (p.getCurrentProgram(), 2);
        EXPECT_EQ (allValues (p), before);
    }

    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (allValues (p), before);
}

TEST (QuiroDeEssFrame, AcceptsMatchingMonoOrStereoOnly)
{
    using Set = juce::AudioChannelSet;
    // Of the sixteen pairs formed below, mono to mono and stereo to stereo are accepted. Equal
    // layouts alone don't suffice: 5.1 to 5.1 and disabled to disabled are refused.
    const Set sets[] = {Set::mono(), Set::stereo(), Set::create5point1(), Set::disabled()};

    QuiroDeEssProcessor p;
    for (const auto& in : sets)
    {
        for (const auto& out : sets)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out);
            const bool expected = in == out && (in == Set::mono() || in == Set::stereo());
            EXPECT_EQ (p.checkBusesLayoutSupported (layout), expected) << in.getDescription() << " / " << out.getDescription();
        }
    }
}

TEST (QuiroDeEssFrame, DemonstrationDisplayFollowsTheEnvironment)
{
    {
        EnvironmentGuard guard ("QUIRO_SCREENSHOT_DIR", "/tmp/anything");
        QuiroDeEssProcessor p;
        const auto& d = p.display;

        int burstPoints = 0;
        for (int k = 0; k < 360; ++k)
        {
            // Both ends of each range belong to the burst, which gives 23, 26 and 29 points, the
            // sum checked after the loop.
            const bool burst = (k >= 73 && k <= 95) || (k >= 179 && k <= 204) || (k >= 287 && k <= 315);
            const auto kd = static_cast<double> (k);
            SCOPED_TRACE (k);
            EXPECT_NEAR (d.activityHistory[(size_t) k].load(), 0.16 + 0.12 * std::sin (0.075 * kd), 1.0e-5);
            EXPECT_NEAR (d.sibilanceHistory[(size_t) k].load(), burst ? 0.72 + 0.16 * std::sin (kd) : 0.08, 1.0e-5);
            EXPECT_FLOAT_EQ (d.reductionHistory[(size_t) k].load(), burst ? 0.18f : 0.0f);
            burstPoints += burst ? 1 : 0;
        }

        EXPECT_EQ (burstPoints, 23 + 26 + 29);
        // The demonstration fills the history without counting its points as written, so slot 0 is
        // also the first point drawn.
        EXPECT_EQ (d.writeCount.load(), 0);
        EXPECT_FLOAT_EQ (d.gainReductionDb.load(), 4.3f);
        EXPECT_FLOAT_EQ (d.inputLevelDb.load(), -8.2f);
        EXPECT_FLOAT_EQ (d.outputLevelDb.load(), -10.1f);

        // Ordinary display values: preparing keeps them.
        p.prepareToPlay (48000.0, 512);
        EXPECT_FLOAT_EQ (d.gainReductionDb.load(), 4.3f);
        EXPECT_FLOAT_EQ (d.reductionHistory[80].load(), 0.18f);
    }

    for (const char* value : {"", static_cast<const char*> (nullptr)})
    {
        EnvironmentGuard guard ("QUIRO_SCREENSHOT_DIR", value);
        QuiroDeEssProcessor p;
        const auto& d = p.display;
        for (int k = 0; k < 360; ++k)
        {
            EXPECT_EQ (d.activityHistory[(size_t) k].load(), 0.0f);
            EXPECT_EQ (d.sibilanceHistory[(size_t) k].load(), 0.0f);
            EXPECT_EQ (d.reductionHistory[(size_t) k].load(), 0.0f);
        }
        // At rest the levels stand at -60 dB, the value at which the editor's meter has no height.
        EXPECT_EQ (d.gainReductionDb.load(), 0.0f);
        EXPECT_EQ (d.inputLevelDb.load(), -60.0f);
        EXPECT_EQ (d.outputLevelDb.load(), -60.0f);
    }
}
