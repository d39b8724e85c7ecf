#include "EditorPaintBench.h"
#include "MusicSignal.h"
#include "QuiroDeEssEditor.h"
#include "QuiroDeEssProcessor.h"

// One repaint of the whole editor with a full history: twelve seconds of the
// music signal, so all four history paths carry their 360 points.
static void quiroDeEssEditorPaint (benchmark::State& state)
{
    QuiroDeEssProcessor processor;
    setPlainValue (processor, "threshold", -24.0f);
    setPlainValue (processor, "range", 12.0f);

    processor.prepareToPlay (48000.0, 512);
    auto music = makeMusicSignal (48000.0, 48000 * 12);
    juce::MidiBuffer midi;
    for (int pos = 0; pos + 512 <= music.getNumSamples(); pos += 512)
    {
        juce::AudioBuffer<float> block (music.getArrayOfWritePointers(), 2, pos, 512);
        processor.processBlock (block, midi);
    }

    QuiroDeEssEditor editor (processor);
    runEditorPaintBenchmark (state, editor);
}

BENCHMARK (quiroDeEssEditorPaint)->Unit (benchmark::kMillisecond);
