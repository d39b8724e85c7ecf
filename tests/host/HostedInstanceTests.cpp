// The module through JUCE's own VST3 hosting, as a JUCE-based DAW loads it:
// description, parameters and their VST3 IDs, programs, latency and tail,
// bus layouts, state recall and audio at the common rates and block sizes.
#include "HostUtilities.h"
#include "MusicSignal.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // The tests see hosted parameter IDs as text, so this number is compared through juce::String
    // in decimal: 0x62797073 becomes "1652125811".
    constexpr std::uint32_t bypassParamId = 0x62797073;  // 'byps'
    constexpr std::uint32_t programParamId = 0x70727374; // 'prst'

    // Gives the VST3 ParamID as the decimal text that JUCE's hosting exposes. The tests identify
    // parameters by ID because titles may repeat: QuiroComp has two called "Character".
    juce::String hostedIdOf (juce::AudioProcessorParameter* parameter)
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            return hosted->getParameterID();

        // Reached when the cast fails, also for a null pointer. The text is no number, so it can't
        // equal an expected ID, and it reads clearly in a failure message.
        return "(not a hosted parameter)";
    }

    // Texts come in the instance's parameter order, so index i lines up with row().parameters[i]
    // and the last two entries belong to Bypass and Program. The recall check uses them after the
    // first restore, where the displayed value has to match.
    std::vector<juce::String> currentTexts (juce::AudioPluginInstance& instance)
    {
        std::vector<juce::String> texts;

        for (auto* parameter : instance.getParameters())
            texts.push_back (parameter->getCurrentValueAsText());

        return texts;
    }

    // Normalised values from 0 to 1, in the same order as currentTexts. The recall check uses them
    // to compare two restored instances more strictly than display text allows.
    std::vector<float> currentValues (juce::AudioPluginInstance& instance)
    {
        std::vector<float> values;

        for (auto* parameter : instance.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

    juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state;
    }

    // Lets the processor take in queued parameter changes, as the next
    // audio callback of a DAW would.
    void processOneBlock (juce::AudioPluginInstance& instance, int blockSize = 512)
    {
        // processBlock takes its input from and leaves its output in one buffer, which therefore
        // needs the larger channel count. Stereo in and out plus an enabled stereo side-chain
        // gives max (4, 2) = 4.
        juce::AudioBuffer<float> buffer (std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
        // Messages are handled after the block, so that a change announced during processing, such
        // as a new latency, has arrived when the caller reads it.
        pumpMessages (20);
    }

    // Finds a parameter by its tree ID, turned into the VST3 ID first, rather than by index or
    // title. Returns nullptr for an unknown ID, so callers must check. The pointer belongs to the
    // instance.
    juce::AudioProcessorParameter* parameterWithId (juce::AudioPluginInstance& instance, const juce::String& parameterId)
    {
        for (auto* parameter : instance.getParameters())
            if (hostedIdOf (parameter) == juce::String (vst3ParamIdFor (parameterId)))
                return parameter;

        return nullptr;
    }

    // Holds one newly loaded instance per test, so moved parameters and changed bus layouts don't
    // carry over into the next test.
    class HostedInstance : public ModuleTest
    {
    protected:
        void SetUp() override
        {
            ModuleTest::SetUp();
            // A fatal failure in the base SetUp returns from that function only, so it has to be
            // checked before module() is used.
            if (HasFatalFailure())
                return;

            instance = loadHostedInstance (module());
            ASSERT_NE (instance, nullptr);
        }

        // Also runs when SetUp stopped early, hence the null check. A test that returned at an
        // ASSERT while prepared still gets its resources released before the instance is
        // destroyed.
        void TearDown() override
        {
            if (instance != nullptr)
                instance->releaseResources();

            instance.reset();
        }

        // Leaves out the two parameters JUCE appends, so the result is also the index of Bypass,
        // with Program one above. QuiroComp has 13 entries: Bypass is at 13, Program at 14.
        int numTreeParameters() const { return static_cast<int> (row().parameters.size()); }

        void checkRecallInFreshInstances (juce::AudioPlayHead* transport);

        // Outlives the instances that play under it.
        FixedTempoPlayHead hostTempo { 137.0 };
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
} // namespace

// Vendor, category and the MIDI answers are written out here instead of read from the row, so each
// module has to meet them as they stand.
TEST_P (HostedInstance, DescribesItselfAsTheModule)
{
    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.name, row().name);
    EXPECT_EQ (description.manufacturerName, "VESKAR AUDIO");
    EXPECT_EQ (description.version, row().version);
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
}

TEST_P (HostedInstance, ShowsTheParametersInLayoutOrderThenBypassAndProgram)
{
    const auto& parameters = instance->getParameters();
    // Fatal, because the code below indexes up to numTreeParameters() + 1.
    ASSERT_EQ (parameters.size(), numTreeParameters() + 2);

    for (int i = 0; i < numTreeParameters(); ++i)
    {
        const auto& expected = row().parameters[(size_t) i];
        SCOPED_TRACE (expected.id.toStdString());
        EXPECT_EQ (parameters[i]->getName (1024), expected.name);
        EXPECT_EQ (parameters[i]->getLabel(), expected.label);
        EXPECT_TRUE (parameters[i]->isAutomatable());
        EXPECT_EQ (hostedIdOf (parameters[i]), juce::String (vst3ParamIdFor (expected.id)));
    }

    // Taken by position, not by title: QuiroDeEss has a tree parameter at index 8 that is also
    // titled "Bypass", while the appended one sits at index 9. getBypassParameter() must return
    // the appended one.
    auto* bypass = parameters[numTreeParameters()];
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (hostedIdOf (bypass), juce::String (bypassParamId));
    EXPECT_EQ (instance->getBypassParameter(), bypass);

    auto* program = parameters[numTreeParameters() + 1];
    EXPECT_EQ (program->getName (1024), "Program");
    EXPECT_EQ (hostedIdOf (program), juce::String (programParamId));
}

TEST_P (HostedInstance, ListsTheFactoryPresetsAsPrograms)
{
    ASSERT_EQ (instance->getNumPrograms(), row().programNames.size());

    for (int i = 0; i < instance->getNumPrograms(); ++i)
        EXPECT_EQ (instance->getProgramName (i), row().programNames[i]) << "program " << i;

    // Nothing has selected a program yet, so a new instance must stand at the first.
    EXPECT_EQ (instance->getCurrentProgram(), 0);
}

// The tail may be off by one sample, about 0.000023 s at 44100 Hz. A tail of 8 s is 352800 samples
// at that rate.
TEST_P (HostedInstance, ReportsLatencyAndTailAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        // Latency and tail are read after prepareToPlay because they may depend on the rate. The
        // release at the end of the round lets the next rate start from a stopped instance.
        instance->prepareToPlay (rate, 512);
        EXPECT_EQ (instance->getLatencySamples(), row().latencySamples (rate));
        // The wrapper hands the tail over in whole samples.
        EXPECT_NEAR (instance->getTailLengthSeconds(), row().tailSeconds, 1.0 / rate);
        instance->releaseResources();
    }
}

