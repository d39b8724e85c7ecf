#pragma once

#include "BenchParameters.h"
#include "QuiroEQProcessor.h"

// All six bands on, on both channels: a high-pass, two shelves and three
// bells, the busiest setting both the processor and the editor see.
inline void switchOnAllSixBands (QuiroEQProcessor& p)
{
    struct Band
    {
        int type;
        float frequency, gain, q;
    };
    const Band bands[] = {{highPassBand, 40.0f, 0.0f, 0.7f}, {lowShelfBand, 120.0f, 2.0f, 0.7f}, {bellBand, 400.0f, -3.0f, 1.2f}, {bellBand, 1800.0f, 2.5f, 0.9f}, {bellBand, 5200.0f, -1.5f, 2.0f}, {highShelfBand, 11000.0f, 3.0f, 0.7f}};

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int band = 0; band < 6; ++band)
        {
            const auto& b = bands[band];
            setPlainValue (p, QuiroEQProcessor::bandParameterID (band, channel, "on"), 1.0f);
            setPlainValue (p, QuiroEQProcessor::bandParameterID (band, channel, "type"), static_cast<float> (b.type));
            setPlainValue (p, QuiroEQProcessor::bandParameterID (band, channel, "freq"), b.frequency);
            setPlainValue (p, QuiroEQProcessor::bandParameterID (band, channel, "gain"), b.gain);
            setPlainValue (p, QuiroEQProcessor::bandParameterID (band, channel, "q"), b.q);
        }
    }
}
