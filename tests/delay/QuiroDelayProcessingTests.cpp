/*
 * Renders sines, impulses and constant signals through a real delay processor and compares the
 * output with values worked out here from the delay, filter and gain formulas. Most tests build
 * the processor with makePrepared, feed it in blocks, then read single samples or RMS windows. The
 * repeats' two one-pole filters are modelled twice, sample by sample in filterRepeats and as a
 * frequency response in filterPairGain, so a change to the processor's filters must be carried
 * into both. Tests that need the side-chain bus set up the processor themselves, because
 * makePrepared disables it.
 */
#include "DelayTestHelpers.h"

#include <cmath>
#include <complex>
#include <limits>
#include <utility>
#include <vector>

using namespace delaytest;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// Echoes that are easy to read: fully wet, one repeat, the widest filters.
const Settings wetSingleEcho{{"mix", 1.0f}, {"feedback", 0.0f}, {"lowcut", 20.0f}, {"highcut", 20000.0f}};

// The order matters: layout first, then parameters, then prepareToPlay, so that a delay time given
// here is in force from the first sample instead of being glided to. The output gain is the
// exception and still ramps from unity. The helper returns a value, so it can only use EXPECT; a
// rejected layout is reported but the test carries on.
std::unique_ptr<QuiroDelayProcessor> makePrepared (double rate, const Settings& settings, int channels = 2, int blockSize = 512)
{
    auto p = std::make_unique<QuiroDelayProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    EXPECT_TRUE (setLayout (*p, set, juce::AudioChannelSet::disabled()));
    for (const auto& [id, value] : settings)
        setParameter (*p, id, value);
    p->prepareToPlay (rate, blockSize);
    return p;
}

// Works on its own copy of base, so the shared constants stay as they are. The extra pairs go to
// the end and are therefore set last, which lets them override an id that base already holds.
Settings with (Settings base, const Settings& more)
{
    base.insert (base.end(), more.begin(), more.end());
    return base;
}

// One-pole smoothing coefficient, 1 - exp(-2 pi f / rate). At 48 kHz a 20 Hz cut gives about
// 0.0026 and a 20 kHz cut about 0.927; where the cut lies far above the rate, as with 20 kHz at
// 500 Hz, it becomes 1 and the low-pass lets everything through.
float onePoleCoefficient (float frequency, double rate)
{
    return 1.0f - std::exp (-juce::MathConstants<float>::twoPi * frequency / static_cast<float> (rate));
}

// The repeats' filter pair (low-pass at the high cut, then high-pass at the
// low cut) applied to a sequence, one sample at a time.
std::vector<float> filterRepeats (const std::vector<float>& taps, float highCut, float lowCut, double rate)
{
    const float h = onePoleCoefficient (highCut, rate);
    const float l = onePoleCoefficient (lowCut, rate);
    // Both states start from silence, as in a freshly prepared processor.
    float lp = 0.0f, hp = 0.0f;
    std::vector<float> out;
    for (float x : taps)
    {
        // The low-pass must be updated first, because the high-pass works on its new value. A
        // single 1.0 at 48 kHz with cuts of 20 kHz and 20 Hz gives lp = 0.927 and hp = 0.0024, so
        // the first output is about 0.925.
        lp += (x - lp) * h;
        hp += (lp - hp) * l;
        out.push_back (lp - hp);
    }
    return out;
}

// The filter pair's gain at a frequency, from its transfer function.
double filterPairGain (double frequency, float highCut, float lowCut, double rate)
{
    // A delay of one sample at this frequency, as a point on the unit circle. At 0 Hz it is 1,
    // both low-pass terms become 1 and the pair's gain is 0.
    const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / rate);
    const double h = onePoleCoefficient (highCut, rate);
    const double l = onePoleCoefficient (lowCut, rate);
    const auto lowPass = h / (1.0 - (1.0 - h) * z1);
    const auto lowPassAtLowCut = l / (1.0 - (1.0 - l) * z1);
    // The high-pass is whatever the second low-pass leaves behind, the same subtraction that
    // filterRepeats does with lp - hp.
    return std::abs (lowPass * (1.0 - lowPassAtLowCut));
}

