#include "ProcessorBench.h"
#include "VindrelProcessor.h"

namespace
{
// All twelve bands working over a wide range, with the level match on; the
// spectra run whatever the settings.
void configureFullRange (juce::AudioProcessor& processor)
{
    setPlainValue (processor, "depth", 0.8f);
    setPlainValue (processor, "sharpness", 0.6f);
    setPlainValue (processor, "low", 200.0f);
    setPlainValue (processor, "high", 16000.0f);
    setPlainValue (processor, "automakeup", 1.0f);
}
} // namespace

static void quiroTamerFullRange (benchmark::State& state)
{
    VindrelProcessor processor;
    runProcessorBenchmark (state, processor, configureFullRange);
}

// Factory defaults.
static void quiroTamerDefault (benchmark::State& state)
{
    VindrelProcessor processor;
    runProcessorBenchmark (state, processor);
}

BENCHMARK (quiroTamerFullRange)->Arg (512)->Arg (64);
BENCHMARK (quiroTamerDefault)->Arg (512)->Arg (64);
