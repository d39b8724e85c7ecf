// The processor against a plain, sample-by-sample model of its algorithm,
// written from the filter formulas rather than from the processor's code,
// over blocks whose parameters keep changing.

#include "QuiroEQTestSupport.h"

#include <array>
#include <cmath>
#include <limits>

using namespace eqtest;

namespace
{
// Runs a plain double-precision equaliser beside the processor on identical input and compares the
// two after each block: samples, band coefficients, filter states and meters. The model reads the
// processor's own parameter tree at the start of each block, so parameters must be changed before
// either side processes. Designs only set targets; coefficients glide towards them once per block
// by an amount that depends on the block length. Both sides therefore have to see the same
// sequence of prepares, parameter changes and block sizes, or their states drift apart.
struct ModelBiquad
{
    // These defaults pass the input through unchanged, so the first glide starts from a neutral
    // filter.
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
    // Targets in the order b0, b1, b2, a1, a2, the order in which the design functions return
    // them.
    double t0 = 1.0, t1 = 0.0, t2 = 0.0, t3 = 0.0, t4 = 0.0;
    // No band type is -1, so the first update always designs the filter.
    int type = -1;
    float frequency = -1.0f, gain = 999.0f, q = -1.0f;

    // Transposed direct form II. z1 needs the previous sample's z2, so z2 must be written after
    // it.
    double run (double x)
    {
        const double out = b0 * x + z1;
        z1 = b1 * x - a1 * out + z2;
        z2 = b2 * x - a2 * out;
        return out;
    }

    void setTarget (const std::array<double, 5>& c)
    {
        t0 = c[0], t1 = c[1], t2 = c[2], t3 = c[3], t4 = c[4];
    }

