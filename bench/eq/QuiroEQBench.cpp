/*
 * Times the EQ processor with all its configured bands switched on, once with the editorOpen flag
 * cleared and once with it set. Both runs share one configuration function and differ in that flag
 * alone, so the gap between their results is the cost of what the flag turns on.
 */
#include "ProcessorBench.h"
#include "QuiroEQProcessor.h"

namespace
{
void setValue (QuiroEQProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// All six bands on both channels: a high-pass, two shelves and three bells.
void configureAllBands (QuiroEQProcessor& p, bool analyzerFeed)
{
    struct Band
    {
        int type;
        float frequency, gain, q;
    };
    const Band bands[] = {{highPassBand, 40.0f, 0.0f, 0.7f}, {lowShelfBand, 120.0f, 2.0f, 0.7f}, {bellBand, 400.0f, -3.0f, 1.2f}, {bellBand, 1800.0f, 2.5f, 0.9f}, {bellBand, 5200.0f, -1.5f, 2.0f}, {highShelfBand, 11000.0f, 3.0f, 0.7f}};

    // Parameter ids are built per band and channel, so both channels must be written: 6 bands x 2
    // channels x 5 values makes 60 writes.
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int band = 0; band < 6; ++band)
        {
            const auto& b = bands[band];
            setValue (p, QuiroEQProcessor::bandParameterID (band, channel, "on"), 1.0f);
            setValue (p, QuiroEQProcessor::bandParameterID (band, channel, "type"), static_cast<float> (b.type));
            setValue (p, QuiroEQProcessor::bandParameterID (band, channel, "freq"), b.frequency);
            setValue (p, QuiroEQProcessor::bandParameterID (band, channel, "gain"), b.gain);
            setValue (p, QuiroEQProcessor::bandParameterID (band, channel, "q"), b.q);
        }
    }

    setValue (p, "analyzermode", 2.0f);
    // No editor is created here, so the flag is set by hand, before the runner prepares the
    // processor.
    p.editorOpen.store (analyzerFeed);
}
} // namespace

static void quiroEQAllBands (benchmark::State& state)
{
    QuiroEQProcessor processor;
    // The cast holds because the runner passes back the very processor it was given.
    runProcessorBenchmark (state, processor, [] (juce::AudioProcessor& p)
                           { configureAllBands (static_cast<QuiroEQProcessor&> (p), false); });
}

static void quiroEQAllBandsAnalyzerFeed (benchmark::State& state)
{
    QuiroEQProcessor processor;
    runProcessorBenchmark (state, processor, [] (juce::AudioProcessor& p)
                           { configureAllBands (static_cast<QuiroEQProcessor&> (p), true); });
}

BENCHMARK (quiroEQAllBands)->Arg (512)->Arg (64);
BENCHMARK (quiroEQAllBandsAnalyzerFeed)->Arg (512)->Arg (64);