// Returns the index of the largest absolute value from start onwards. The strict comparison keeps
// the earliest of equal peaks, and an all-silent range returns start itself. start must be a valid
// index, since it is read as the first candidate.
int loudestSample (const juce::AudioBuffer<float>& b, int ch, int start = 0)
{
    int best = start;
    for (int i = start; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (ch, i)) > std::abs (b.getSample (ch, best)))
            best = i;
    return best;
}

// Takes an amplitude ratio, not a power ratio: 0.5 gives about -6 dB, and 0 gives minus infinity.
float toDb (float gain)
{
    return 20.0f * std::log10 (gain);
}

// Copies the range into a new buffer with the same channel count. The range has to lie inside b.
juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& b, int start, int length)
{
    juce::AudioBuffer<float> part (b.getNumChannels(), length);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        part.copyFrom (ch, 0, b, ch, start, length);
    return part;
}

// Clears channel 1 of its own copy, so the buffer needs at least two channels.
juce::AudioBuffer<float> onlyLeft (juce::AudioBuffer<float> b)
{
    b.clear (1, 0, b.getNumSamples());
    return b;
}
} // namespace

//==============================================================================
TEST (QuiroDelayTempo, SyncedTimeFollowsTheHostTempoWithinItsClamps)
{
    // Tempos outside 20 to 400 BPM are expected to stop at the nearer end, while an absent or NaN
    // tempo falls back to 120.
    const struct
    {
        std::optional<std::optional<double>> transport; // none, one without a tempo, or one with it
        float heardBpm;
    } transports[] = {
        {std::nullopt, 120.0f},
        {std::optional<double>{}, 120.0f},
        {120.0, 120.0f},
        {90.0, 90.0f},
        {10.0, 20.0f},
        {999.0, 400.0f},
        {std::numeric_limits<double>::quiet_NaN(), 120.0f},
    };

    for (const auto& t : transports)
    {
        // Lives outside the division loop because the processors made in there are handed a
        // pointer to it. It stays empty for the case without a transport, which then passes a null
        // play head.
        std::optional<TestPlayHead> playHead;
        if (t.transport.has_value())
            playHead.emplace (*t.transport);

        for (int division = 0; division < 10; ++division)
        {
            auto p = makePrepared (48000.0, {{"division", (float) division}});
            p->setPlayHead (playHead ? &*playHead : nullptr);
            process (*p, silence (2, 64), 64);

            // Milliseconds per beat times the division's length in beats. A quarter at 120 BPM is
            // 60 / 120 * 1 * 1000 = 500 ms.
            const float expectedMs = 60.0f / t.heardBpm * QuiroDelayProcessor::getDivisionBeats (division) * 1000.0f;
            EXPECT_EQ (p->hostBpm.load(), t.heardBpm);
            // The tolerance is relative because the times run from short divisions up to 12
            // seconds.
            EXPECT_NEAR (p->delayTimeMs.load(), expectedMs, expectedMs * 1.0e-6f) << "division " << division << ", heard at " << t.heardBpm;
        }
    }

    auto p = makePrepared (48000.0, {});
    process (*p, silence (2, 64), 64);
    EXPECT_EQ (p->delayTimeMs.load(), 500.0f); // "1/4" without a host
}

TEST (QuiroDelayTempo, WholeNoteAtTheSlowestTempoShowsTwelveSecondsButIsHeardAtTheLineLimit)
{
    // At 8 kHz the 20 kHz low-pass coefficient is practically 1, so an echo peaks on its very
    // first sample and loudestSample finds the delay exactly.
    constexpr double rate = 8000.0;
    TestPlayHead slowest (20.0);
    auto p = makePrepared (rate, with (wetSingleEcho, {{"division", 9.0f}}));
    p->setPlayHead (&slowest);

    // Twelve seconds would be 60 / 20 * 4 = 12 s, or 96000 samples. The echo is expected at this
    // limit instead, while the published time keeps the full value.
    const int limit = QuiroDelayProcessor::delayLineLength (rate) - 2;
    const int at = 1000; // after the glide from the 120 BPM estimate
    // The 100 extra samples leave room behind the echo, so a delay that came out slightly too long
    // would show up as a wrong index and not as a missing peak.
    const auto out = process (*p, impulse (2, limit + at + 100, at), 500);

    EXPECT_EQ (p->delayTimeMs.load(), 12000.0f);
    EXPECT_EQ (loudestSample (out, 0, at + 1), at + limit);
    EXPECT_EQ (loudestSample (out, 1, at + 1), at + limit);
}

