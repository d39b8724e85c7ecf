#pragma once

// Biquad designs for the equaliser's bands and the solo audition band-pass.
// Coefficients are normalised by a0: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct BiquadCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// Indices of the "type" parameter's choices.
enum BandType
{
    bellBand = 0,
    lowShelfBand = 1,
    highShelfBand = 2,
    lowPassBand = 3,
    highPassBand = 4,
    resonantLowShelfBand = 5,
    resonantHighShelfBand = 6
};

// Always returns finite, stable coefficients: a type outside the table, or
// non-finite input, gives a pass-through.
BiquadCoefficients makeBandCoefficients (int type, double frequency, double gainDb, double q, double sampleRate) noexcept;

// Constant 0 dB peak band-pass used to audition a band.
BiquadCoefficients makeSoloBandpass (double frequency, double q, double sampleRate) noexcept;

// Linear magnitude of the filter at the given frequency.
double getBiquadMagnitude (const BiquadCoefficients& coefficients, double frequency, double sampleRate) noexcept;

bool areFinite (const BiquadCoefficients& coefficients) noexcept;
