/*
 * Times the clip processor on the shared music signal, once through its plain clip and once
 * through its character blend, each at two block sizes.
 */
#include "ProcessorBench.h"
#include "QuiroClipProcessor.h"

namespace
{
    void setParameter (juce::AudioProcessor& processor, const char* id, float value)
    {
        auto& clip = static_cast<QuiroClipProcessor&> (processor);
        auto* parameter = clip.parameters.getParameter (id);
        // The setter takes 0 to 1, so 12 dB on the 0 to 24 dB clip range goes in as 0.5.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Shape 0 selects the hard path, 0.6 the blend with exponent 8 - 6 x 0.6 = 4.4.
    void configureClipper (juce::AudioProcessor& processor, float shape)
    {
        setParameter (processor, "clip", 12.0f);
        setParameter (processor, "ceiling", -1.0f);
        setParameter (processor, "shape", shape);
    }
} // namespace

static void quiroClipHard (benchmark::State& state)
{
    QuiroClipProcessor processor;
    runProcessorBenchmark (state, processor, [] (juce::AudioProcessor& p) { configureClipper (p, 0.0f); });
}

static void quiroClipCharacter (benchmark::State& state)
{
    QuiroClipProcessor processor;
    runProcessorBenchmark (state, processor, [] (juce::AudioProcessor& p) { configureClipper (p, 0.6f); });
}

BENCHMARK (quiroClipHard)->Arg (512)->Arg (64);
BENCHMARK (quiroClipCharacter)->Arg (512)->Arg (64);
