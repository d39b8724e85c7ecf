/*
 * Turns a band's type, frequency, gain and q into the five coefficients of one second-order
 * filter, and can also evaluate such a filter's response. Both designers first pull frequency and
 * q into a workable range, then derive the angle w0 and the trigonometric terms from the limited
 * values. The band formulas yield six raw terms that are divided by a0, while the solo band-pass
 * divides as it goes. Each computed result passes a finiteness check before it is returned. No
 * state is kept between calls.
 */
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

// The shelves' 2 sqrt(A) alpha term. Past the slope at which the square
// root's argument reaches zero (large slope and gain on the resonant
// shelves) the poles would sit on or beyond the unit circle; there the
// shelf falls back to the plain slope of 1, keeping its frequency and gain.
double shelfBeta (double A, double s, double slope) noexcept
{
    // A gain of 0 dB (A = 1) leaves 2 / slope, which is positive. With A = 2 (about 12 dB) and
    // slope 18 it is 2.5 * (1/18 - 1) + 2, about -0.36, so the fallback applies.
    auto radicand = (A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0;
    // Written as a negated comparison so that NaN takes the fallback too.
    if (! (radicand > 0.0))
        radicand = 2.0;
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
