/*
 * Times the equaliser with six bands on per channel, once with the processor's editorOpen flag
 * clear and once with it set; no editor is created.
 */
#include "ProcessorBench.h"
#include "QuiroEQBenchBands.h"
#include "QuiroEQProcessor.h"

namespace
{
// All six bands, with or without the editor's analyser feed.
void configureAllBands (QuiroEQProcessor& p, bool analyzerFeed)
{
    switchOnAllSixBands (p);
    setPlainValue (p, "analyzermode", 2.0f);
    // A member of the processor rather than a parameter, so setPlainValue cannot reach it and this
    // function needs the concrete type.
    p.editorOpen.store (analyzerFeed);
}
} // namespace

static void quiroEQAllBands (benchmark::State& state)
{
    QuiroEQProcessor processor;
    // The downcast holds because the runner passes back the processor declared above.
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