// Runs for rows with a latencySwitch and skips the others. For QuiroDeEss the look-ahead of 5 ms
// gives 221 samples at 44100 Hz (220.5 rounded up), 240 at 48000 Hz and 480 at 96000 Hz.
TEST_P (HostedInstance, ReportsTheLatencyItsSwitchSelectsWhilePlaying)
{
    const auto& latencySwitch = row().latencySwitch;
    if (! latencySwitch.has_value())
        GTEST_SKIP() << "the latency follows no parameter";

    auto* parameter = parameterWithId (*instance, latencySwitch->parameterId);
    ASSERT_NE (parameter, nullptr);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        instance->prepareToPlay (rate, 512);

        // A switch while playing reaches the host with the next block.
        parameter->setValueNotifyingHost (1.0f);
        processOneBlock (*instance);
        EXPECT_EQ (instance->getLatencySamples(), latencySwitch->latencySamplesWhenOn (rate));

        // Switching off must bring back the default figure, which catches a latency that rises but
        // doesn't fall again.
        parameter->setValueNotifyingHost (0.0f);
        processOneBlock (*instance);
        EXPECT_EQ (instance->getLatencySamples(), row().latencySamples (rate));

        // Switched on before the host starts processing, it is there from the start.
        parameter->setValueNotifyingHost (1.0f);
        // No block runs between the switch and the check, so the new latency has to come from
        // preparing alone.
        instance->releaseResources();
        instance->prepareToPlay (rate, 512);
        pumpMessages (20);
        EXPECT_EQ (instance->getLatencySamples(), latencySwitch->latencySamplesWhenOn (rate));

        parameter->setValueNotifyingHost (0.0f);
        instance->releaseResources();
    }
}

