/*
 * Drives a QuiroEQProcessor with synthetic signals and checks samples, filter coefficients, filter
 * states, meters and the analyzer feed against values worked out here. The usual path is to
 * prepare an instance, set parameters, let glides and ramps die out by settling where the steady
 * state matters, then process a buffer in place and compare. Two indexing habits recur:
 * getBandFilter takes channel then band, while makeBandCoefficientsFor takes band then channel,
 * and parameter names such as "b3rgain" count bands from 1 where the calls count from 0. Filter
 * coefficients move one step per block, so runs that are compared exactly must cut the signal into
 * the same blocks.
 */
#include "AllocationCounter.h"
#include "MusicSignal.h"
#include "QuiroEQTestSupport.h"

using namespace eqtest;

namespace
{
// Fraction of the remaining distance that a coefficient covers in a block of n samples, with a
// time constant of 4 ms. At 48 kHz that is 192 samples, so n = 256 gives 1 - exp(-1.333), about
// 0.736, and n = 0 gives 0. The remainders of successive blocks multiply to exp(-total / 192), so
// the distance left after a given time does not depend on how it was split.
double glideAlpha (int n, double rate)
{
    return 1.0 - std::exp (-n / (rate * 0.004));
}

// The length comes from a, so b needs at least as many samples, and both need the channel.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    float worst = 0.0f;
    for (int i = 0; i < a.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return worst;
}

// Works on a copy, so the caller's input stays available for comparison. The processor keeps its
// state between calls, which makes this one continuous run.
juce::AudioBuffer<float> runInBlocks (QuiroEQProcessor& p, const juce::AudioBuffer<float>& input, int blockSize)
{
    auto output = input;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // The view refers to output's own memory, so processing it in place fills output. The last
        // view is cut to what is left: 44100 samples in blocks of 512 end with one of 68.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, std::min (blockSize, output.getNumSamples() - start));
        process (p, view);
    }
    return output;
}

// The coefficients the filter is running with now, which lag behind the target set while a glide
// is under way.
BiquadCoefficients currentOf (const BandFilter& f)
{
    return {f.b0, f.b1, f.b2, f.a1, f.a2};
}
// The coefficients the filter is gliding toward, designed from the latest settings the processor
// has picked up.
BiquadCoefficients targetOf (const BandFilter& f)
{
    return {f.targetB0, f.targetB1, f.targetB2, f.targetA1, f.targetA2};
}

// A tolerance of 0.0 demands equal values, which the tests use to show that a coefficient was left
// alone or was designed by the very same computation.
void expectCoefficientsNear (const BiquadCoefficients& a, const BiquadCoefficients& b, double tolerance)
{
    EXPECT_NEAR (a.b0, b.b0, tolerance);
    EXPECT_NEAR (a.b1, b.b1, tolerance);
    EXPECT_NEAR (a.b2, b.b2, tolerance);
    EXPECT_NEAR (a.a1, b.a1, tolerance);
    EXPECT_NEAR (a.a2, b.a2, tolerance);
}

BiquadCoefficients glided (const BiquadCoefficients& from, const BiquadCoefficients& to, double alpha)
{
    return {from.b0 + alpha * (to.b0 - from.b0), from.b1 + alpha * (to.b1 - from.b1), from.b2 + alpha * (to.b2 - from.b2), from.a1 + alpha * (to.a1 - from.a1), from.a2 + alpha * (to.a2 - from.a2)};
}

double dbToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}
} // namespace

//==============================================================================
class QuiroEQTransparency : public ::testing::TestWithParam<double>
{
};

// The default bands are flat bells; any move of their feedback coefficients
// alone would colour the sound, most at low frequencies and high rates.
TEST_P (QuiroEQTransparency, DefaultInstancePassesAudioUnchanged)
{
    // One second of signal at the rate under test, run without settling first, so the very first
    // blocks after preparation must be transparent too.
    const double rate = GetParam();
    auto p = makePrepared (rate, 512);
    const auto input = makeMusicSignal (rate, static_cast<int> (rate));
    const auto output = runInBlocks (*p, input, 512);

    for (int c = 0; c < 2; ++c)
        EXPECT_LE (maxDifference (input, output, c), 1.0e-6f) << "channel " << c;
}

// Test names may hold letters, digits and underscores, so the rate is cut to an integer first;
// to_string on the double would put a decimal point in the name.
static std::string rateName (const ::testing::TestParamInfo<double>& rate)
{
    return std::to_string (static_cast<int> (rate.param)) + "Hz";
}

INSTANTIATE_TEST_SUITE_P (Rates, QuiroEQTransparency, ::testing::Values (44100.0, 48000.0, 96000.0, 176400.0, 192000.0), rateName);

