#include "ProcessorBench.h"
#include "QuiroDeEssProcessor.h"

namespace
{
void setParameter (juce::AudioProcessor& processor, const char* id, float value)
{
    auto& p = static_cast<QuiroDeEssProcessor&> (processor);
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A threshold low enough that the signal's noise bursts are reduced.
void configureWorking (juce::AudioProcessor& processor, float mode)
{
    setParameter (processor, "threshold", -30.0f);
    setParameter (processor, "range", 12.0f);
    setParameter (processor, "mode", mode);
    setParameter (processor, "lookahead", 1.0f);
}
} // namespace

static void quiroDeEssSplitLookahead (benchmark::State& state)
{
    QuiroDeEssProcessor processor;
    runProcessorBenchmark (state, processor, [] (juce::AudioProcessor& p)
                           { configureWorking (p, 1.0f); });
}

static void quiroDeEssWideLookahead (benchmark::State& state)
{
    QuiroDeEssProcessor processor;
    runProcessorBenchmark (state, processor, [] (juce::AudioProcessor& p)
                           { configureWorking (p, 0.0f); });
}

BENCHMARK (quiroDeEssSplitLookahead)->Arg (512)->Arg (64);
BENCHMARK (quiroDeEssWideLookahead)->Arg (512)->Arg (64);