TEST_P (HostedInstance, DeclaresItsBuses)
{
    ASSERT_EQ (instance->getBusCount (true), row().hasSidechain ? 2 : 1);
    ASSERT_EQ (instance->getBusCount (false), 1);

    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

    if (row().hasSidechain)
    {
        // A disabled bus has no channels in its current layout. Its stereo format is therefore
        // read from getLastEnabledLayout().
        auto* sidechain = instance->getBus (true, 1);
        EXPECT_EQ (sidechain->getName(), "Sidechain");
        EXPECT_FALSE (sidechain->isEnabled()) << "the side-chain must start disabled";
        EXPECT_EQ (sidechain->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
    }
}

TEST_P (HostedInstance, AcceptsMatchingMonoOrStereoLayoutsOnly)
{
    using Set = juce::AudioChannelSet;
    // 5.1 is the case where input and output match and the layout must still be refused.
    const Set mains[] = { Set::mono(), Set::stereo(), Set::create5point1() };
    std::vector<Set> sidechains { Set::disabled() };

    if (row().hasSidechain)
        sidechains = { Set::disabled(), Set::mono(), Set::stereo() };

    for (const auto& in : mains)
    {
        for (const auto& out : mains)
        {
            // With a side-chain this makes 3 x 3 x 3 = 27 layouts, of which 6 must be accepted;
            // without one it makes 9, of which 2 must be. The single disabled entry keeps this
            // loop running once for modules that have no such bus.
            for (const auto& sidechain : sidechains)
            {
                juce::AudioProcessor::BusesLayout layout;
                layout.inputBuses.add (in);
                // A layout must list every bus the module has, so a disabled side-chain goes in as
                // an empty set and isn't left out.
                if (row().hasSidechain)
                    layout.inputBuses.add (sidechain);
                layout.outputBuses.add (out);

                const bool expected = in == out && (out == Set::mono() || out == Set::stereo());
                SCOPED_TRACE ((in.getDescription() + " in, " + out.getDescription() + " out, side-chain "
                               + (sidechain.isDisabled() ? juce::String ("disabled") : sidechain.getDescription()))
                                  .toStdString());

                EXPECT_EQ (instance->checkBusesLayoutSupported (layout), expected);

                if (expected)
                {
                    // Each accepted layout is also applied and played. Layouts change only while
                    // the instance is released, so the release closing this branch has to stay.
                    ASSERT_TRUE (instance->setBusesLayout (layout));
                    instance->prepareToPlay (48000.0, 512);
                    EXPECT_TRUE (processStaysFinite (*instance, makeMusicSignal (48000.0, 2048), { 512 }));
                    instance->releaseResources();
                }
            }
        }
    }
}

// Saves a moved instance and restores it into fresh ones; every instance
// runs under the given transport (none, or one with a tempo).
void HostedInstance::checkRecallInFreshInstances (juce::AudioPlayHead* transport)
{
    // Set before prepareToPlay, so the instance has its transport from the first block on. A null
    // transport means the host offers none.
    instance->setPlayHead (transport);
    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), numTreeParameters() + 2);

    instance->prepareToPlay (48000.0, 512);

    // Program first: a module may apply its preset on a program change, and
    // the parameters set afterwards must still win.
    const int program = std::min (3, instance->getNumPrograms() - 1);
    // With 10 programs, min (3, 9) selects 3. A program other than 0 makes a recall that falls
    // back to the first one visible.
    instance->setCurrentProgram (program);
    processOneBlock (*instance);

    for (int i = 0; i < numTreeParameters(); ++i)
    {
        // Spread values over the range, away from the ends and the defaults' usual spots.
        const auto value = 0.13f + 0.74f * std::fmod (0.618034f * (float) (i + 1), 1.0f);
        // For i = 0 the value is 0.13 + 0.74 * 0.618034 = 0.587; for i = 1 the product 1.236068
        // wraps to 0.236068 and gives 0.305. Results stay between 0.13 and 0.87, and neighbouring
        // parameters get clearly different values.
        parameters[i]->setValueNotifyingHost (value);
    }

    // The queued values must be taken in before texts and state are read, or the two could
    // describe different moments.
    processOneBlock (*instance);

    const auto savedTexts = currentTexts (*instance);
    const auto saved = stateOf (*instance);
    ASSERT_GT (saved.getSize(), 0u);
    EXPECT_EQ (instance->getCurrentProgram(), program);

    auto fresh = loadHostedInstance (module());
    ASSERT_NE (fresh, nullptr);
    fresh->setPlayHead (transport);
    // State goes in before prepareToPlay, and the block after it lets the restored values come
    // through before they are read.
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    fresh->prepareToPlay (48000.0, 512);
    processOneBlock (*fresh);

    const auto restoredTexts = currentTexts (*fresh);

    // Covers the tree parameters only. The program is checked on its own below, and the appended
    // Bypass isn't compared.
    for (int i = 0; i < numTreeParameters(); ++i)
        EXPECT_EQ (restoredTexts[(size_t) i], savedTexts[(size_t) i]) << row().parameters[(size_t) i].id;

    EXPECT_EQ (fresh->getCurrentProgram(), program);

    // A second round trip must reproduce the restored values exactly.
    const auto restoredValues = currentValues (*fresh);
    const auto again = stateOf (*fresh);
    auto third = loadHostedInstance (module());
    ASSERT_NE (third, nullptr);
    third->setPlayHead (transport);
    third->setStateInformation (again.getData(), (int) again.getSize());
    third->prepareToPlay (48000.0, 512);
    processOneBlock (*third);

    const auto thirdValues = currentValues (*third);

    // Compares with the first restored instance, not with the original. EXPECT_FLOAT_EQ accepts a
    // difference of up to 4 units in the last place.
    for (int i = 0; i < numTreeParameters(); ++i)
        EXPECT_FLOAT_EQ (thirdValues[(size_t) i], restoredValues[(size_t) i]) << row().parameters[(size_t) i].id;

    EXPECT_EQ (third->getCurrentProgram(), program);

    // TearDown knows only the fixture's own instance, so these two are released here.
    fresh->releaseResources();
    third->releaseResources();
}