TEST (QuiroEQProcessing, MeasuredResponseMatchesTheGraphMagnitude)
{
    struct Case
    {
        int preset;
        double rate;
    };
    const Case cases[] = {{7, 192000.0}, {7, 44100.0}, {10, 176400.0}, {12, 96000.0}, {4, 48000.0}};
    const std::vector<double> frequencies{20.0, 28.0, 45.0, 70.0, 100.0, 150.0, 260.0, 1000.0, 2500.0, 5200.0, 8500.0, 16000.0};

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("preset " + std::to_string (c.preset) + " at " + std::to_string (c.rate));
        auto p = makePrepared (c.rate, 512);
        p->applyFactoryPreset (c.preset);
        // 0.3 s is 75 time constants of the coefficient glide, so the measurement sees the final
        // filters and not a moving one.
        settle (*p, 0.3);

        const auto measured = measureResponse (*p, frequencies, c.rate, 0.6);
        const auto& preset = QuiroEQProcessor::getFactoryPresets()[static_cast<size_t> (c.preset)];
        for (size_t k = 0; k < frequencies.size(); ++k)
        {
            // The bands run in series, so their magnitudes multiply. A band the preset switches
            // off counts as a factor of 1 and has to be skipped here, since this loop decides by
            // the preset's enabled flag whether to ask for a magnitude at all.
            double expected = 1.0;
            for (int band = 0; band < 6; ++band)
                if (preset.bands[static_cast<size_t> (band)].enabled)
                    expected *= p->getBandMagnitude (band, 0, frequencies[k]);
            // Comparing in decibels makes the tolerance relative: 0.02 dB is about 0.23 percent of
            // the gain, equally strict in a deep cut and in a boost.
            EXPECT_NEAR (20.0 * std::log10 (measured[k]), 20.0 * std::log10 (expected), 0.02) << frequencies[k] << " Hz";
        }
    }
}

// The resonant shelves at settings that used to ring almost without bound:
// what is heard is what the graph draws, within 12 dB of the plain shelf.
TEST (QuiroEQProcessing, ResonantShelvesNearTheirOldBreakdownSoundAsTheGraphShows)
{
    struct Case
    {
        int type;
        float frequency, gain, q;
        double rate;
    };
    const Case cases[] = {{resonantLowShelfBand, 1000.0f, 18.0f, 2.69f, 48000.0}, {resonantLowShelfBand, 1000.0f, 18.0f, 2.70f, 48000.0}, {resonantHighShelfBand, 1000.0f, 12.0f, 5.02f, 48000.0}, {resonantLowShelfBand, 300.0f, -18.0f, 2.70f, 44100.0}};

    std::vector<double> frequencies;
    // Steps by a constant ratio, so the 79 points from 60 Hz to just under 12 kHz are spread
    // evenly over the octaves and a narrow resonance is not stepped over at the low end.
    for (double f = 60.0; f < 12000.0; f *= 1.07)
        frequencies.push_back (f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + std::to_string (c.type) + " Q " + std::to_string (c.q));
        auto p = makePrepared (c.rate, 512);
        setBand (*p, 0, "type", static_cast<float> (c.type));
        setBand (*p, 0, "freq", c.frequency);
        setBand (*p, 0, "gain", c.gain);
        setBand (*p, 0, "q", c.q);
        settle (*p, 0.3);

        // The shelf without resonance at the same frequency, gain and Q, used as the baseline for
        // the 12 dB limit. It is computed directly and never runs in the processor.
        const auto plain = makeBandCoefficients (c.type == resonantLowShelfBand ? lowShelfBand : highShelfBand, c.frequency, c.gain, c.q, c.rate);
        const auto measured = measureResponse (*p, frequencies, c.rate, 0.6);
        for (size_t k = 0; k < frequencies.size(); ++k)
        {
            const double drawnDb = 20.0 * std::log10 (p->getBandMagnitude (0, 0, frequencies[k]));
            EXPECT_NEAR (20.0 * std::log10 (measured[k]), drawnDb, 0.02) << frequencies[k] << " Hz";
            // The limit is on the excess over the plain shelf, not on the absolute level, so an 18
            // dB shelf may be drawn up to 30 dB high where the plain one reaches 18. The tiny
            // extra term absorbs rounding when a design sits right on the limit.
            EXPECT_LE (drawnDb - 20.0 * std::log10 (getBiquadMagnitude (plain, frequencies[k], c.rate)), 12.0 + 1.0e-6) << frequencies[k] << " Hz";
        }
    }
}

TEST (QuiroEQProcessing, StabilityGuardKeepsExtremeValidDesignsExact)
{
    // 16 Hz bells with a high Q at high rates sit closest to the unit circle.
    struct Case
    {
        int type;
        float frequency, gain, q;
        double rate;
    };
    const Case cases[] = {{bellBand, 16.0f, 18.0f, 18.0f, 192000.0}, {highPassBand, 16.0f, 0.0f, 0.7f, 192000.0}, {lowPassBand, 16.0f, 0.0f, 1.0f, 176400.0}, {resonantLowShelfBand, 16.0f, 18.0f, 2.7f, 192000.0}};

    for (const auto& c : cases)
    {
        auto p = makePrepared (c.rate, 512);
        setBand (*p, 0, "type", static_cast<float> (c.type));
        setBand (*p, 0, "freq", c.frequency);
        setBand (*p, 0, "gain", c.gain);
        setBand (*p, 0, "q", c.q);
        // 0.5 s is 125 time constants, which leaves a glide remainder of about exp(-125). A
        // difference above the tolerance below would therefore come from altered coefficients and
        // not from an unfinished glide.
        settle (*p, 0.5);
        const auto& f = p->getBandFilter (0, 0);
        // 16 Hz at 192 kHz is an angle of about 0.0005 radians, so a1 is close to -2 and a2 close
        // to 1 and the response hangs on tiny differences between them. That is why the tolerance
        // is near rounding level: a slight pull toward stability would already change the sound.
        expectCoefficientsNear (currentOf (f), p->makeBandCoefficientsFor (0, 0), 1.0e-13);
    }
}

