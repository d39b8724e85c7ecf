#include "ProcessorBench.h"
#include "VindrelProcessor.h"

namespace
{
void setParameter (juce::AudioProcessor& processor, const char* id, float value)
{
    auto& p = static_cast<VindrelProcessor&> (processor);
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// All twelve bands working over a wide range, with the level match on; the
// spectra run whatever the settings.
void configureFullRange (juce::AudioProcessor& processor)
{
    setParameter (processor, "depth", 0.8f);
    setParameter (processor, "sharpness", 0.6f);
    setParameter (processor, "low", 200.0f);
    setParameter (processor, "high", 16000.0f);
    setParameter (processor, "automakeup", 1.0f);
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