TEST (QuiroDelayTime, FreeTimeDelaysByItsExactFractionalSampleCount)
{
    // The four delays come to 44.1, 1200, 1631.7 and 0.5 samples, which covers fractional and
    // whole counts and the lower limit of one sample.
    const struct
    {
        double rate;
        float milliseconds;
    } cases[] = {{44100.0, 1.0f}, {48000.0, 25.0f}, {44100.0, 37.0f}, {500.0, 1.0f} /* half a sample, raised to one */};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.milliseconds) + " ms at " + juce::String (c.rate));
        auto p = makePrepared (c.rate, with (wetSingleEcho, {{"syncmode", 0.0f}, {"freetime", c.milliseconds}}));
        const auto out = process (*p, impulse (2, 3000, 0), 256);

        // Set before prepareToPlay, the time holds from the first sample.
        const float delay = std::max (1.0f, static_cast<float> (c.rate * c.milliseconds * 0.001));
        // For 44.1 samples this gives 44 and 0.1, so the impulse should appear as 0.9 at sample 44
        // and 0.1 at sample 45 before filtering.
        const int whole = static_cast<int> (delay);
        const double fraction = static_cast<double> (delay) - whole;

        // The impulse is read back between the two samples around the delay.
        std::vector<float> taps (static_cast<std::size_t> (whole + 40), 0.0f);
        taps[(std::size_t) whole] = static_cast<float> (1.0 - fraction);
        taps[(std::size_t) whole + 1] = static_cast<float> (fraction);
        const auto expected = filterRepeats (taps, 20000.0f, 20.0f, c.rate);

        // Starts at sample 0, so the silence ahead of the echo is checked as well as the echo and
        // the first part of its filter tail.
        for (int i = 0; i < (int) expected.size(); ++i)
            ASSERT_NEAR (out.getSample (0, i), expected[(std::size_t) i], 1.0e-5f) << "sample " << i;
    }
}

TEST (QuiroDelayFeedback, EachRepeatIsTheLastTimesFeedbackThroughTheFilters)
{
    constexpr double rate = 48000.0;
    // The spacing of the repeats; it has to match the freetime set below at this rate.
    constexpr int delaySamples = 4800; // 100 ms
    const struct
    {
        double tone;
        float lowCut, highCut, feedback;
    } cases[] = {
        {1000.0, 20.0f, 20000.0f, 0.5f},
        {1000.0, 20.0f, 20000.0f, 0.95f},
        {6000.0, 100.0f, 2000.0f, 0.8f}, // darker with every trip
        {150.0, 600.0f, 12000.0f, 0.8f}, // thinner with every trip
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tone) + " Hz, feedback " + juce::String (c.feedback));
        auto p = makePrepared (rate, {{"mix", 1.0f}, {"syncmode", 0.0f}, {"freetime", 100.0f}, {"feedback", c.feedback}, {"lowcut", c.lowCut}, {"highcut", c.highCut}});

        // A 60 ms tone, so that the repeats do not overlap.
        auto in = sine (2, delaySamples * 5, 0.5f, c.tone, rate);
        // Leaves 2880 samples of tone in each 4800-sample period, so 40 ms of gap separate one
        // repeat from the next.
        in.clear (2880, in.getNumSamples() - 2880);
        const auto out = process (*p, in, 512);

        // The window skips the tone's first 20 ms, where the filters are still settling, and ends
        // before the tone does. Its 1440 samples hold a whole number of half cycles at 1000, 6000
        // and 150 Hz, so the RMS does not depend on phase.
        const float inputRms = rms (in, 0, 960, 1440);
        // What one more pass through the line costs: the feedback amount and one pass through both
        // filters.
        const double trip = c.feedback * filterPairGain (c.tone, c.highCut, c.lowCut, rate);
        for (int repeat = 1; repeat <= 4; ++repeat)
        {
            // The first repeat has been filtered once and has not met the feedback yet, so n
            // repeats mean n filter passes but n - 1 feedback factors. With feedback 0.5 the third
            // repeat is the input times 0.25 times the filter gain cubed.
            const double expected = inputRms * std::pow (trip, repeat - 1) * filterPairGain (c.tone, c.highCut, c.lowCut, rate);
            // Compares a ratio, so a faint fourth repeat is held to the same 2 % as the first.
            EXPECT_NEAR (rms (out, 0, repeat * delaySamples + 960, 1440) / expected, 1.0, 0.02) << "repeat " << repeat;
        }
    }
}