TEST (QuiroEQProcessing, CoefficientsGlideOneStepPerBlockTowardANewSetting)
{
    const double rate = 48000.0;
    auto p = makePrepared (rate, 512);
    settle (*p, 0.1);
    // Read from the right channel but also used for the left one further down, which works because
    // both still hold the default settings here.
    const auto before = currentOf (p->getBandFilter (1, 2));

    setValue (*p, "b3rgain", 12.0f);
    setValue (*p, "b3rq", 3.0f);
    // Designed from the parameters as they now stand, before any audio has run, so it does not
    // depend on the processor having noticed the change.
    const auto target = p->makeBandCoefficientsFor (2, 1);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    process (*p, block);

    const auto& f = p->getBandFilter (1, 2);
    expectCoefficientsNear (targetOf (f), target, 0.0);
    // The target is taken over at once but the running set moves a single step for the whole
    // block: 256 samples at 48 kHz cover about 73.6 percent of the way.
    expectCoefficientsNear (currentOf (f), glided (before, target, glideAlpha (256, rate)), 1.0e-15);
    EXPECT_EQ (f.cachedGain, 12.0f);

    // The left channel's band did not change.
    EXPECT_EQ (p->getBandFilter (0, 2).cachedGain, 0.0f);
    expectCoefficientsNear (currentOf (p->getBandFilter (0, 2)), before, 1.0e-11);

    // 0.2 s is 50 time constants, enough for the remainder to vanish below the tolerance.
    settle (*p, 0.2, 256);
    expectCoefficientsNear (currentOf (p->getBandFilter (1, 2)), target, 1.0e-12);
}

TEST (QuiroEQProcessing, BandCountLeavesUpperBandsUntouchedUntilRaised)
{
    const double rate = 48000.0;
    auto p = makePrepared (rate, 512);
    settle (*p, 0.1);
    setValue (*p, "bandcount", 0.0f); // "2"

    // Taken after the count was lowered and before band 4 is edited, so it holds what the band
    // must still have when it comes back into use.
    const auto frozen = currentOf (p->getBandFilter (0, 3));
    setBand (*p, 3, "gain", 15.0f);
    setBand (*p, 3, "type", static_cast<float> (highShelfBand));

    const auto input = makeMusicSignal (rate, 4800);
    const auto output = runInBlocks (*p, input, 480);
    EXPECT_LE (maxDifference (input, output, 0), 1.0e-6f); // bands 1 and 2 are flat; band 4 does not run

    const auto& band4 = p->getBandFilter (0, 3);
    // Neither the running coefficients nor the cached gain may react while the band is above the
    // count, although its gain and type parameters have changed. The edit is picked up later, when
    // the count is raised.
    expectCoefficientsNear (currentOf (band4), frozen, 0.0);
    EXPECT_EQ (band4.cachedGain, 0.0f);

    setValue (*p, "bandcount", 2.0f); // "6"
    juce::AudioBuffer<float> block (2, 480);
    block.clear();
    process (*p, block);
    const auto target = p->makeBandCoefficientsFor (3, 0);
    // The first block after raising the count starts from the frozen set and does not jump to the
    // new design: 480 samples are 2.5 time constants, so about 91.8 percent of the way is covered.
    expectCoefficientsNear (currentOf (p->getBandFilter (0, 3)), glided (frozen, target, glideAlpha (480, rate)), 1.0e-15);
}

TEST (QuiroEQProcessing, BandThatIsOffPassesSignalButFollowsItsParameters)
{
    const double rate = 48000.0;
    auto p = makePrepared (rate, 512);
    setBand (*p, 1, "on", 0.0f);
    setBand (*p, 1, "gain", -12.0f);

    const auto input = makeMusicSignal (rate, 9600);
    const auto output = runInBlocks (*p, input, 512);
    EXPECT_LE (maxDifference (input, output, 0), 1.0e-6f);
    EXPECT_LE (maxDifference (input, output, 1), 1.0e-6f);
    // The band does not touch the audio, yet its glide goes on during these 9600 samples, or 50
    // time constants. When the band is switched on it already has the coefficients of its current
    // settings.
    expectCoefficientsNear (currentOf (p->getBandFilter (0, 1)), p->makeBandCoefficientsFor (1, 0), 1.0e-9);
}

