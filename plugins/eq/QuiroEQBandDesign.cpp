#include "QuiroEQBandDesign.h"

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double minimumQ = 0.12;
constexpr double maximumQ = 18.0;
constexpr double maximumPassQ = 1.0;
constexpr double minimumShelfSlope = 0.22;
constexpr double minimumSoloQ = 0.18;
constexpr double maximumSoloQ = 12.0;
constexpr double minimumFrequency = 16.0;
// As a fraction of the sample rate, where Nyquist is 0.5: at 48000 Hz the ceiling is 22800 Hz.
// Staying below Nyquist keeps sin(w0), and with it alpha, above zero.
constexpr double maximumFrequencyRatio = 0.475;

// A NaN fails both comparisons and comes out unchanged, so it reaches the coefficients and is
// caught by finiteOrPassThrough.
double clampFrequency (double frequency, double sampleRate) noexcept
{
    if (frequency < minimumFrequency)
        frequency = minimumFrequency;
    if (frequency > maximumFrequencyRatio * sampleRate)
        frequency = maximumFrequencyRatio * sampleRate;
    return frequency;
}

BiquadCoefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// One bad coefficient discards all five, since a mixture of designed and default values would be a
// different filter. The default has b0 = 1 and the rest 0, so output equals input.
BiquadCoefficients finiteOrPassThrough (const BiquadCoefficients& c) noexcept
{
    return areFinite (c) ? c : BiquadCoefficients{};
}

// How far a resonant shelf may rise above the plain shelf (slope 1) of the
// same gain and frequency, in dB.
constexpr double maximumResonanceOverPlainShelfDb = 12.0;

// The smallest square-root argument r of the shelf's alpha term that keeps the
// resonance within that bound. Both shelves come from one analogue prototype
// through the same bilinear map, so their ratio does not depend on frequency
// or rate: at log frequency t (about the corner) the resonant over the plain
// power response is (1 - m sech (t - a)) / (1 - m sech (t + a)), with
// m = 1 - r / 2 and a = ln A. That stays within the power bound B for every t
// as long as m <= (B - 1) / max over t of (B sech t - sech (t - 2 |a|)).
double smallestShelfRadicand (double A) noexcept
{
    const auto bound = std::pow (10.0, maximumResonanceOverPlainShelfDb / 10.0);
    const auto offset = 2.0 * std::abs (std::log (A));
    const auto sech = [] (double x)
    { return 1.0 / std::cosh (x); };

    // Newton's method on the slope from t = 0: the bound's term dominates, so
    // for every gain the maximum lies within 0.04 of 0, where the curvature
    // is strongly negative, and a few steps reach full precision.
    double t = 0.0;
    for (int step = 0; step < 6; ++step)
    {
        const auto near = sech (t), far = sech (t - offset);
        const auto nearTanh = std::tanh (t), farTanh = std::tanh (t - offset);
        const auto slope = -bound * near * nearTanh + far * farTanh;
        const auto curvature = -bound * near * (1.0 - 2.0 * nearTanh * nearTanh) + far * (1.0 - 2.0 * farTanh * farTanh);
        t = std::fmin (0.0, std::fmax (-1.0, t - slope / curvature));
    }

    const auto largestM = (bound - 1.0) / (bound * sech (t) - sech (t - offset));
    return 2.0 * (1.0 - largestM);
}

// The shelves' 2 sqrt(A) alpha term. A large slope and gain on the resonant
// shelves would push the poles toward (and past) the unit circle; the
// resonance is held at the largest that stays within the bound above, so the
// response is continuous in the slope. Any design whose argument is at least
// 2 / B needs no check: its power ratio can never exceed 1 / (1 - m) <= B.
double shelfBeta (double A, double s, double slope) noexcept
{
    auto radicand = (A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0;
    if (! (radicand >= 2.0 * std::pow (10.0, -maximumResonanceOverPlainShelfDb / 10.0)))
        radicand = std::fmax (radicand, smallestShelfRadicand (A));
    return 2.0 * std::sqrt (A) * (s / 2.0) * std::sqrt (radicand);
}
} // namespace

bool areFinite (const BiquadCoefficients& c) noexcept
{
    return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2)
           && std::isfinite (c.a1) && std::isfinite (c.a2);
}