TEST_P (HostedInstance, RecallsParametersAndProgramInAFreshInstance)
{
    // An ASSERT inside the helper returns from the helper only, so nothing that relies on its
    // success may follow this call.
    checkRecallInFreshInstances (nullptr);
}

TEST_P (HostedInstance, RecallsParametersAndProgramUnderAHostTempo)
{
    checkRecallInFreshInstances (&hostTempo);
}

TEST_P (HostedInstance, OutputStaysFiniteAtEveryRateAndBlockSize)
{
    // The last pattern mixes extremes within one run: single samples, an empty block and the full
    // prepared size of 4096.
    const std::vector<std::vector<int>> blockPatterns { { 1 }, { 64 }, { 512 }, { 4096 }, { 1, 37, 512, 0, 4096, 7, 300 } };

    // Without a transport and under a host tempo.
    const auto runAllRates = [&] (const char* what)
    {
        for (auto* transport : { static_cast<juce::AudioPlayHead*> (nullptr), static_cast<juce::AudioPlayHead*> (&hostTempo) })
        {
            instance->setPlayHead (transport);

            for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            {
                const auto signal = makeMusicSignal (rate, 8192);
                // 4096 is the largest block in the patterns; a larger entry there needs a larger
                // value here.
                instance->prepareToPlay (rate, 4096);

                // The patterns run one after another without preparing again, so each starts from
                // the state the previous one left.
                for (const auto& pattern : blockPatterns)
                    EXPECT_TRUE (processStaysFinite (*instance, signal, pattern))
                        << what << (transport != nullptr ? ", host tempo" : "") << ", rate " << rate << ", first block " << pattern.front();

                instance->releaseResources();
            }
        }
    };

    runAllRates ("defaults");

    // Every parameter but the host's bypass moved, and the side-chain fed where there is one.
    moveEveryParameter (*instance);

    if (row().hasSidechain)
    {
        // getBusesLayout() returns a copy, so the edit counts only once setBusesLayout takes it.
        // The first runAllRates has left the instance released, which a layout change needs.
        auto layout = instance->getBusesLayout();
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (instance->setBusesLayout (layout));
    }

    runAllRates ("moved parameters");
}

