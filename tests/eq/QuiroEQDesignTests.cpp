/*
 * Checks the equaliser's band filters as pure coefficient maths: a design function turns type,
 * frequency, gain, Q and rate into biquad coefficients, which are then judged by their magnitude
 * at chosen frequencies, by stability, or by equality with another design. Clamps are tested by
 * showing that an out-of-range request gives the coefficients of the limit. Resonant shelves get
 * the most attention, being compared with a plain shelf and with an unbounded reference written
 * out here. The last test goes through the processor to show that its parameters reach the same
 * design.
 */
#include "QuiroEQBandDesign.h"
#include "QuiroEQTestSupport.h"

using namespace eqtest;

namespace
{
constexpr double fs = 48000.0;

// Equal coefficients mean an equal response at every frequency, which is stronger than comparing a
// few magnitudes. DOUBLE_EQ allows a few units in the last place.
void expectSameDesign (const BiquadCoefficients& a, const BiquadCoefficients& b)
{
    EXPECT_DOUBLE_EQ (a.b0, b.b0);
    EXPECT_DOUBLE_EQ (a.b1, b.b1);
    EXPECT_DOUBLE_EQ (a.b2, b.b2);
    EXPECT_DOUBLE_EQ (a.a1, b.a1);
    EXPECT_DOUBLE_EQ (a.a2, b.a2);
}

// Both poles lie inside the unit circle exactly when a1 and a2 fall in this triangle, with a0
// normalised to 1. For example a1 = -1.8, a2 = 0.81 is a double pole at 0.9 and passes, as 1.8 <
// 1.81. NaN fails, since comparisons with it are false.
bool isStable (const BiquadCoefficients& c)
{
    return std::abs (c.a2) < 1.0 && std::abs (c.a1) < 1.0 + c.a2;
}

double dbToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}
} // namespace

TEST (QuiroEQDesign, MagnitudesAtTheEdgeCases)
{
    struct Case
    {
        const char* what;
        int type;
        double frequency, gainDb, q, rate, at, expected;
    };
    // The pass filters are given a gain on purpose and must ignore it. In the last row a Q of 5 is
    // requested, but the magnitude at a low-pass corner equals its Q, so the expected 1.0 shows
    // that the design ran with Q 1.
    const Case cases[] = {
        {"bell +6 dB at its centre", bellBand, 1000.0, 6.0, 1.0, fs, 1000.0, dbToGain (6.0)},
        {"bell -12 dB at its centre", bellBand, 250.0, -12.0, 4.0, 96000.0, 250.0, dbToGain (-12.0)},
        {"low shelf +12 dB at DC", lowShelfBand, 1000.0, 12.0, 0.8, fs, 0.0, dbToGain (12.0)},
        {"low shelf +12 dB at Nyquist", lowShelfBand, 1000.0, 12.0, 0.8, fs, fs / 2, 1.0},
        {"high shelf +12 dB at DC", highShelfBand, 1000.0, 12.0, 0.8, fs, 0.0, 1.0},
        {"high shelf +12 dB at Nyquist", highShelfBand, 1000.0, 12.0, 0.8, fs, fs / 2, dbToGain (12.0)},
        {"res low shelf -9 dB at DC", resonantLowShelfBand, 300.0, -9.0, 1.5, fs, 0.0, dbToGain (-9.0)},
        {"res high shelf +6 dB at Nyquist", resonantHighShelfBand, 3000.0, 6.0, 2.0, fs, fs / 2, dbToGain (6.0)},
        {"low pass at DC", lowPassBand, 5000.0, 12.0, 0.7, fs, 0.0, 1.0},
        {"low pass at Nyquist", lowPassBand, 5000.0, 12.0, 0.7, fs, fs / 2, 0.0},
        {"high pass at DC", highPassBand, 80.0, -6.0, 0.7, fs, 0.0, 0.0},
        {"high pass at Nyquist", highPassBand, 80.0, -6.0, 0.7, fs, fs / 2, 1.0},
        {"low pass Q 1 at its corner", lowPassBand, 2000.0, 0.0, 5.0, fs, 2000.0, 1.0},
    };

    for (const auto& c : cases)
    {
        const auto coefficients = makeBandCoefficients (c.type, c.frequency, c.gainDb, c.q, c.rate);
        EXPECT_NEAR (getBiquadMagnitude (coefficients, c.at, c.rate), c.expected, 1.0e-9) << c.what;
    }
}