TEST (QuiroEQProcessing, StereoAndPerChannelPathsGiveIdenticalResults)
{
    const double rate = 48000.0;
    const auto input = makeMusicSignal (rate, 24000);

    // Shared by the three instances, so that whatever differs between their outputs comes from the
    // channel handling alone.
    const auto configure = [] (QuiroEQProcessor& p)
    {
        p.applyFactoryPreset (0);
        setBand (p, 2, "gain", 5.0f);
        setBand (p, 4, "type", static_cast<float> (resonantLowShelfBand));
        setBand (p, 4, "q", 1.7f);
    };

    auto together = makePrepared (rate, 500);
    configure (*together);
    // All three runs use blocks of 500. Coefficients step once per block, so another block size
    // would give other samples during the first glide and the exact comparisons would fail.
    const auto a = runInBlocks (*together, input, 500);

    // Switching a right-channel band off makes the channels run one at a time.
    auto separate = makePrepared (rate, 500);
    configure (*separate);
    setValue (*separate, "b6ron", 0.0f);
    const auto b = runInBlocks (*separate, input, 500);

    // The left channel must match bit for bit however the channels are run. The check on the right
    // channel below proves that switching its band off did change something, so the first
    // comparison is not between two identical setups.
    EXPECT_EQ (maxDifference (a, b, 0), 0.0f);
    EXPECT_GT (maxDifference (a, b, 1), 1.0e-4f);

    // A mono layout runs the left parameters the same way.
    auto mono = std::make_unique<QuiroEQProcessor>();
    // The layout has to be in place before prepareToPlay, and input and output are changed
    // separately. A refused layout ends the test, since the later comparison would mean nothing.
    ASSERT_TRUE (mono->setChannelLayoutOfBus (true, 0, juce::AudioChannelSet::mono()));
    ASSERT_TRUE (mono->setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono()));
    mono->prepareToPlay (rate, 500);
    configure (*mono);
    juce::AudioBuffer<float> monoInput (1, input.getNumSamples());
    monoInput.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    const auto m = runInBlocks (*mono, monoInput, 500);
    EXPECT_EQ (maxDifference (a, m, 0), 0.0f);
}

//==============================================================================
TEST (QuiroEQProcessing, SoloedBandPlaysTwiceItsBandpass)
{
    const double rate = 48000.0;
    auto p = makePrepared (rate, 512);
    setBand (*p, 2, "gain", 12.0f); // the equalised path must not be heard
    setBand (*p, 2, "q", 2.0f);
    setBand (*p, 2, "type", static_cast<float> (highShelfBand));
    setValue (*p, "b3rfreq", 2000.0f);
    // The solo value counts bands from 1 and uses 0 for off, so 3 auditions the band with index 2.
    setValue (*p, "solo", 3.0f);
    setValue (*p, "output", -6.0f);
    settle (*p, 0.3);

    const std::vector<double> frequencies{100.0, 400.0, 650.0, 1000.0, 2000.0, 8000.0};
    const auto measured = measureResponse (*p, frequencies, rate, 0.3);
    const auto bandpass = makeSoloBandpass (rawValue (*p, "b3lfreq"), rawValue (*p, "b3lq"), rate);
    // The expected value uses band 3's frequency and Q but neither its 12 dB gain nor its shelf
    // type. The output gain still applies after the solo, so the factor is 2 times about 0.501.
    // The tolerance is linear because far from the band's centre the level is too small for a
    // decibel comparison to say much.
    for (size_t k = 0; k < frequencies.size(); ++k)
        EXPECT_NEAR (measured[k], 2.0 * getBiquadMagnitude (bandpass, frequencies[k], rate) * dbToGain (-6.0), 1.0e-4) << frequencies[k];

    // Each channel auditions its own band parameters.
    expectCoefficientsNear (currentOf (p->getSoloBandFilter (1)), makeSoloBandpass (rawValue (*p, "b3rfreq"), rawValue (*p, "b3rq"), rate), 1.0e-12);
}

TEST (QuiroEQProcessing, SoloFadesInOverTwelveMilliseconds)
{
    // A DC input through flat bands and a wide 12 kHz band-pass: once the
    // band-pass has swallowed the step, the output is 1 - mix.
    const double rate = 48000.0;
    auto p = makePrepared (rate, 4800);
    setBand (*p, 5, "q", 0.15f);
    setValue (*p, "solo", 6.0f);

    auto block = constantBuffer (2, 4800, 1.0f);
    process (*p, block);

    const int ramp = static_cast<int> (rate * 0.012); // 576 samples
    // The mix after sample i is (i + 1) / 576, so sample 287 is at 0.5 and sample 575 is the first
    // fully soloed one. The checks start at 40 to give the band-pass time to swallow the step, and
    // go on past the end to show that the mix stays at 1.
    for (int i : {40, 100, 287, 400, 575, 576, 1000, 4799})
    {
        const double mix = std::min (1.0, (i + 1) / static_cast<double> (ramp));
        EXPECT_NEAR (block.getSample (0, i), 1.0 - mix, 2.0e-3) << "sample " << i;
    }
}

