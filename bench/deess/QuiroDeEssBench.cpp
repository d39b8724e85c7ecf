/*
 * Times the de-esser in modes 1 and 0 with equal threshold, range and lookahead, so a difference
 * between the results comes from the mode.
 */
#include "ProcessorBench.h"
#include "QuiroDeEssProcessor.h"

namespace
{
// A threshold low enough that the signal's noise bursts are reduced.
void configureWorking (juce::AudioProcessor& processor, float mode)
{
    // The signal's bursts last 0.07 s in each second, so about 7 % of the timed frames carry one
    // and the average mostly reflects the material between them.
    setPlainValue (processor, "threshold", -30.0f);
    setPlainValue (processor, "range", 12.0f);
    setPlainValue (processor, "mode", mode);
    setPlainValue (processor, "lookahead", 1.0f);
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