// At 0 dB a bell's numerator and denominator are the same, so they cancel at every frequency
// whatever the Q.
TEST (QuiroEQDesign, FlatBellIsUnityEverywhere)
{
    for (double q : {0.15, 0.8, 18.0})
        for (double f : {16.0, 70.0, 1000.0, 20000.0})
        {
            const auto c = makeBandCoefficients (bellBand, f, 0.0, q, fs);
            for (double at : {0.0, 10.0, f, 5000.0, fs / 2})
                EXPECT_NEAR (getBiquadMagnitude (c, at, fs), 1.0, 1.0e-12);
        }
}

TEST (QuiroEQDesign, ClampsQFrequencyAndPassQ)
{
    struct Case
    {
        const char* what;
        int type;
        double frequency, q, clampedFrequency, clampedQ;
    };
    // Frequencies are held between 16 Hz and 0.475 of the rate, which is 22.8 kHz here. Q has a
    // floor of 0.12, with a ceiling of 18 for bells and 1 for pass filters, while the resonant
    // shelves have a higher floor of 0.22.
    const Case cases[] = {
        {"low pass Q 5 designs as Q 1", lowPassBand, 1000.0, 5.0, 1000.0, 1.0},
        {"high pass Q 18 designs as Q 1", highPassBand, 1000.0, 18.0, 1000.0, 1.0},
        {"high pass at 10 Hz designs at 16 Hz", highPassBand, 10.0, 0.7, 16.0, 0.7},
        {"bell at 30 kHz designs at 22.8 kHz", bellBand, 30000.0, 1.0, 22800.0, 1.0},
        {"bell at Q 0.05 designs at 0.12", bellBand, 1000.0, 0.05, 1000.0, 0.12},
        {"bell at Q 40 designs at 18", bellBand, 1000.0, 40.0, 1000.0, 18.0},
        {"low pass at Q 0.05 designs at 0.12", lowPassBand, 1000.0, 0.05, 1000.0, 0.12},
        {"res low shelf at Q 0.05 uses the slope 0.22", resonantLowShelfBand, 1000.0, 0.05, 1000.0, 0.22},
        {"res high shelf at Q 0.1 uses the slope 0.22", resonantHighShelfBand, 1000.0, 0.1, 1000.0, 0.22},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectSameDesign (makeBandCoefficients (c.type, c.frequency, 6.0, c.q, fs),
                          makeBandCoefficients (c.type, c.clampedFrequency, 6.0, c.clampedQ, fs));
    }

    // The plain shelves ignore Q; the pass filters ignore the gain.
    expectSameDesign (makeBandCoefficients (lowShelfBand, 500.0, 6.0, 0.05, fs), makeBandCoefficients (lowShelfBand, 500.0, 6.0, 9.0, fs));
    expectSameDesign (makeBandCoefficients (highShelfBand, 500.0, 6.0, 0.3, fs), makeBandCoefficients (highShelfBand, 500.0, 6.0, 3.0, fs));
    expectSameDesign (makeBandCoefficients (lowPassBand, 500.0, 18.0, 0.7, fs), makeBandCoefficients (lowPassBand, 500.0, -18.0, 0.7, fs));
}

// The valid types are 0 to 6, so 7 is the first one past the end and -1 the last one before the
// start.
TEST (QuiroEQDesign, TypesOutsideTheTablePassThrough)
{
    for (int type : {-1, 7, 42, -100})
    {
        const auto c = makeBandCoefficients (type, 1000.0, 12.0, 2.0, fs);
        expectSameDesign (c, BiquadCoefficients{});
    }
}

// The solo filter has its own Q range, 0.18 to 12, narrower than the bell's. The list goes beyond
// both ends, so unity at the centre must survive the clamping too.
TEST (QuiroEQDesign, SoloBandpassIsUnityAtItsCentreForAnyQ)
{
    for (double q : {0.05, 0.1, 0.18, 0.8, 3.0, 12.0, 20.0})
    {
        for (double f : {16.0, 100.0, 2500.0, 15000.0})
        {
            const auto c = makeSoloBandpass (f, q, fs);
            EXPECT_NEAR (getBiquadMagnitude (c, f, fs), 1.0, 1.0e-9) << f << " Hz, Q " << q;
            EXPECT_LT (getBiquadMagnitude (c, f / 8.0, fs), 1.0);
            EXPECT_NEAR (getBiquadMagnitude (c, 0.0, fs), 0.0, 1.0e-12);
        }
    }

    expectSameDesign (makeSoloBandpass (1000.0, 20.0, fs), makeSoloBandpass (1000.0, 12.0, fs));
    expectSameDesign (makeSoloBandpass (1000.0, 0.1, fs), makeSoloBandpass (1000.0, 0.18, fs));
    expectSameDesign (makeSoloBandpass (30000.0, 1.0, fs), makeSoloBandpass (22800.0, 1.0, fs));
    expectSameDesign (makeSoloBandpass (5.0, 1.0, fs), makeSoloBandpass (16.0, 1.0, fs));
    // The centre moves with the clamp, so the peak is looked for at 22.8 kHz and not at the
    // requested 30 kHz.
    EXPECT_NEAR (getBiquadMagnitude (makeSoloBandpass (30000.0, 2.0, fs), 22800.0, fs), 1.0, 1.0e-9);
}