TEST (QuiroEQProcessing, SoloOffFadesFromTheDryInputBack)
{
    const double rate = 48000.0;
    auto p = makePrepared (rate, 4800);
    setValue (*p, "output", -6.0f);
    setValue (*p, "solo", 2.0f);
    // Lets the 12 ms solo fade and the 30 ms output ramp finish, so that the next block shows the
    // fade out alone at a constant gain of about 0.501.
    settle (*p, 0.2, 4800);

    // The equalised path is flat, so the whole fade out is the input itself.
    setValue (*p, "solo", 0.0f);
    const auto input = makeMusicSignal (rate, 4800);
    auto block = input;
    process (*p, block);
    // Each sample is checked, the fade included, since any remainder of the soloed band-pass in
    // the mix would show up exactly there.
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR (block.getSample (0, i), input.getSample (0, i) * dbToGain (-6.0), 1.0e-6) << i;
}

TEST (QuiroEQProcessing, SelectingABandMovesAnActiveSoloOnly)
{
    QuiroEQProcessor p;
    // Takes a band index from 0 and stores index + 1. With solo off the call must not switch it
    // on. With solo on, out-of-range indices are clamped: 8 ends at band 6 and -3 at band 1.
    p.selectSoloBand (3);
    EXPECT_EQ (rawValue (p, "solo"), 0.0f);

    setValue (p, "solo", 2.0f);
    p.selectSoloBand (3);
    EXPECT_EQ (rawValue (p, "solo"), 4.0f);
    p.selectSoloBand (8);
    EXPECT_EQ (rawValue (p, "solo"), 6.0f);
    p.selectSoloBand (-3);
    EXPECT_EQ (rawValue (p, "solo"), 1.0f);
}

//==============================================================================
TEST (QuiroEQProcessing, OutputGainRampsLinearlyOverThirtyMilliseconds)
{
    const double rate = 48000.0;
    auto p = makePrepared (rate, 4800);
    setValue (*p, "output", -18.0f);
    auto block = constantBuffer (2, 4800, 1.0f);
    process (*p, block);

    const double target = dbToGain (-18.0);
    const int ramp = static_cast<int> (rate * 0.03); // 1440 samples
    for (int i : {0, 719, 1438, 1439, 1440, 4799})
    {
        // The ramp is linear in gain, not in decibels. From 1.0 to about 0.126, sample 719 is
        // halfway at about 0.563, and sample 1439 is the first at the target, because the step is
        // taken before the sample is scaled.
        const double expected = i + 1 >= ramp ? target : 1.0 + (target - 1.0) * (i + 1) / ramp;
        EXPECT_NEAR (block.getSample (0, i), expected, 1.0e-5) << "sample " << i;
        EXPECT_NEAR (block.getSample (1, i), expected, 1.0e-5) << "sample " << i;
    }
    // Pins the level to a plain number, so that an error in dbToGain could not cancel out of both
    // sides.
    EXPECT_NEAR (block.getSample (0, 4799), 0.126, 1.0e-3);
}

TEST (QuiroEQProcessing, OutputGainIsSetWithoutRampOnPrepare)
{
    QuiroEQProcessor p;
    // Set before prepareToPlay, unlike in the ramp test, so the first sample must already have the
    // final gain.
    setValue (p, "output", -18.0f);
    p.prepareToPlay (48000.0, 64);
    auto block = constantBuffer (2, 64, 1.0f);
    process (p, block);
    EXPECT_NEAR (block.getSample (0, 0), dbToGain (-18.0), 1.0e-6);
}

//==============================================================================
TEST (QuiroEQProcessing, MetersJumpUpFallPerBlockAndStopAtTheFloor)
{
    auto p = makePrepared (48000.0, 256);
    EXPECT_EQ (p->inputLevelDb[0].load(), -72.0f);

    struct Step
    {
        float level; // constant input level; 0 for silence
        int length;
        float expectedDb;
    };
    // The steps build on each other, so their order matters. A louder block lifts the meter at
    // once to its level, 20 log10(0.1) = -20 dB, and each quieter one lowers it by 0.7 dB. The
    // 4096-sample block is longer than the prepared 256 but still counts as one fall.
    const Step steps[] = {
        {0.1f, 256, -20.0f},
        {0.0f, 256, -20.7f},
        {0.0f, 0, -21.4f}, // an empty block still lets the meter fall
        {0.5f, 64, -6.0206f},
        {0.0f, 4096, -6.7206f}, // by 0.7 dB per block, whatever its length
    };

    for (const auto& s : steps)
    {
        auto block = constantBuffer (2, s.length, s.level);
        process (*p, block);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_NEAR (p->inputLevelDb[static_cast<size_t> (c)].load(), s.expectedDb, 1.0e-3);
            // With flat bands and 0 dB output gain both meters must read the same.
            EXPECT_NEAR (p->outputLevelDb[static_cast<size_t> (c)].load(), s.expectedDb, 1.0e-3);
        }
    }

    // 3 s in blocks of 256 is over 560 falls of 0.7 dB, far more than the 65.3 dB down to the
    // floor, so the exact value shows that the meter stops there.
    settle (*p, 3.0, 256);
    EXPECT_EQ (p->inputLevelDb[1].load(), -72.0f);
    EXPECT_EQ (p->outputLevelDb[0].load(), -72.0f);
}