TEST (QuiroDelayPingPong, AnImpulseOnTheLeftBouncesBetweenTheChannelsAndMonoIgnoresTheSwitch)
{
    constexpr double rate = 48000.0;
    // 10 ms at 48 kHz, matching the freetime below, so the echoes land on whole samples and no
    // interpolation spreads them.
    constexpr int d = 480;
    auto p = makePrepared (rate, with (wetSingleEcho, {{"pingpong", 1.0f}, {"feedback", 0.5f}, {"syncmode", 0.0f}, {"freetime", 10.0f}}));
    const auto out = process (*p, onlyLeft (impulse (2, 5 * d, 0)), 128);

    // The first sample of an echo that passed the filters once (g) or twice.
    const float g = filterRepeats ({1.0f}, 20000.0f, 20.0f, rate)[0];
    // The left-only impulse enters the line at half its level. The hop from left to right adds
    // neither feedback nor filtering, so both channels expect the same 0.5 * g, about 0.462, one
    // delay apart.
    EXPECT_NEAR (out.getSample (0, d), 0.5f * g, 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 2 * d), 0.5f * g, 1.0e-6f);
    // Later trips also carry the low cut's slow tail of the earlier ones.
    EXPECT_NEAR (out.getSample (0, 3 * d), 0.25f * g * g, 1.0e-3f);
    // A full round trip costs one feedback factor and one more filter pass: 0.5 * 0.5 * g * g,
    // about 0.214.
    EXPECT_NEAR (out.getSample (1, 4 * d), 0.25f * g * g, 1.0e-3f);

    // Exact zeros: the mix is fully wet, so neither the dry impulse nor an early echo may appear,
    // and the right channel has to wait two delays.
    EXPECT_EQ (out.getMagnitude (0, 0, d), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 2 * d), 0.0f);

    const auto music = sine (1, 20000, 0.4f, 330.0, rate);
    // 7.3 ms is 350.4 samples, so the mono comparison also goes through the fractional read, the
    // feedback and the saturation.
    const Settings mono{{"syncmode", 0.0f}, {"freetime", 7.3f}, {"feedback", 0.7f}, {"character", 0.4f}};
    auto plain = makePrepared (rate, mono, 1);
    auto bouncing = makePrepared (rate, with (mono, {{"pingpong", 1.0f}}), 1);
    const auto a = process (*plain, music, 256);
    const auto b = process (*bouncing, music, 256);
    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

