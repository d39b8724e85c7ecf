/*
 * Times the clipper on the shared music signal at shape 0 and at shape 0.6, with clip and ceiling
 * held equal so that the two results can be compared.
 */
#include "ProcessorBench.h"
#include "QuiroClipProcessor.h"

namespace
{
void configureClipper (juce::AudioProcessor& processor, float shape)
{
    setPlainValue (processor, "clip", 12.0f);
    setPlainValue (processor, "ceiling", -1.0f);
    setPlainValue (processor, "shape", shape);
}
} // namespace

static void quiroClipHard (benchmark::State& state)
{
    QuiroClipProcessor processor;
    runProcessorBenchmark (state, processor, [] (juce::AudioProcessor& p)
                           { configureClipper (p, 0.0f); });
}

static void quiroClipCharacter (benchmark::State& state)
{
    QuiroClipProcessor processor;
    runProcessorBenchmark (state, processor, [] (juce::AudioProcessor& p)
                           { configureClipper (p, 0.6f); });
}

// Arg is the block size in samples: 64 makes eight calls where 512 makes one.
BENCHMARK (quiroClipHard)->Arg (512)->Arg (64);
BENCHMARK (quiroClipCharacter)->Arg (512)->Arg (64);