TEST (QuiroEQProcessing, NonFiniteSamplesNeitherLatchMetersNorRingOn)
{
    const float poisons[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float poison : poisons)
    {
        // Position 200 leaves later samples that refill the filter states; 511 is the last sample
        // of the block, so the cleared states can be seen afterwards.
        for (int position : {200, 511})
        {
            SCOPED_TRACE (std::to_string (poison) + " at " + std::to_string (position));
            const auto configure = [] (QuiroEQProcessor& p)
            {
                setBand (p, 0, "gain", 12.0f); // so that the states carry signal
                setBand (p, 2, "gain", 18.0f);
                setBand (p, 2, "freq", 100.0f);
                setBand (p, 5, "on", 0.0f);
            };
            auto p = makePrepared (48000.0, 512);
            // The twin has the same settings and history but gets the clean block, which gives
            // exact expected samples for whatever the bad one must not affect.
            auto twin = makePrepared (48000.0, 512);
            configure (*p);
            configure (*twin);
            const auto input = makeMusicSignal (48000.0, 512 * 20);
            runInBlocks (*p, input, 512);
            runInBlocks (*twin, input, 512);

            auto block = constantBuffer (2, 512, 0.25f);
            auto clean = block;
            block.setSample (0, position, poison);
            process (*p, block);
            process (*twin, clean);

            EXPECT_EQ (block.getSample (0, position), 0.0f);
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (block.getSample (1, i), clean.getSample (1, i)) << i; // the other channel is untouched
            for (int i = 0; i < position; ++i)
                ASSERT_EQ (block.getSample (0, i), clean.getSample (0, i)) << i;

            if (position == 511)
            {
                // All six bands are checked, the one switched off included.
                for (int band = 0; band < 6; ++band)
                {
                    EXPECT_EQ (p->getBandFilter (0, band).z1, 0.0);
                    EXPECT_EQ (p->getBandFilter (0, band).z2, 0.0);
                }
            }

            // The meters saw only the finite samples.
            EXPECT_LT (p->inputLevelDb[0].load(), 800.0f);
            EXPECT_TRUE (std::isfinite (p->outputLevelDb[0].load()));

            // Ten ordinary blocks at about -12 dB must bring both meters back to plausible values,
            // which shows that signal gets through again.
            for (int b = 0; b < 10; ++b)
            {
                auto next = constantBuffer (2, 512, 0.25f);
                process (*p, next);
            }
            EXPECT_LT (p->inputLevelDb[0].load(), 0.0f);
            EXPECT_GT (p->outputLevelDb[0].load(), -40.0f);
        }
    }
}

TEST (QuiroEQProcessing, OutputThatOverflowsAFloatIsTreatedAsNonFinite)
{
    auto p = makePrepared (48000.0, 512);
    setValue (*p, "output", 18.0f);
    settle (*p, 0.1);

    auto block = constantBuffer (2, 512, 0.25f);
    // Finite on input, so a check there would not catch it. With 18 dB of gain, a factor of about
    // 7.94, it becomes roughly 2.4e39, beyond the float range of about 3.4e38.
    block.setSample (1, 300, 3.0e38f);
    process (*p, block);
    EXPECT_EQ (block.getSample (1, 300), 0.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (block.getSample (1, i)));
    EXPECT_NEAR (block.getSample (0, 300), 0.25f * std::pow (10.0f, 18.0f / 20.0f), 1.0e-4f);
}

TEST (QuiroEQProcessing, MonoBlockLeavesTheRightMetersAlone)
{
    auto p = makePrepared (48000.0, 256);
    auto stereo = constantBuffer (2, 256, 0.5f);
    process (*p, stereo);
    const float rightIn = p->inputLevelDb[1].load();
    const float rightOut = p->outputLevelDb[1].load();

    p->releaseResources();
    ASSERT_TRUE (p->setChannelLayoutOfBus (true, 0, juce::AudioChannelSet::mono()));
    ASSERT_TRUE (p->setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono()));
    p->prepareToPlay (48000.0, 256);

    auto mono = constantBuffer (1, 256, 0.1f);
    process (*p, mono);
    // The level of 0.1 is -20 dB, yet the meter reads -6.7206: it kept -6.0206 across
    // releaseResources and prepareToPlay and has fallen by a single step.
    EXPECT_NEAR (p->inputLevelDb[0].load(), -6.7206f, 1.0e-3);
    EXPECT_EQ (p->inputLevelDb[1].load(), rightIn);
    EXPECT_EQ (p->outputLevelDb[1].load(), rightOut);
}

TEST (QuiroEQProcessing, BufferWithFewerChannelsThanTheLayoutIsSafe)
{
    auto p = makePrepared (48000.0, 256);
    auto mono = constantBuffer (1, 256, 0.5f);
    // The processor is prepared for stereo but gets one channel, so it must go by the channels the
    // buffer really has.
    process (*p, mono);
    EXPECT_EQ (mono.getSample (0, 100), 0.5f);
}