    // Moves every coefficient the fraction alpha of its remaining distance: 0 leaves it alone, 1
    // lands on the target. The filter state is not touched.
    void glide (double alpha)
    {
        b0 += alpha * (t0 - b0);
        b1 += alpha * (t1 - b1);
        b2 += alpha * (t2 - b2);
        a1 += alpha * (t3 - a1);
        a2 += alpha * (t4 - a2);

        // Only coefficients outside the stable triangle are pulled back in.
        if (! (std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2))
        {
            // a2 goes first because the range allowed for a1 depends on it. For a2 = 1.2 and a1 =
            // -2.5, a2 becomes 0.9999 and a1 then becomes -1.99989.
            a2 = juce::jlimit (-0.9999, 0.9999, a2);
            a1 = juce::jlimit (-1.0 - a2 + 0.00001, 1.0 + a2 - 0.00001, a1);
        }
    }
};

std::array<double, 5> normalised (double b0, double b1, double b2, double a0, double a1, double a2)
{
    // Dividing by a0 lets run() leave it out. A design with any non-finite coefficient is replaced
    // as a whole by a pass-through.
    std::array<double, 5> c{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
    for (auto v : c)
        if (! std::isfinite (v))
            return {1.0, 0.0, 0.0, 0.0, 0.0};
    return c;
}

// The resonant shelf's analogue prototype over the plain shelf's, as a power
// ratio at the squared relative frequency u; the square-root argument r sets
// the resonant shelf's damping term k^2 = A r (the plain shelf's r is 2). The
// high shelf is its mirror image in frequency, with the same peak.
double overPlainShelf (double A, double radicand, double u)
{
    // Squared magnitude at u for the squared damping term k2. At u = 1 it is 1 whatever the
    // damping, so both shelves meet there; a gain factor common to both cancels in the ratio.
    const auto response = [&] (double k2)
    { return ((A - u) * (A - u) + k2 * u) / ((1.0 - A * u) * (1.0 - A * u) + k2 * u); };
    return response (A * radicand) / response (2.0 * A);
}

// Its highest value over frequency, searched on a grid and then refined.
double peakOverPlainShelf (double A, double radicand)
{
    // Searching over log u gives low and high frequencies equal resolution.
    const auto at = [&] (double logU)
    { return overPlainShelf (A, radicand, std::exp (logU)); };
    const double step = 0.01;
    double best = -16.0;
    for (double logU = -16.0; logU <= 16.0; logU += step)
        if (at (logU) > at (best))
            best = logU;

    // The grid's best point has the peak within one step on either side. Golden-section search
    // keeps about 0.618 of that bracket per pass, so 100 passes take it below double precision.
    double lo = best - step, hi = best + step;
    const double golden = 0.5 * (std::sqrt (5.0) - 1.0);
    for (int i = 0; i < 100; ++i)
    {
        // If the upper probe is higher, the part below x1 is dropped, otherwise the part above x2.
        const double x1 = hi - golden * (hi - lo), x2 = lo + golden * (hi - lo);
        (at (x1) < at (x2) ? lo : hi) = at (x1) < at (x2) ? x1 : x2;
    }
    return at (0.5 * (lo + hi));
}

// A resonant shelf rises at most 12 dB above the plain shelf: past that the
// argument is raised to where it rises exactly that much.
double boundedShelfRadicand (double A, double radicand)
{
    // The ratio is one of power, so 12 dB is 10^1.2, about 15.85.
    const double bound = std::pow (10.0, 12.0 / 10.0);
    // The sign is tested first: a radicand of zero or less gives no usable damping and goes
    // straight to the search.
    if (radicand > 0.0 && peakOverPlainShelf (A, radicand) <= bound)
        return radicand;

    // Bisection in which hi always meets the bound. It starts at 2, the plain shelf itself, where
    // the ratio is 1 everywhere, and returning hi keeps the result on the permitted side.
    double lo = std::max (radicand, 0.0), hi = 2.0;
    for (int i = 0; i < 80; ++i)
    {
        const double middle = 0.5 * (lo + hi);
        (middle > 0.0 && peakOverPlainShelf (A, middle) <= bound ? hi : lo) = middle;
    }
    return hi;
}

// Types as the formulas give them: 0 is a peak, 1 and 5 low shelves, 2 and 6 high shelves, 3 a
// low-pass, 4 a high-pass; anything else passes through. Types 5 and 6 take their slope from q,
// while 1 and 2 use a fixed slope of 1.
std::array<double, 5> designBand (int type, double f, double gainDb, double q, double fs)
{
    const double pi = juce::MathConstants<double>::pi;
    q = juce::jlimit (0.12, 18.0, q);
    // A is the square root of the linear gain: 12 dB gives A of about 1.995, and a peak reaches A
    // squared, about 3.98, at its centre.
    const double A = std::pow (10.0, gainDb / 40.0);
    // Staying below half the sample rate keeps sin(w0), and so alpha, positive. At 44.1 kHz a
    // setting of 22000 Hz becomes 20947.5 Hz.
    f = juce::jlimit (16.0, 0.475 * fs, f);
    const double w0 = 2.0 * pi * f / fs, c = std::cos (w0), s = std::sin (w0);
    if (type == 3 || type == 4)
        q = std::min (q, 1.0);
    const double alpha = s / (2.0 * q);

    const auto shelfBeta = [&] (double slope)
    {
        // Slope 1 gives exactly 2, the plain shelf. Steeper slopes lower the argument and can make
        // it negative: A = 2 with slope 9 gives 2.5 * (1/9 - 1) + 2, about -0.22, which the bound
        // raises before the square root is taken.
        const double radicand = boundedShelfRadicand (A, (A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
        return 2.0 * std::sqrt (A) * (s / 2.0) * std::sqrt (radicand);
    };

    switch (type)
    {
        case 0:
            return normalised (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
        case 1:
        case 5:
        {
            const double beta = shelfBeta (type == 1 ? 1.0 : std::max (q, 0.22));
            return normalised (A * ((A + 1.0) - (A - 1.0) * c + beta), 2.0 * A * ((A - 1.0) - (A + 1.0) * c), A * ((A + 1.0) - (A - 1.0) * c - beta), (A + 1.0) + (A - 1.0) * c + beta, -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - beta);
        }
        case 2:
        case 6:
        {
            const double beta = shelfBeta (type == 2 ? 1.0 : std::max (q, 0.22));
            return normalised (A * ((A + 1.0) + (A - 1.0) * c + beta), -2.0 * A * ((A - 1.0) + (A + 1.0) * c), A * ((A + 1.0) + (A - 1.0) * c - beta), (A + 1.0) - (A - 1.0) * c + beta, 2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - beta);
        }
        case 3:
            return normalised ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
        case 4:
            return normalised ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
        default:
            return {1.0, 0.0, 0.0, 0.0, 0.0};
    }
}

// Band-pass with unity gain at its centre, already divided by 1 + alpha. It uses the band's
// frequency and q but not its type or gain, and its q range is narrower than designBand's.
std::array<double, 5> designSolo (double f, double q, double fs)
{
    f = juce::jlimit (16.0, 0.475 * fs, f);
    q = juce::jlimit (0.18, 12.0, q);
    const double w0 = 2.0 * juce::MathConstants<double>::pi * f / fs;
    const double alpha = std::sin (w0) / (2.0 * q);
    return {alpha / (1.0 + alpha), 0.0, -alpha / (1.0 + alpha), -2.0 * std::cos (w0) / (1.0 + alpha), (1.0 - alpha) / (1.0 + alpha)};
}

float gainOf (float db)
{
    // At -100 dB and below the gain is exactly zero instead of a very small number.
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

// Reads the same parameter tree as the processor, before each block.
class ModelEqualiser
{
public:
    explicit ModelEqualiser (QuiroEQProcessor& p)
        : processor (p)
    {
    }

    // Clears the filter states and forces new designs but keeps the coefficients, so a second
    // prepare glides on from the old ones. The rate must be stored first, since the ramp lengths
    // and designs use it.
    void prepare (double rate, int maximumBlock)
    {
        fs = rate;
        outputGain.reset (static_cast<int> (std::floor (fs * 0.03)));
        // Ramp lengths are rounded down to whole samples: 0.012 s at 44.1 kHz is 529.2, so 529.
        soloMix.reset (static_cast<int> (std::floor (fs * 0.012)));
        // Both smoothers jump to the current settings, so playback does not begin with a fade.
        outputGain.setCurrentAndTargetValue (gainOf (raw ("output")));
        soloMix.setCurrentAndTargetValue (raw ("solo") > 0.0f ? 1.0f : 0.0f);
        for (auto& channel : bands)
            for (auto& f : channel)
                f.z1 = f.z2 = 0.0, f.type = -1;
        for (auto& f : solo)
            f.z1 = f.z2 = 0.0;
        // All six bands take one glide here, whatever the band count. For 512 samples at 48 kHz
        // that covers about 93% of the way to the target.
        update (6, maximumBlock);
    }

    void process (juce::AudioBuffer<float>& io)
    {
        const int numChannels = io.getNumChannels(), n = io.getNumSamples();
        outputGain.setTargetValue (gainOf (raw ("output")));
        const int bandCount = std::array<int, 3>{2, 4, 6}[static_cast<size_t> (juce::jlimit (0, 2, static_cast<int> (raw ("bandcount"))))];
        // Bands past the count neither glide nor run; they keep their coefficients and state until
        // the count includes them again.
        update (bandCount, n);

        // A band that is switched off still glides in update(), but its filter state stands still
        // because run() is skipped.
        bool on[2][6]{};
        for (int c = 0; c < numChannels; ++c)
            for (int b = 0; b < bandCount; ++b)
                on[c][b] = bandRaw (b, c, "on") > 0.5f;

        // The parameter is 0 for no solo and otherwise the band number plus one, so 3 solos band
        // index 2.
        const int soloBand = static_cast<int> (raw ("solo")) - 1;
        soloMix.setTargetValue (soloBand >= 0 ? 1.0f : 0.0f);
        if (soloBand >= 0)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                solo[static_cast<size_t> (c)].setTarget (designSolo (bandRaw (soloBand, c, "freq"), bandRaw (soloBand, c, "q"), fs));
                solo[static_cast<size_t> (c)].glide (glideAlpha (n));
            }
        }

        float inPeak[2]{}, outPeak[2]{};
        for (int i = 0; i < n; ++i)
        {
            // Both smoothers advance once per sample, outside the channel loop, so all channels
            // share the same gain and mix.
            const double g = outputGain.getNextValue();
            const double m = soloMix.getNextValue();
            for (int c = 0; c < numChannels; ++c)
            {
                const double x = io.getSample (c, i);
                // With the running peak as first argument, std::max keeps it when the sample is
                // NaN.
                inPeak[c] = std::max (inPeak[c], static_cast<float> (std::abs (x)));
                double y = x;
                for (int b = 0; b < bandCount; ++b)
                    if (on[c][b])
                        y = bands[static_cast<size_t> (c)][static_cast<size_t> (b)].run (y);

                // The soloed band is doubled. Once solo is off, the mix fades out from the
                // unfiltered input, as the solo filter no longer runs.
                const double s = soloBand >= 0 ? 2.0 * solo[static_cast<size_t> (c)].run (x) : x;
                double out = ((1.0 - m) * y + m * s) * g;
                // Testing the value as a float also catches results that are finite in double but
                // overflow float.
                if (! std::isfinite (static_cast<float> (out)))
                {
                    // The sample becomes silence and this channel's filter states are cleared,
                    // since a NaN left in z1 or z2 would return in every later sample.
                    // Coefficients and the other channel are left alone.
                    out = 0.0;
                    for (auto& f : bands[static_cast<size_t> (c)])
                        f.z1 = f.z2 = 0.0;
                    solo[static_cast<size_t> (c)].z1 = solo[static_cast<size_t> (c)].z2 = 0.0;
                }
                io.setSample (c, i, static_cast<float> (out));
                outPeak[c] = std::max (outPeak[c], std::abs (static_cast<float> (out)));
            }
        }

        for (int c = 0; c < std::min (numChannels, 2); ++c)
        {
            meter (inputLevel[c], inPeak[c]);
            meter (outputLevel[c], outPeak[c]);
        }
        // Without channels the first pair of meters still falls as if it had heard silence.
        if (numChannels == 0)
        {
            meter (inputLevel[0], 0.0f);
            meter (outputLevel[0], 0.0f);
        }
    }

    const ModelBiquad& band (int channel, int index) const { return bands[static_cast<size_t> (channel)][static_cast<size_t> (index)]; }

    float inputLevel[2]{-72.0f, -72.0f}, outputLevel[2]{-72.0f, -72.0f};

private:
    float raw (const juce::String& id) const { return processor.parameters.getRawParameterValue (id)->load(); }
    float bandRaw (int band, int channel, const char* suffix) const { return raw (QuiroEQProcessor::bandParameterID (band, channel, suffix)); }

    // One-pole glide with a 4 ms time constant: 192 samples at 48 kHz give 1 - 1/e, about 0.63,
    // and an empty block gives 0.
    double glideAlpha (int n) const { return juce::jlimit (0.0, 1.0, 1.0 - std::exp (-n / (fs * 0.004))); }

    void update (int bandCount, int n)
    {
        const double alpha = glideAlpha (n);
        // Both channels are updated even in mono, because the test compares the bands of both.
        for (int c = 0; c < 2; ++c)
        {
            for (int b = 0; b < bandCount; ++b)
            {
                auto& f = bands[static_cast<size_t> (c)][static_cast<size_t> (b)];
                const int type = static_cast<int> (bandRaw (b, c, "type"));
                const float freq = bandRaw (b, c, "freq"), gain = bandRaw (b, c, "gain"), q = bandRaw (b, c, "q");
                // Written as equalities so that a NaN always counts as changed.
                if (type != f.type || ! juce::exactlyEqual (freq, f.frequency) || ! juce::exactlyEqual (gain, f.gain) || ! juce::exactlyEqual (q, f.q))
                {
                    f.setTarget (designBand (type, freq, gain, q, fs));
                    f.type = type, f.frequency = freq, f.gain = gain, f.q = q;
                }
                // Outside the condition, so that a band keeps approaching its target in the blocks
                // after a change.
                f.glide (alpha);
            }
        }
    }

    // Rises at once and falls by at most 0.7 dB per call, whatever the block length: from -10 dB,
    // a peak of 0.1 (-20 dB) gives -10.7 dB. It does not go below -72 dB.
    static void meter (float& level, float peak)
    {
        const float db = peak > 0.0f ? std::max (20.0f * std::log10 (peak), -72.0f) : -72.0f;
        level = std::max (level - 0.7f, db);
    }

    // Held by reference, so the processor must outlive the model.
    QuiroEQProcessor& processor;
    double fs = 44100.0;
    std::array<std::array<ModelBiquad, 6>, 2> bands;
    std::array<ModelBiquad, 2> solo;
    juce::SmoothedValue<float> outputGain, soloMix;
};

struct ReferenceCase
{
    const char* name;
    double rate;
    int channels;
    bool channelsDiffer;
};

// One change of the parameters per block, walking through every band type,
// the band count, solo, the output level and the on switches.
void changeParameters (QuiroEQProcessor& p, int round, bool channelsDiffer)
{
    // One band changes per round. Round 9 gives channel 0 of band 3 type 4, 3100 Hz, 8 dB and q
    // 18, switched off, and also sets the band count to its middle choice.
    const int band = round % 6;
    const int type = (round / 2) % 7;
    const float frequencies[] = {16.0f, 90.0f, 700.0f, 3100.0f, 9000.0f, 22000.0f};
    const float qs[] = {0.15f, 0.7f, 2.5f, 9.0f, 18.0f};
    for (int channel = 0; channel < (channelsDiffer ? 2 : 1); ++channel)
    {
        const auto id = [&] (const char* suffix)
        { return QuiroEQProcessor::bandParameterID (band, channel, suffix); };
        // An offset of 3 gives the second channel other values: in round 9 it gets type 0, 16 Hz,
        // 11 dB and q 2.5, switched on.
        const int shift = channel * 3;
        setValue (p, id ("type"), static_cast<float> ((type + shift) % 7));
        setValue (p, id ("freq"), frequencies[(round + shift) % 6]);
        setValue (p, id ("gain"), static_cast<float> (((round * 7 + shift) % 37) - 18));
        setValue (p, id ("q"), qs[(round + shift) % 5]);
        setValue (p, id ("on"), (round + shift) % 5 == 4 ? 0.0f : 1.0f);
    }

    // Copies what the tree holds for channel 0, so that values channel 1 had before do not make
    // the two differ.
    if (! channelsDiffer)
        for (const char* suffix : {"type", "freq", "gain", "q", "on"})
            setValue (p, QuiroEQProcessor::bandParameterID (band, 1, suffix), rawValue (p, QuiroEQProcessor::bandParameterID (band, 0, suffix)));

    if (round % 9 == 0)
        setValue (p, "bandcount", static_cast<float> ((round / 9) % 3));
    if (round % 7 == 3)
        setValue (p, "output", static_cast<float> ((round % 5) * 9 - 18));
    // Solo is off half the time, so that the equalised path is heard too.
    if (round % 11 == 5)
        setValue (p, "solo", (round / 11) % 2 == 0 ? 0.0f : static_cast<float> ((round / 22) % 6 + 1));
}
} // namespace

class QuiroEQReference : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P (QuiroEQReference, OutputAndMetersFollowThePlainModel)
{
    const auto& config = GetParam();
    // The list of block sizes below includes 700 and 1300, so blocks longer than the prepared size
    // are covered as well.
    const int preparedBlock = 512;
    auto p = std::make_unique<QuiroEQProcessor>();
    if (config.channels == 1)
    {
        auto layout = p->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        ASSERT_TRUE (p->setBusesLayout (layout));
    }
    p->applyFactoryPreset (3);
    // Solo is on from the start, so prepare sets the mix directly to 1; round 5 is the first to
    // turn it off.
    setValue (*p, "solo", 1.0f);
    p->setRateAndBufferSizeDetails (config.rate, preparedBlock);

    ModelEqualiser model (*p);
    p->prepareToPlay (config.rate, preparedBlock);
    model.prepare (config.rate, preparedBlock);

    const int blockSizes[] = {512, 1, 37, 0, 256, 700, 3, 128, 1300, 64};
    // The fixed seed makes the noise, and so any failure, repeatable.
    juce::Random random (17);
    for (int round = 0; round < 160; ++round)
    {
        // A host may prepare again at another rate: every band is designed anew.
        if (round == 80)
        {
            p->setRateAndBufferSizeDetails (config.rate * 2.0, preparedBlock);
            p->prepareToPlay (config.rate * 2.0, preparedBlock);
            model.prepare (config.rate * 2.0, preparedBlock);
        }

        changeParameters (*p, round, config.channelsDiffer);
        const int n = blockSizes[round % 10];

        juce::AudioBuffer<float> block (config.channels, n);
        for (int c = 0; c < config.channels; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, 0.5f * std::sin (0.013f * static_cast<float> (round * 1000 + i) * static_cast<float> (c + 1)) + 0.2f * (random.nextFloat() - 0.5f));

        // Only the first channel gets the NaN, so the stereo cases also show that the second is
        // unaffected. Round 1 has a single sample and is skipped; round 14, with 256, is the first
        // to be hit.
        if (round % 13 == 1 && n > 10)
            block.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());

        // Processing works in place, so the model needs its own copy of the input before the
        // processor overwrites it.
        auto expected = block;
        model.process (expected);
        process (*p, block);

        for (int c = 0; c < config.channels; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (block.getSample (c, i), expected.getSample (c, i), 1.0e-5f + 1.0e-5f * std::abs (expected.getSample (c, i)))
                    << config.name << " round " << round << " channel " << c << " sample " << i;

        // Every band's coefficients and state, also of the bands that did not run.
        for (int c = 0; c < 2; ++c)
        {
            for (int b = 0; b < 6; ++b)
            {
                const auto& actual = p->getBandFilter (c, b);
                const auto& wanted = model.band (c, b);
                // Both lists must keep the same order; the field number in a failure message is
                // the index into them, so 5 means z1.
                const double got[] = {actual.b0, actual.b1, actual.b2, actual.a1, actual.a2, actual.z1, actual.z2};
                const double want[] = {wanted.b0, wanted.b1, wanted.b2, wanted.a1, wanted.a2, wanted.z1, wanted.z2};
                for (int k = 0; k < 7; ++k)
                    ASSERT_NEAR (got[k], want[k], 1.0e-9 * (1.0 + std::abs (want[k]))) << config.name << " round " << round << " channel " << c << " band " << b << " field " << k;
            }
        }

        // In mono the model's second pair of meters stays at its initial -72 dB, and the
        // processor's must match that too.
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_NEAR (p->inputLevelDb[static_cast<size_t> (c)].load(), model.inputLevel[c], 1.0e-3f) << config.name << " round " << round;
            ASSERT_NEAR (p->outputLevelDb[static_cast<size_t> (c)].load(), model.outputLevel[c], 1.0e-3f) << config.name << " round " << round;
        }
    }
}

// GoogleTest needs unique names without spaces or dots, so they are built from the channel
// settings and not from the name field.
INSTANTIATE_TEST_SUITE_P (Configurations,
                          QuiroEQReference,
                          ::testing::Values (ReferenceCase{"stereo alike 48k", 48000.0, 2, false},
                                             ReferenceCase{"stereo differing 96k", 96000.0, 2, true},
                                             ReferenceCase{"mono 44.1k", 44100.0, 1, false}),
                          [] (const auto& testInfo)
                          { return std::string (testInfo.param.channels == 1 ? "Mono" : (testInfo.param.channelsDiffer ? "StereoDiffering" : "StereoAlike")); });