BiquadCoefficients makeBandCoefficients (int type, double frequency, double gainDb, double q, double sampleRate) noexcept
{
    if (q < minimumQ)
        q = minimumQ;
    if (q > maximumQ)
        q = maximumQ;

    // A is the square root of the linear gain, because the bell and shelf formulas reach A * A: 12
    // dB gives A of about 2 and a gain of about 4.
    const auto A = std::pow (10.0, gainDb / 40.0);
    frequency = clampFrequency (frequency, sampleRate);

    const auto w0 = 2.0 * pi * frequency / sampleRate;
    const auto c = std::cos (w0);
    const auto s = std::sin (w0);

    // For these two types the gain at the cutoff equals q, so the cap keeps it at or below 0 dB
    // there. It has to come before alpha, which is computed from q.
    if (type == lowPassBand || type == highPassBand)
        q = std::fmin (q, maximumPassQ);

    const auto alpha = s / (2.0 * q);

    switch (type)
    {
        case bellBand:
            // The terms in A cancel at 0 dB, making numerator and denominator equal, so the band
            // is then transparent.
            return finiteOrPassThrough (normalise (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A));

        case lowShelfBand:
        case resonantLowShelfBand:
        {
            // The plain shelf ignores q; the resonant one uses it as the slope, so values above 1
            // steepen it. Gain settles at A * A towards 0 Hz and at 1 towards Nyquist.
            const auto slope = type == lowShelfBand ? 1.0 : std::fmax (q, minimumShelfSlope);
            const auto beta = shelfBeta (A, s, slope);
            return finiteOrPassThrough (normalise (A * ((A + 1.0) - (A - 1.0) * c + beta),
                                                   2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                                                   A * ((A + 1.0) - (A - 1.0) * c - beta),
                                                   (A + 1.0) + (A - 1.0) * c + beta,
                                                   -2.0 * ((A - 1.0) + (A + 1.0) * c),
                                                   (A + 1.0) + (A - 1.0) * c - beta));
        }

        case highShelfBand:
        case resonantHighShelfBand:
        {
            // Mirror image of the low shelf, with the sign of each cosine term flipped, so the
            // gain is reached towards Nyquist and 0 Hz stays at 1.
            const auto slope = type == highShelfBand ? 1.0 : std::fmax (q, minimumShelfSlope);
            const auto beta = shelfBeta (A, s, slope);
            return finiteOrPassThrough (normalise (A * ((A + 1.0) + (A - 1.0) * c + beta),
                                                   -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                                                   A * ((A + 1.0) + (A - 1.0) * c - beta),
                                                   (A + 1.0) - (A - 1.0) * c + beta,
                                                   2.0 * ((A - 1.0) - (A + 1.0) * c),
                                                   (A + 1.0) - (A - 1.0) * c - beta));
        }

        case lowPassBand:
            // Unity at 0 Hz and zero at Nyquist; gainDb has no part in either pass filter.
            return finiteOrPassThrough (normalise ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha));

        case highPassBand:
            return finiteOrPassThrough (normalise ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha));

        default:
            return {};
    }
}

BiquadCoefficients makeSoloBandpass (double frequency, double q, double sampleRate) noexcept
{
    frequency = clampFrequency (frequency, sampleRate);
    if (q < minimumSoloQ)
        q = minimumSoloQ;
    if (q > maximumSoloQ)
        q = maximumSoloQ;

    const auto w0 = 2.0 * pi * frequency / sampleRate;
    const auto alpha = std::sin (w0) / (2.0 * q);

    // b0 and b2 are opposite and b1 is zero, which blocks 0 Hz and Nyquist, while the gain at the
    // centre is exactly 1. The cascade's mixFrame doubles this output when it auditions a band.
    return finiteOrPassThrough ({alpha / (1.0 + alpha),
                                 0.0,
                                 -alpha / (1.0 + alpha),
                                 -2.0 * std::cos (w0) / (1.0 + alpha),
                                 (1.0 - alpha) / (1.0 + alpha)});
}

// The frequency is not clamped here, and sampleRate must be the one the coefficients were designed
// for, or the curve shifts along the frequency axis.
double getBiquadMagnitude (const BiquadCoefficients& c, double frequency, double sampleRate) noexcept
{
    const auto w = 2.0 * pi * frequency / sampleRate;
    // Holds z^-1 on the unit circle, hence the negative sine, so the polynomials below use
    // positive powers of it.
    const std::complex<double> z (std::cos (w), -std::sin (w));
    const auto numerator = c.b0 + c.b1 * z + c.b2 * z * z;
    const auto denominator = 1.0 + c.a1 * z + c.a2 * z * z;
    const auto h = numerator / denominator;
    return std::sqrt (h.real() * h.real() + h.imag() * h.imag());
}