//==============================================================================
TEST (QuiroEQProcessing, AnalyzerFeedNeedsAnEditorAndAMode)
{
    struct Case
    {
        bool editor;
        bool analyzer;
        float mode;
        bool feeds;
    };
    const Case cases[] = {{false, true, 2.0f, false}, {true, false, 2.0f, false}, {true, true, 0.0f, false}, {true, true, 1.0f, true}, {true, true, 2.0f, true}, {true, true, 3.0f, true}};

    for (const auto& c : cases)
    {
        auto p = makePrepared (48000.0, 512);
        p->editorOpen.store (c.editor);
        setValue (*p, "analyzer", c.analyzer ? 1.0f : 0.0f);
        setValue (*p, "analyzermode", c.mode);

        juce::AudioBuffer<float> block (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            block.setSample (0, i, 0.5f);
            block.setSample (1, i, -0.25f);
        }
        setBand (*p, 0, "gain", 18.0f); // the feed is taken before the filters
        process (*p, block);

        float read[1024];
        const int count = p->readAnalyzerSamples (read);
        EXPECT_EQ (count, c.feeds ? 512 : 0);
        // The feed is the mean of both channels, (0.5 - 0.25) / 2 = 0.125. These values are exact
        // in binary, so equality can be asked for.
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (read[i], 0.125f);
    }
}

TEST (QuiroEQProcessing, AnalyzerFifoHoldsAtMost8191SamplesAndDropsTheNewest)
{
    auto p = makePrepared (48000.0, 1000);
    p->editorOpen.store (true);

    // Offers 10000 samples without reading, each block filled with its own number so that its
    // origin can be recognised later.
    for (int b = 0; b < 10; ++b)
    {
        auto block = constantBuffer (2, 1000, static_cast<float> (b));
        process (*p, block);
    }

    std::vector<float> all;
    float read[1024];
    // One read returns at most 1024 samples, so it takes several to empty the queue; a count of 0
    // ends the loop.
    for (int count; (count = p->readAnalyzerSamples (read)) > 0;)
    {
        EXPECT_LE (count, 1024);
        all.insert (all.end(), read, read + count);
    }

    // Blocks 0 to 7 fill 8000 places and block 8 still gets 191 in, so index 7999 holds 7 and the
    // last sample 8. Nothing of block 9 is kept.
    ASSERT_EQ (all.size(), 8191u);
    EXPECT_EQ (all.front(), 0.0f);
    EXPECT_EQ (all[7999], 7.0f);
    EXPECT_EQ (all.back(), 8.0f);

    // Room again after reading; a non-finite input reaches the display as 0.
    auto block = constantBuffer (2, 4, 3.0f);
    block.setSample (0, 2, std::numeric_limits<float>::infinity());
    process (*p, block);
    ASSERT_EQ (p->readAnalyzerSamples (read), 4);
    EXPECT_EQ (read[1], 3.0f);
    // The right channel holds 3.0 at this sample, so 0 means the whole mono sample is replaced,
    // not just the bad channel's share, which would give 1.5.
    EXPECT_EQ (read[2], 0.0f);
}

//==============================================================================
TEST (QuiroEQProcessing, EmptyBlockDesignsChangedBandsWithoutGliding)
{
    auto p = makePrepared (48000.0, 512);
    settle (*p, 0.05);
    const auto before = currentOf (p->getBandFilter (0, 0));

    setBand (*p, 0, "gain", 9.0f);
    juce::AudioBuffer<float> empty (2, 0);
    process (*p, empty);

    const auto& f = p->getBandFilter (0, 0);
    // With no samples the glide factor is 1 - exp(0) = 0, so the running set stays put while the
    // new target is already in place.
    expectCoefficientsNear (currentOf (f), before, 0.0);
    expectCoefficientsNear (targetOf (f), p->makeBandCoefficientsFor (0, 0), 0.0);
}

TEST (QuiroEQProcessing, OversizedBlocksAllocateNothingAndStayFinite)
{
    const double rate = 48000.0;
    const auto input = makeMusicSignal (rate, 20000);

    auto p = makePrepared (rate, 64);
    p->applyFactoryPreset (9);
    // Solo and the analyzer feed are switched on so that their code runs within the counted call
    // too.
    setValue (*p, "solo", 3.0f);
    p->editorOpen.store (true);

    // Copied before the counting scope opens, because copying a buffer allocates. The block is
    // over 300 times the prepared 64 samples, so any working memory sized by the block would have
    // to grow here.
    auto block = input;
    {
        AllocationCounter::Scope scope;
        process (*p, block);
        EXPECT_EQ (scope.count(), 0u);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (c, i)));

    EXPECT_GT (maxDifference (block, input, 0), 1.0e-3f); // it was filtered
}