TEST_P (HostedInstance, HostBypassPassesTheInputThroughWithTheReportedLatency)
{
    // VST3 asks a bypassed plug-in to keep its latency, so that the host's
    // delay compensation stays right while the user toggles bypass.
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    instance->prepareToPlay (48000.0, 512);
    // Parameters are moved away from their defaults, so processing that still reaches the output
    // under bypass shows up as a difference.
    moveEveryParameter (*instance);
    bypass->setValueNotifyingHost (1.0f);

    // A module whose latency follows its parameters reports the new one with
    // the first block; the host takes it in before the audio that counts.
    processOneBlock (*instance);
    const int latency = instance->getLatencySamples();

    const auto signal = makeMusicSignal (48000.0, 4096);
    juce::AudioBuffer<float> buffer (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;

    for (int start = 0; start < signal.getNumSamples(); start += 512)
    {
        // The modulo repeats the signal's channels over the side-chain channels too. 4096 is a
        // multiple of 512, so the last copy ends exactly at the signal's end.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, signal, ch % signal.getNumChannels(), start, 512);

        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < instance->getTotalNumOutputChannels(); ++ch)
        {
            for (int i = 0; i < 512; ++i)
            {
                // With a latency of 5, samples 0 to 4 of the first block must be silent and sample
                // 5 must equal input sample 0; the second block starts with input sample 507. The
                // silent block processed earlier accounts for the zeros.
                const int source = start + i - latency;
                const float expected = source >= 0 ? signal.getSample (ch % signal.getNumChannels(), source) : 0.0f;
                // Exact equality: a bypassed module may delay the signal but not change its
                // samples, not even by rounding.
                ASSERT_EQ (buffer.getSample (ch, i), expected) << "channel " << ch << ", sample " << start + i << ", latency " << latency;
            }
        }
    }
}

TEST_P (HostedInstance, InstancesRunningSideBySideDoNotAffectEachOther)
{
    // Two identically set instances and a differently set third one process
    // in turn, as in one DAW session; the twins must stay sample-identical.
    auto twin = loadHostedInstance (module());
    auto other = loadHostedInstance (module());
    ASSERT_NE (twin, nullptr);
    ASSERT_NE (other, nullptr);

    for (auto* p : { instance.get(), twin.get(), other.get() })
        p->prepareToPlay (48000.0, 512);

    moveEveryParameter (*other);

    const auto signal = makeMusicSignal (48000.0, 48000 / 2);
    const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> a (channels, 512), b (channels, 512), c (channels, 512);
    juce::MidiBuffer midi;

    // 24000 samples hold 46 full blocks; the condition drops the remaining 448 samples, so no copy
    // runs past the end.
    for (int start = 0; start + 512 <= signal.getNumSamples(); start += 512)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            a.copyFrom (ch, 0, signal, ch % signal.getNumChannels(), start, 512);
            b.copyFrom (ch, 0, signal, ch % signal.getNumChannels(), start, 512);
            // The third instance gets swapped channels and a higher level, so its state differs
            // from the twins' in signal as well as in settings.
            c.copyFrom (ch, 0, signal, (ch + 1) % signal.getNumChannels(), start, 512);
            c.applyGain (ch, 0, 512, 1.5f);
        }

        instance->processBlock (a, midi);
        // Processed between the twins on purpose: anything instances share would be altered after
        // the first twin ran and before the second does.
        other->processBlock (c, midi);
        twin->processBlock (b, midi);

        // memcmp compares bits, so it is stricter than comparing floats: 0.0 and -0.0 count as
        // different.
        for (int ch = 0; ch < instance->getTotalNumOutputChannels(); ++ch)
            ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), 512 * sizeof (float)), 0)
                << "the twins differ in channel " << ch << " of the block at sample " << start;
    }

    twin->releaseResources();
    other->releaseResources();
}

// TEST_P bodies run only for the parameters given here; GoogleTest reports a suite without them as
// a failure.
QUIRO_INSTANTIATE_FOR_EVERY_MODULE (HostedInstance);
