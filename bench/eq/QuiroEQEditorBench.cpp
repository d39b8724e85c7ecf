#include "EditorPaintBench.h"
#include "MusicSignal.h"
#include "QuiroEQBenchBands.h"
#include "QuiroEQEditor.h"
#include "QuiroEQProcessor.h"

namespace
{
// Every band of both channels on, six shown, both spectra drawn.
void configureBusyEditor (QuiroEQProcessor& p)
{
    switchOnAllSixBands (p);
    setPlainValue (p, "bandcount", 2.0f);
    setPlainValue (p, "analyzermode", 3.0f);
    setPlainValue (p, "solo", 4.0f);
    p.inputLevelDb[0] = -8.0f;
    p.inputLevelDb[1] = -9.5f;
    p.outputLevelDb[0] = -0.5f;
    p.outputLevelDb[1] = -6.0f;
}

// What the editor's timer does each tick: the processor has pushed another
// 1024 samples (two blocks, a few tens of microseconds of the measured time)
// and the editor folds them into its spectrum, one FFT frame every other tick.
struct AnalyserFeed
{
    explicit AnalyserFeed (QuiroEQProcessor& p)
        : processor (p)
    {
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void pushTwoBlocks()
    {
        for (int i = 0; i < 2; ++i)
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, music, channel, position, blockSize);
            processor.processBlock (block, midi);
            position = (position + blockSize) % (music.getNumSamples() - blockSize);
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    QuiroEQProcessor& processor;
    juce::AudioBuffer<float> music = makeMusicSignal (sampleRate, 48000);
    juce::AudioBuffer<float> block{2, blockSize};
    juce::MidiBuffer midi;
    int position = 0;
};

void runEqEditorBenchmark (benchmark::State& state, bool dragging)
{
    QuiroEQProcessor processor;
    configureBusyEditor (processor);
    AnalyserFeed feed (processor);

    QuiroEQEditor editor (processor);
    editor.selectBand (3);

    // Let the spectra rise to the music before timing.
    for (int tick = 0; tick < 40; ++tick)
    {
        feed.pushTwoBlocks();
        editor.updateAnalyzer();
    }

    auto gain = 2.5f;
    runEditorPaintBenchmark (state,
                             editor,
                             [&]
                             {
                                 feed.pushTwoBlocks();
                                 editor.updateAnalyzer();

                                 // A node drag changes one band's curve on every tick.
                                 if (dragging)
                                 {
                                     gain = gain > 0.0f ? -2.5f : 2.5f;
                                     for (int channel = 0; channel < 2; ++channel)
                                     {
                                         // The tree's own lookup: cheap beside the paint it is timed with.
                                         auto* parameter = processor.parameters.getParameter (QuiroEQProcessor::bandParameterID (3, channel, "gain"));
                                         parameter->setValueNotifyingHost (parameter->convertTo0to1 (gain));
                                     }
                                 }
                             });
}
} // namespace

static void quiroEQEditorPaint (benchmark::State& state)
{
    runEqEditorBenchmark (state, false);
}

static void quiroEQEditorPaintWhileDragging (benchmark::State& state)
{
    runEqEditorBenchmark (state, true);
}

BENCHMARK (quiroEQEditorPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (quiroEQEditorPaintWhileDragging)->Unit (benchmark::kMillisecond);