TEST (QuiroEQProcessing, ScrambledExtremesNeverSilenceOrBreakTheOutput)
{
    // Every band at its extremes of gain and Q, all types, at a high rate.
    const double rate = 192000.0;
    const auto input = makeMusicSignal (rate, 19200);
    for (int type = 0; type < 7; ++type)
    {
        for (float q : {0.15f, 18.0f})
        {
            for (float gain : {-18.0f, 18.0f})
            {
                auto p = makePrepared (rate, 512);
                for (int band = 0; band < 6; ++band)
                {
                    setBand (*p, band, "type", static_cast<float> (type));
                    setBand (*p, band, "gain", gain);
                    setBand (*p, band, "q", q);
                }
                const auto output = runInBlocks (*p, input, 512);
                // Output that is finite is not enough: bad samples are replaced by 0, so a filter
                // that broke down all the time would give silence. A peak above 0 rules that out.
                float peak = 0.0f;
                for (int i = 0; i < output.getNumSamples(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (output.getSample (0, i)));
                    peak = std::max (peak, std::abs (output.getSample (0, i)));
                }
                EXPECT_GT (peak, 0.0f) << type << " " << q << " " << gain;
            }
        }
    }
}

// Runs the same blocks through a plain per-sample cascade with the
// coefficients each block used, and expects the very same samples and states.
static void expectPlainCascadeOfEachBlock (bool channelsDiffer, int bandCountChoice)
{
    SCOPED_TRACE (channelsDiffer ? "channels differ" : "channels alike");
    // The parameter is a choice index, so 0, 1 and 2 stand for 2, 4 and 6 bands.
    const int bandCount = std::array<int, 3>{2, 4, 6}[static_cast<size_t> (bandCountChoice)];
    SCOPED_TRACE (bandCount);
    const double rate = 48000.0;
    auto p = makePrepared (rate, 512);
    p->applyFactoryPreset (0);
    setBand (*p, 2, "type", static_cast<float> (resonantHighShelfBand));
    setBand (*p, 2, "q", 2.0f);
    setBand (*p, 2, "gain", 6.0f);
    if (channelsDiffer)
        setValue (*p, "b5ron", 0.0f); // left and right run different bands
    setValue (*p, "bandcount", static_cast<float> (bandCountChoice));

    const auto signal = makeMusicSignal (rate, 20000);
    // Sizes from a single sample to 1000, odd and even, on both sides of the prepared 512. No
    // settling comes first, so the early blocks also cover coefficients that are still gliding.
    const int blockSizes[] = {1, 5, 64, 300, 513, 2, 700, 4, 6, 1000};
    int position = 0;

    // Keeps room for the largest block, whichever size comes next.
    for (int round = 0; position + 1000 < signal.getNumSamples(); ++round)
    {
        const int n = blockSizes[round % 10];
        // The states must be copied before processing, as the reference cascade has to start from
        // the same point.
        std::array<std::array<BandFilter, 6>, 2> before;
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 6; ++b)
                before[static_cast<size_t> (c)][static_cast<size_t> (b)] = p->getBandFilter (c, b);

        juce::AudioBuffer<float> block (2, n);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, signal, c, position, n);
        process (*p, block);

        for (int c = 0; c < 2; ++c)
        {
            auto filters = before[static_cast<size_t> (c)];
            for (int b = 0; b < 6; ++b)
            {
                const auto& used = p->getBandFilter (c, b);
                auto& f = filters[static_cast<size_t> (b)];
                // Joins the old states with the coefficients read after the call. This works
                // because the glide steps once per block, before the samples, so the values left
                // behind are the ones the whole block used.
                f.b0 = used.b0, f.b1 = used.b1, f.b2 = used.b2, f.a1 = used.a1, f.a2 = used.a2;
            }

            for (int i = 0; i < n; ++i)
            {
                double y = signal.getSample (c, position + i);
                for (int b = 0; b < 6; ++b)
                {
                    // A skipped band passes y on and keeps its states, so the comparison further
                    // down also demands that the processor leaves the states of idle bands alone.
                    if (b >= bandCount || rawValue (*p, QuiroEQProcessor::bandParameterID (b, c, "on")) < 0.5f)
                        continue;
                    auto& f = filters[static_cast<size_t> (b)];
                    // A transposed direct form II section. z1 has to be updated before z2, since
                    // it needs the previous z2. The order of the operations matters as well:
                    // regrouping them would round differently and break the exact comparison.
                    const double out = f.b0 * y + f.z1;
                    f.z1 = f.b1 * y - f.a1 * out + f.z2;
                    f.z2 = f.b2 * y - f.a2 * out;
                    y = out;
                }
                // The signal stays in double from band to band and is rounded to float once at the
                // end. The factor 1.0 is the output gain.
                ASSERT_EQ (block.getSample (c, i), static_cast<float> (y * 1.0)) << "channel " << c << " sample " << position + i;
            }

            for (int b = 0; b < 6; ++b)
            {
                EXPECT_EQ (p->getBandFilter (c, b).z1, filters[static_cast<size_t> (b)].z1);
                EXPECT_EQ (p->getBandFilter (c, b).z2, filters[static_cast<size_t> (b)].z2);
            }
        }
        position += n;
    }
}

TEST (QuiroEQProcessing, OutputIsExactlyThePlainCascadeOfEachBlock)
{
    for (int bandCountChoice : {0, 1, 2})
        expectPlainCascadeOfEachBlock (false, bandCountChoice);
    // The differing band is the fifth, which runs only with all six bands enabled, so this variant
    // is run with choice 2 alone; with 2 or 4 bands both channels would be alike.
    expectPlainCascadeOfEachBlock (true, 2);
}