// Every value the parameters can take, at any rate, gives a finite, stable
// filter that still passes sound somewhere.
TEST (QuiroEQDesign, EveryParameterValueGivesAFiniteStableAudibleFilter)
{
    // The values crowd around 2.7 and 5, where the resonant shelf formula breaks down for gains of
    // 18 and 12 dB.
    const double qs[] = {0.15, 0.5, 1.0, 2.0, 2.7, 2.75, 3.0, 5.0, 5.1, 9.0, 18.0};
    const double gains[] = {-18.0, -12.0, -0.01, 0.0, 0.01, 12.0, 18.0};
    // 22 kHz lies above half of the lowest rate, 22050 Hz, so the sweep also runs into the
    // frequency clamp.
    const double frequencies[] = {16.0, 28.0, 1000.0, 21000.0, 22000.0};
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0};

    for (double rate : rates)
        for (int type = 0; type < 7; ++type)
            for (double f : frequencies)
                for (double g : gains)
                    for (double q : qs)
                    {
                        const auto c = makeBandCoefficients (type, f, g, q, rate);
                        ASSERT_TRUE (areFinite (c)) << type << " " << f << " " << g << " " << q << " " << rate;
                        ASSERT_TRUE (isStable (c)) << type << " " << f << " " << g << " " << q << " " << rate;
                        // No single probe suits every type: a low-pass is silent at Nyquist and a
                        // high-pass at DC. The loudest of five probes has to exceed 0.1, or -20
                        // dB.
                        double loudest = 0.0;
                        for (double at : {0.0, 100.0, 1000.0, 10000.0, rate / 2})
                            loudest = std::max (loudest, getBiquadMagnitude (c, at, rate));
                        ASSERT_GT (loudest, 0.1) << type << " " << f << " " << g << " " << q << " " << rate;
                    }
}

namespace
{
constexpr double resonanceBoundDb = 12.0;

// The slope at which the cookbook's square root turns imaginary for this gain
// (infinite where it never does).
double breakdownSlope (double gainDb)
{
    // The root's argument is (A + 1/A) * (1/slope - 1) + 2, which reaches zero at 1/slope = 1 - 2
    // / (A + 1/A). For 12 dB, A is about 1.995 and the result about 5.03; for 18 dB it is about
    // 2.70. A cut gives the same value as a boost, because A and 1/A only trade places.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double rest = 1.0 - 2.0 / (A + 1.0 / A);
    // At 0 dB A is 1 and rest is 0, so the division has to be avoided.
    return rest > 0.0 ? 1.0 / rest : std::numeric_limits<double>::infinity();
}

// How far the resonant shelf rises above the plain shelf of the same gain and
// frequency, in dB, at its highest. Sampled evenly in the bilinear map's log
// frequency about the corner, so that no resonance falls between samples.
double peakOverPlainShelfDb (int type, double frequency, double gainDb, double q, double rate)
{
    const auto resonant = makeBandCoefficients (type, frequency, gainDb, q, rate);
    const auto plain = makeBandCoefficients (type == resonantLowShelfBand ? lowShelfBand : highShelfBand, frequency, gainDb, q, rate);
    const double pi = juce::MathConstants<double>::pi;
    // Repeats the design's own frequency clamp, so the sampling stays centred on the corner
    // actually used.
    const double corner = std::tan (pi * std::min (frequency, 0.475 * rate) / rate);

    double peak = -1000.0;
    for (double t = -6.0; t <= 6.0; t += 0.003)
    {
        // Maps back from the warped scale: t = 0 is the corner itself, and each end lies a factor
        // of e^6, about 400, away. The arctangent keeps every frequency below Nyquist.
        const double at = rate / pi * std::atan (corner * std::exp (t));
        // Dividing by the plain shelf removes the shelf's own gain, so only the resonance is
        // measured.
        peak = std::max (peak, 20.0 * std::log10 (getBiquadMagnitude (resonant, at, rate) / getBiquadMagnitude (plain, at, rate)));
    }
    return peak;
}

// The cookbook's resonant shelf exactly as written, without any bound.
BiquadCoefficients unboundedShelf (int type, double f, double gainDb, double q, double rate)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * 3.14159265358979323846 * f / rate, c = std::cos (w0), s = std::sin (w0);
    // The same slope floor as in the real design, needed for the two to agree at low Q.
    const double slope = std::fmax (q, 0.22);
    // Past breakdownSlope the argument of the root is negative and the result NaN, so callers must
    // stay below that slope.
    const double beta = 2.0 * std::sqrt (A) * (s / 2.0) * std::sqrt ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
    // One formula serves both shelves: the high shelf is the low shelf with the sign of every
    // cosine term and of b1 and a1 turned round.
    const double sign = type == resonantLowShelfBand ? 1.0 : -1.0;
    // The results are compared bit for bit, so even an algebraically equal reordering of these
    // terms can make the exact test fail.
    const double b0 = A * ((A + 1.0) - sign * (A - 1.0) * c + beta), b1 = sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * c), b2 = A * ((A + 1.0) - sign * (A - 1.0) * c - beta);
    const double a0 = (A + 1.0) + sign * (A - 1.0) * c + beta, a1 = -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * c), a2 = (A + 1.0) + sign * (A - 1.0) * c - beta;
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}
} // namespace