//==============================================================================
TEST (QuiroDelayDucking, EchoesDuckUnderTheDetectorLevel)
{
    constexpr double rate = 44100.0;
    constexpr int length = 44100;
    const auto dbfs = [] (float db)
    { return std::pow (10.0f, db / 20.0f); };

    // A level of -100 dB stands for silence. With the side-chain bus enabled the detector must
    // listen to that bus alone: a loud main input with a silent side-chain leaves the echoes at
    // full level.
    const struct
    {
        const char* what;
        bool sidechainBus;
        float mainDb, sidechainDb, duck, expectedDb;
    } cases[] = {
        {"own input loud", false, -6.0f, -100.0f, 1.0f, -30.0f},
        {"own input quiet", false, -40.0f, -100.0f, 1.0f, 0.0f},
        {"own input halfway", false, -21.0f, -100.0f, 1.0f, -15.0f},
        {"half depth", false, -6.0f, -100.0f, 0.5f, -15.0f},
        {"side-chain silent", true, -6.0f, -100.0f, 1.0f, 0.0f},
        {"side-chain loud", true, -40.0f, -6.0f, 1.0f, -30.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One unfed-back echo, so the measured level is the duck gain applied to a steady tone.
        const Settings settings{{"mix", 1.0f}, {"syncmode", 0.0f}, {"freetime", 50.0f}, {"feedback", 0.0f}, {"duck", c.duck}};
        const auto main = sine (2, length, dbfs (c.mainDb), 1000.0, rate);
        const auto side = sine (2, length, c.sidechainDb > -100.0f ? dbfs (c.sidechainDb) : 0.0f, 700.0, rate);

        float levels[2]{};
        // The bool doubles as the index: levels[0] is the run without ducking, levels[1] the run
        // with it.
        for (bool ducking : {false, true})
        {
            auto p = std::make_unique<QuiroDelayProcessor>();
            ASSERT_TRUE (setLayout (*p, juce::AudioChannelSet::stereo(), c.sidechainBus ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled()));
            for (const auto& [id, value] : with (settings, {{"sidechain", ducking ? 1.0f : 0.0f}}))
                setParameter (*p, id, value);
            p->prepareToPlay (rate, 512);
            // Measures only the second half second, long after the 50 ms echo has started and the
            // detector has settled.
            levels[ducking] = rms (process (*p, main, 512, &side), 0, length / 2, length / 2);
        }

        // Dividing by the undocked run cancels the tone's level and the filter gain, leaving the
        // ducking alone.
        EXPECT_NEAR (toDb (levels[1] / levels[0]), c.expectedDb, 0.3f);
    }
}

TEST (QuiroDelayDucking, TurningTheSwitchOffRestoresTheEchoesWithinTenMilliseconds)
{
    constexpr double rate = 44100.0;
    constexpr int block = 64;
    // A whole number of blocks, so the switch changes exactly on a block boundary.
    constexpr int switchAt = 400 * block;
    const auto main = sine (2, switchAt * 2, 0.1f, 440.0, rate);
    const auto loudSide = sine (2, switchAt * 2, 0.9f, 700.0, rate);

    // Both runs use the same input and have the switch off in the second half. They differ only in
    // whether the first half was ducked, so any later difference is a remainder of the ducking.
    auto runWith = [&] (bool duckFirstHalf)
    {
        auto p = std::make_unique<QuiroDelayProcessor>();
        EXPECT_TRUE (setLayout (*p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        setParameter (*p, "sidechain", duckFirstHalf ? 1.0f : 0.0f);
        setParameter (*p, "mix", 1.0f);
        p->prepareToPlay (rate, block);

        juce::AudioBuffer<float> out (2, main.getNumSamples());
        const auto first = process (*p, slice (main, 0, switchAt), block, &loudSide);
        setParameter (*p, "sidechain", 0.0f);
        // Cut from the same buffer, so the side-chain tone stays loud and continues without a
        // phase jump. The recovery must come from the switch and not from a quieter detector
        // signal.
        const auto side = slice (loudSide, switchAt, switchAt);
        const auto second = process (*p, slice (main, switchAt, switchAt), block, &side);
        for (int ch = 0; ch < 2; ++ch)
        {
            out.copyFrom (ch, 0, first, ch, 0, switchAt);
            out.copyFrom (ch, switchAt, second, ch, 0, switchAt);
        }
        return out;
    };

    const auto ducked = runWith (true);
    const auto never = runWith (false);
    const int recovered = switchAt + static_cast<int> (rate * 0.01);

    // Over the last 100 ms before the switch the ducked echoes must be more than 20 dB down;
    // otherwise the recovery below would prove nothing.
    EXPECT_LT (rms (ducked, 0, switchAt - 4410, 4410), 0.1f * rms (never, 0, switchAt - 4410, 4410));
    // Ten samples before the deadline the runs still differ, so the gain glides back instead of
    // jumping.
    EXPECT_NE (ducked.getSample (0, recovered - 10), never.getSample (0, recovered - 10));
    // Bit equality from sample 26041 on: the gain must land on exactly unity, and nothing ducked
    // may linger in the output.
    for (int i = recovered; i < ducked.getNumSamples(); ++i)
        ASSERT_EQ (ducked.getSample (0, i), never.getSample (0, i)) << i;
}

//==============================================================================
TEST (QuiroDelayMix, MixZeroPassesTheGainedInputWhileTheLinesKeepRunning)
{
    constexpr double rate = 48000.0;
    constexpr int delaySamples = 14400; // 300 ms
    auto p = makePrepared (rate, {{"mix", 0.0f}, {"output", -6.0f}, {"syncmode", 0.0f}, {"freetime", 300.0f}, {"feedback", 0.0f}});

    // 100 ms long, shorter than the 300 ms delay, so its echo has not begun when the mix is
    // changed.
    auto burst = sine (2, 4800, 0.5f, 500.0, rate);
    const auto before = process (*p, burst, 480);
    const float gain = std::pow (10.0f, -6.0f * 0.05f);
    for (int i = 960; i < burst.getNumSamples(); ++i) // after the 20 ms output ramp
        ASSERT_NEAR (before.getSample (0, i), burst.getSample (0, i) * gain, 1.0e-6f) << i;

    // The burst went into the line while the mix was zero. If the line stopped at mix zero, there
    // would be nothing to hear from here on.
    setParameter (*p, "mix", 1.0f);
    const auto after = process (*p, silence (2, delaySamples), 480);
    // 4800 samples have already passed, so the echo starts at 14400 - 4800 = 9600 in this buffer,
    // and the window skips its first 960. The floor is the amplitude times the gain, times about
    // 0.7 for a sine's RMS, with 10 % allowed for filter loss.
    EXPECT_GT (rms (after, 0, delaySamples - 4800 + 960, 2880), 0.5f * gain * 0.7f * 0.9f);
}

TEST (QuiroDelayMix, OutputGainGlidesFromUnityAfterPrepare)
{
    constexpr double rate = 44100.0;
    auto p = makePrepared (rate, {{"mix", 0.0f}, {"output", -12.0f}});
    // A constant input turns the output into a direct picture of the gain curve.
    juce::AudioBuffer<float> dc (2, 2000);
    dc.clear();
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 0.5f, 2000);
    const auto out = process (*p, dc, 2000);

    const int ramp = 882; // 20 ms
    // -12 dB is a gain of about 0.251, so the 0.5 input should settle near 0.126.
    const float target = 0.5f * std::pow (10.0f, -12.0f * 0.05f);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.5f);
    // Halfway through a linear ramp the output is the mean of both ends, about 0.313. A ramp that
    // is linear in dB would miss this.
    EXPECT_NEAR (out.getSample (0, ramp / 2), 0.5f * (0.5f + target), 1.0e-3f);
    EXPECT_NEAR (out.getSample (0, ramp), target, 1.0e-5f);
    EXPECT_NEAR (out.getSample (0, 1999), target, 1.0e-6f);
}

//==============================================================================
TEST (QuiroDelaySaturation, AnalogRaisesTheAmountToAHalfAndNoneLeavesTheRepeatsLinear)
{
    constexpr double rate = 48000.0;
    const Settings echo{{"mix", 1.0f}, {"syncmode", 0.0f}, {"freetime", 20.0f}, {"feedback", 0.6f}};
    const auto music = sine (2, 24000, 0.8f, 220.0, rate);

    // Analog mode with a character of 0.2 must match a plain character of 0.5 bit for bit, so the
    // switch acts as a floor on the amount and adds nothing of its own.
    auto analog = makePrepared (rate, with (echo, {{"analog", 1.0f}, {"character", 0.2f}}));
    auto half = makePrepared (rate, with (echo, {{"character", 0.5f}}));
    const auto a = process (*analog, music, 512);
    const auto b = process (*half, music, 512);
    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;

    // Without saturation twice the input gives exactly twice the repeats.
    auto quieter = music;
    quieter.applyGain (0.5f);
    for (const bool saturating : {false, true})
    {
        const float character = saturating ? 0.5f : 0.0f;
        auto loud = makePrepared (rate, with (echo, {{"character", character}}));
        auto soft = makePrepared (rate, with (echo, {{"character", character}}));
        const auto x = process (*loud, music, 512);
        const auto y = process (*soft, quieter, 512);
        float worst = 0.0f;
        // The largest departure from exact doubling. Delay, filters and feedback are all linear,
        // so only the saturation can make it grow.
        for (int i = 0; i < x.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (x.getSample (0, i) - 2.0f * y.getSample (0, i)));
        if (saturating)
        {
            // Guards the linear case: it shows that the same measurement does react when
            // saturation is on.
            EXPECT_GT (worst, 1.0e-2f);
        }
        else
        {
            EXPECT_LT (worst, 1.0e-5f);
        }
    }
}

TEST (QuiroDelaySaturation, CompensationRestoresTheRepeatsLevelWithinItsLimit)
{
    constexpr double rate = 48000.0;
    // Four seconds, of which the first two are left for the level compensation to settle.
    constexpr int length = 48000 * 4;
    const Settings echo{{"mix", 1.0f}, {"syncmode", 0.0f}, {"freetime", 5.0f}, {"feedback", 0.0f}};

    for (float amplitude : {0.3f, 1.0f}) // compensated in full, then at its +2.5 dB limit
    {
        for (float character : {0.6f, 1.0f})
        {
            SCOPED_TRACE (juce::String (amplitude) + " at character " + juce::String (character));
            const auto tone = sine (2, length, amplitude, 300.0, rate);
            auto clean = makePrepared (rate, echo);
            auto saturated = makePrepared (rate, with (echo, {{"character", character}}));
            // With no feedback each echo is saturated once at most, so this clean run supplies the
            // exact input of the saturator in the other run.
            const auto w = process (*clean, tone, 512);
            const auto out = process (*saturated, tone, 512);

            // The saturated repeats before compensation, from the clean ones.
            const float drive = 1.0f + 1.25f * character;
            double pre = 0.0, post = 0.0;
            for (int i = length / 2; i < length; ++i)
            {
                const double x = w.getSample (0, i);
                // Blends the clean sample with a tanh curve whose slope at zero is 1, so quiet
                // sounds pass unchanged. At character 1 the drive is 2.25 and a sample of 1.0
                // comes out at about 0.435.
                const double y = x + character * (std::tanh (drive * x) / drive - x);
                pre += x * x;
                post += y * y;
            }
            const double boost = std::pow (10.0, character * 0.05 / 20.0);
            const double limit = std::pow (10.0, 2.5 / 20.0);
            // The make-up gain is the level lost to saturation plus a boost of 0.05 dB at full
            // character, cut off at 2.5 dB, a factor of about 1.33.
            const double expected = std::sqrt (post / (length / 2)) * std::min (limit, std::sqrt (pre / post) * boost);

            EXPECT_NEAR (toDb (rms (out, 0, length / 2, length / 2) / (float) expected), 0.0f, 0.05f);
            EXPECT_GT (std::sqrt (pre / post), 1.01); // it did saturate
        }
    }
}

//==============================================================================
TEST (QuiroDelayBrokenInput, ABrokenSampleIsHeardAndEchoedAsSilence)
{
    constexpr double rate = 48000.0;
    // Sample 3001 falls inside a 256-sample block, so good samples precede and follow the broken
    // one in the same block.
    constexpr int length = 12000, at = 3001;
    const Settings busy{{"mix", 0.6f}, {"syncmode", 0.0f}, {"freetime", 13.0f}, {"feedback", 0.9f}, {"character", 0.7f}, {"sidechain", 1.0f}, {"pingpong", 1.0f}};
    // 1.0e30 is finite, so a check for NaN and infinity alone would let it through.
    const float broken[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1.0e30f};
    const auto music = sine (2, length, 0.7f, 523.0, rate);

    for (bool onSidechain : {false, true})
    {
        for (float bad : broken)
        {
            SCOPED_TRACE (juce::String (bad) + (onSidechain ? " on the side-chain" : " on the input"));
            // Runs twice, once with the broken value and once with 0.0 in its place. Equal output
            // means the broken sample went into the lines, filters and detector as plain silence.
            auto runWith = [&] (float value)
            {
                auto p = std::make_unique<QuiroDelayProcessor>();
                EXPECT_TRUE (setLayout (*p, juce::AudioChannelSet::stereo(), onSidechain ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled()));
                for (const auto& [id, v] : busy)
                    setParameter (*p, id, v);
                p->prepareToPlay (rate, 256);
                auto main = music;
                auto side = music;
                (onSidechain ? side : main).setSample (0, at, value);
                return process (*p, main, 256, &side);
            };

            const auto hurt = runWith (bad);
            const auto clean = runWith (0.0f);
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < length; ++i)
                {
                    // On the main input the broken sample itself is left out, because there the
                    // clean run still carries the echoes while the broken run must output exactly
                    // 0.
                    if (onSidechain || ch != 0 || i != at)
                    {
                        ASSERT_EQ (hurt.getSample (ch, i), clean.getSample (ch, i)) << "channel " << ch << " sample " << i;
                    }
                }
            }

            if (! onSidechain)
            {
                EXPECT_EQ (hurt.getSample (0, at), 0.0f);
            }
        }
    }
}