TEST (QuiroEQDesign, ResonantShelvesNeverRiseMoreThanTheBoundAboveThePlainShelf)
{
    const double gains[] = {-18.0, -12.0, -6.0, -1.0, 1.0, 6.0, 12.0, 18.0};
    // 2.69 to 2.71 straddle the breakdown for 18 dB, near 2.705, and 5.02 and 5.1 the one for 12
    // dB, near 5.03.
    const double qs[] = {0.15, 1.0, 2.0, 2.5, 2.69, 2.70, 2.71, 3.0, 4.5, 5.02, 5.1, 9.0, 18.0};
    const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0};

    for (double rate : rates)
        for (int type : {resonantLowShelfBand, resonantHighShelfBand})
            for (double f : {16.0, 200.0, 2000.0, 12000.0, 0.475 * rate})
                for (double g : gains)
                    for (double q : qs)
                    {
                        const double peak = peakOverPlainShelfDb (type, f, g, q, rate);
                        ASSERT_LE (peak, resonanceBoundDb + 1.0e-6) << type << " " << f << " Hz " << g << " dB Q " << q << " at " << rate;
                        // Past the old breakdown the resonance is the largest the bound allows.
                        if (q > breakdownSlope (g))
                        {
                            // An upper limit alone would also accept a shelf with no resonance at
                            // all, so beyond the breakdown the peak has to sit on the bound.
                            ASSERT_NEAR (peak, resonanceBoundDb, 1.0e-3) << type << " " << f << " Hz " << g << " dB Q " << q << " at " << rate;
                        }
                    }
}

TEST (QuiroEQDesign, ResonantShelfResponseIsContinuousAcrossTheOldBreakdown)
{
    struct Case
    {
        int type;
        double frequency, gainDb, rate;
    };
    const Case cases[] = {
        {resonantLowShelfBand, 1000.0, 18.0, 48000.0},
        {resonantHighShelfBand, 1000.0, 12.0, 48000.0},
        {resonantLowShelfBand, 200.0, -18.0, 44100.0},
        {resonantHighShelfBand, 8000.0, -6.0, 192000.0},
    };

    for (const auto& c : cases)
    {
        const double breakdown = breakdownSlope (c.gainDb);
        double previous = peakOverPlainShelfDb (c.type, c.frequency, c.gainDb, 0.8 * breakdown, c.rate);
        // Walks Q from 20 % below the breakdown to 20 % above it in steps of a thousandth. For -6
        // dB the breakdown is near 17.6, so there the cap at 18 ends the walk early.
        for (double q = 0.8 * breakdown; q <= std::min (18.0, 1.2 * breakdown); q += 0.001 * breakdown)
        {
            const double peak = peakOverPlainShelfDb (c.type, c.frequency, c.gainDb, q, c.rate);
            // Neighbouring steps may differ by 0.25 dB at most, so turning the Q control through
            // the breakdown causes no audible jump in level.
            ASSERT_LE (std::abs (peak - previous), 0.25) << c.type << " " << c.gainDb << " dB at Q " << q;
            previous = peak;
        }
    }
}

TEST (QuiroEQDesign, ResonantShelvesWithinTheBoundAreTheCookbookDesignExactly)
{
    for (double rate : {44100.0, 96000.0})
        for (int type : {resonantLowShelfBand, resonantHighShelfBand})
            for (double f : {40.0, 1000.0, 15000.0})
                for (double g : {-18.0, -9.0, -0.5, 0.0, 0.5, 9.0, 18.0})
                    for (double q : {0.22, 0.8, 2.0, 4.0, 9.0, 18.0})
                    {
                        // Close to the breakdown the bound may already be shaping the filter, so
                        // those settings are left out. At 18 dB the cut-off is about 2.03, which
                        // keeps Q 2 and skips Q 4; at 0 dB nothing is skipped.
                        if (q > 0.75 * breakdownSlope (g))
                            continue;
                        const auto c = makeBandCoefficients (type, f, g, q, rate);
                        const auto expected = unboundedShelf (type, f, g, q, rate);
                        EXPECT_EQ (c.b0, expected.b0) << type << " " << f << " Hz " << g << " dB Q " << q;
                        EXPECT_EQ (c.b1, expected.b1);
                        EXPECT_EQ (c.b2, expected.b2);
                        EXPECT_EQ (c.a1, expected.a1);
                        EXPECT_EQ (c.a2, expected.a2);
                    }

    // A resonant shelf well inside the bound still overshoots its plain gain.
    const auto resonant = makeBandCoefficients (resonantLowShelfBand, 200.0, 12.0, 2.0, fs);
    double peak = 0.0;
    for (double f = 20.0; f < 2000.0; f *= 1.02)
        peak = std::max (peak, getBiquadMagnitude (resonant, f, fs));
    // Half a decibel above the 12 dB plateau proves a real overshoot, so a design that simply
    // dropped the resonance would fail.
    EXPECT_GT (peak, dbToGain (12.5));
}

TEST (QuiroEQDesign, NonFiniteInputGivesAPassThrough)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int type = 0; type < 7; ++type)
    {
        // Each row is frequency, gain, Q and rate with one bad entry; a rate of zero counts as bad
        // because the design divides by it.
        for (const auto& args : {std::array<double, 4>{nan, 0.0, 1.0, fs}, {1000.0, nan, 1.0, fs}, {1000.0, 0.0, nan, fs}, {1000.0, inf, 1.0, fs}, {1000.0, 0.0, 1.0, 0.0}, {1000.0, 0.0, 1.0, nan}})
        {
            const auto c = makeBandCoefficients (type, args[0], args[1], args[2], args[3]);
            EXPECT_TRUE (areFinite (c));
            EXPECT_TRUE (isStable (c));
        }
    }
    // The solo filter is a separate design function and needs its own check.
    EXPECT_TRUE (areFinite (makeSoloBandpass (nan, 1.0, fs)));
    EXPECT_TRUE (areFinite (makeSoloBandpass (1000.0, nan, fs)));
}

TEST (QuiroEQDesign, ProcessorMagnitudeFollowsTheBandParameters)
{
    auto p = makePrepared (48000.0, 512);
    // A new processor's first band is flat.
    EXPECT_NEAR (p->getBandMagnitude (0, 0, 1000.0), 1.0, 1.0e-12);

    setValue (*p, "b2lfreq", 1000.0f);
    setValue (*p, "b2lgain", 6.0f);
    setValue (*p, "b2lq", 1.0f);
    // Bands count from 0 here, so band 1, channel 0 is the one whose parameter names start with
    // b2l. No audio block runs in between, so the magnitude comes from the parameters and not from
    // the filters in use. The tolerance is wider than elsewhere because the values pass through
    // float parameters.
    EXPECT_NEAR (p->getBandMagnitude (1, 0, 1000.0), dbToGain (6.0), 1.0e-6);
    EXPECT_NEAR (p->getBandMagnitude (1, 1, 1000.0), 1.0, 1.0e-12); // the right channel is untouched

    // Neither the on switch nor the band count changes what the graph asks for.
    setValue (*p, "b2lon", 0.0f);
    setValue (*p, "bandcount", 0.0f);
    EXPECT_NEAR (p->getBandMagnitude (1, 0, 1000.0), dbToGain (6.0), 1.0e-6);

    setValue (*p, "b2ltype", static_cast<float> (highPassBand));
    // A high-pass blocks DC whatever its gain, so the 6 dB still set on the band must not show.
    EXPECT_NEAR (p->getBandMagnitude (1, 0, 0.0), 0.0, 1.0e-12);
}