TEST (QuiroDelayLifecycle, ABlockBeforePrepareLeavesBufferAndStateAlone)
{
    QuiroDelayProcessor p;
    TestPlayHead fast (200.0);
    p.setPlayHead (&fast);

    auto music = sine (2, 512, 0.5f, 440.0, 48000.0);
    auto buffer = music;
    juce::MidiBuffer midi;
    // Called directly, with no prepareToPlay before it. The block must come back untouched, and
    // the 200 BPM tempo must not reach the published values yet.
    p.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), music.getSample (ch, i));
    EXPECT_EQ (p.hostBpm.load(), 120.0f);
    EXPECT_EQ (p.delayTimeMs.load(), 500.0f);

    p.prepareToPlay (48000.0, 512);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.hostBpm.load(), 200.0f);
    // The same play head counts now: a quarter at 200 BPM is 60 / 200 * 1000 = 300 ms.
    EXPECT_FLOAT_EQ (p.delayTimeMs.load(), 300.0f);
}

TEST (QuiroDelayBlocks, OutputDoesNotDependOnHowTheHostSplitsTheBlocks)
{
    constexpr double rate = 8000.0;
    const auto music = sine (2, 6000, 0.9f, 611.0, rate);

    // Delays of 8 to 2400 samples, shorter and longer than the blocks, under
    // every per-sample stage but the ducking, whose detector reads a whole block.
    for (float milliseconds : {1.0f, 3.0f, 5.0f, 300.0f})
    {
        SCOPED_TRACE (juce::String (milliseconds) + " ms");
        const Settings busy{{"syncmode", 0.0f}, {"freetime", milliseconds}, {"feedback", 0.9f}, {"character", 0.8f}, {"pingpong", 1.0f}, {"mix", 0.7f}};
        auto reference = makePrepared (rate, busy);
        // One sample per block is the reference, since every echo is then complete before it is
        // read back.
        const auto expected = process (*reference, music, 1);

        // A 512-sample block is longer than the 8, 24 and 40 sample delays, so it has to read
        // echoes that it writes itself; blocks of 3 are shorter than every delay. Bit equality
        // forbids any smoothing or state update done once per block.
        for (int blockSize : {512, 37, 16, 3})
        {
            auto p = makePrepared (rate, busy);
            const auto out = process (*p, music, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < music.getNumSamples(); ++i)
                    ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "block " << blockSize << ", channel " << ch << ", sample " << i;
        }
    }
}
