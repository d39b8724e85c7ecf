// A DAW-like storm that every module's processor must survive: the audio
// thread processes blocks and applies host automation while the message thread
// saves and restores state, moves every parameter, changes programs, applies
// presets and opens, paints and closes the editor. Run it in the thread
// sanitizer tree (scripts/sanitize.sh tsan) to check the two threads' sharing.
#include "AllocationCounter.h"
#include "KitTestSupport.h"
#include "MusicSignal.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <thread>

namespace
{
std::unique_ptr<juce::AudioProcessor> makeProcessor()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

void setEveryParameter (juce::AudioProcessor& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (dist (rng));
}

juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (juce::AudioProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

// The value in the parameter's own units, as the processor reads it. A
// switch set to 0.96 by automation reads as on, and a restore that finds it
// on leaves the normalised 0.96 in place, so normalised values can differ
// where the processor sees none.
float plainValue (juce::AudioProcessorParameter& param)
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&param))
        return ranged->convertFrom0to1 (ranged->getValue());
    return param.getValue();
}

juce::String describe (const juce::MemoryBlock& state)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize())))
        return xml->toString();
    return "(not a state block)";
}

// The box whose items are the processor's program names: the preset box
// that an editor applies factory presets with.
juce::ComboBox* findPresetBox (juce::Component& component, juce::AudioProcessor& p)
{
    if (auto* box = dynamic_cast<juce::ComboBox*> (&component); box != nullptr && box->getNumItems() == p.getNumPrograms())
    {
        bool matches = true;
        for (int i = 0; i < box->getNumItems() && matches; ++i)
            matches = box->getItemText (i) == p.getProgramName (i);
        if (matches)
            return box;
    }

    for (auto* child : component.getChildren())
        if (auto* box = findPresetBox (*child, p))
            return box;

    return nullptr;
}

// The host's audio thread: processBlock in a loop under the processor's
// callback lock, and every few blocks one parameter set from host
// automation, which JUCE's VST3 wrapper does on this thread with
// setValueNotifyingHost when the value changed.
class HostAudioThread
{
public:
    HostAudioThread (juce::AudioProcessor& processorToRun, double rate, int blockSize)
        : processor (processorToRun)
        , maxBlockSize (blockSize)
        , signal (makeMusicSignal (rate, static_cast<int> (rate)))
        , buffer (std::max ({processorToRun.getTotalNumInputChannels(), processorToRun.getTotalNumOutputChannels(), 1}), blockSize)
    {
    }

    ~HostAudioThread() { stop(); }

    void start()
    {
        thread = std::thread ([this]
                              { run(); });
    }

    void stop()
    {
        stopRequested = true;
        if (thread.joinable())
            thread.join();
    }

    int blocks() const { return processedBlocks.load(); }
    std::size_t heapCalls() const { return heapCount.load(); }
    std::size_t locks() const { return lockCount.load(); }
    int nonFiniteBlocks() const { return nonFinite.load(); }

private:
    void run()
    {
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> dist (0.0f, 1.0f);
        const auto& parameters = processor.getParameters();
        juce::MidiBuffer midi;
        int position = 0;

        for (int block = 0; ! stopRequested.load(); ++block)
        {
            // Mostly full blocks, now and then a short one as hosts send around loop points.
            const int n = block % 7 == 6 ? maxBlockSize / 3 + 1 : maxBlockSize;
            if (position + n > signal.getNumSamples())
                position = 0;

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            for (int ch = 0; ch < view.getNumChannels(); ++ch)
                view.copyFrom (ch, 0, signal, ch % signal.getNumChannels(), position, n);
            position += n;

            if (block % 3 == 0 && ! parameters.isEmpty())
            {
                auto* param = parameters[block / 3 % parameters.size()];
                const auto value = dist (rng);
                if (! juce::approximatelyEqual (param->getValue(), value))
                    param->setValueNotifyingHost (value);
            }

            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                // Armed inside the callback lock: the host takes that one, not processBlock.
                AllocationCounter::Scope scope;
                processor.processBlock (view, midi);
                const auto counts = scope.counts();
                heapCount += counts.allocations + counts.releases;
                lockCount += counts.locks;
            }

            if (! isFinite (view))
                ++nonFinite;
            ++processedBlocks;
        }
    }

    bool isFinite (const juce::AudioBuffer<float>& view) const
    {
        for (int ch = 0; ch < processor.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < view.getNumSamples(); ++i)
                if (! std::isfinite (view.getSample (ch, i)))
                    return false;
        return true;
    }

    juce::AudioProcessor& processor;
    const int maxBlockSize;
    const juce::AudioBuffer<float> signal;
    juce::AudioBuffer<float> buffer;
    std::thread thread;
    std::atomic<bool> stopRequested{false};
    std::atomic<int> processedBlocks{0}, nonFinite{0};
    std::atomic<std::size_t> heapCount{0}, lockCount{0};
};

// The host's plug-in window, open while the message thread keeps working:
// its timer, attachments and repaints run between the other calls.
class OpenEditor
{
public:
    explicit OpenEditor (juce::AudioProcessor& p)
        : processor (p)
        , editor (p.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
        kittest::pumpMessages (30);
    }

    bool isOpen() const { return editor != nullptr; }

    // As a user picks a preset from the editor's box, where it has one.
    void applyPreset (int index)
    {
        if (auto* box = findPresetBox (*editor, processor))
            box->setSelectedItemIndex (index, juce::sendNotificationSync);
        kittest::pumpMessages (20);
    }

    bool paints()
    {
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        kittest::pumpMessages (20);
        return ! image.isNull();
    }

private:
    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

// "Editor" in the name: it shows windows, so it takes its turn on the X display.
TEST (ConcurrentHostWithEditor, AudioThreadStaysCleanAndStateRecallsExactly)
{
    // The state that is restored at the end, made away from any storm.
    juce::MemoryBlock reference;
    {
        auto source = makeProcessor();
        std::mt19937 rng (99);
        setEveryParameter (*source, rng);
        source->setCurrentProgram (source->getNumPrograms() - 1);
        reference = stateOf (*source);
    }

    auto p = makeProcessor();
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    p->prepareToPlay (rate, blockSize);

    std::mt19937 rng (5);
    const auto startState = stateOf (*p);
    HostAudioThread audio (*p, rate, blockSize);
    audio.start();

    const int numPrograms = std::max (1, p->getNumPrograms());
    for (int round = 0; round < 12; ++round)
    {
        // Two rounds in three with the window open, as users keep it up.
        std::optional<OpenEditor> window;
        if (p->hasEditor() && round % 3 != 2)
        {
            window.emplace (*p);
            ASSERT_TRUE (window->isOpen());
        }

        const auto saved = stateOf (*p);
        setEveryParameter (*p, rng);
        kittest::pumpMessages (10);

        p->setCurrentProgram (round % numPrograms);
        EXPECT_EQ (p->getCurrentProgram(), round % numPrograms);

        if (window)
            window->applyPreset ((round * 5) % numPrograms);

        restore (*p, round % 2 == 0 ? saved : startState);
        kittest::pumpMessages (10);

        if (window)
        {
            EXPECT_TRUE (window->paints());
        }
    }

    audio.stop();
    kittest::pumpMessages (50);
    p->releaseResources();

    EXPECT_GT (audio.blocks(), 0);
    EXPECT_EQ (audio.heapCalls(), 0u);
    EXPECT_EQ (audio.locks(), 0u);
    EXPECT_EQ (audio.nonFiniteBlocks(), 0);

    restore (*p, reference);
    kittest::pumpMessages (20);

    auto calm = makeProcessor();
    restore (*calm, reference);

    const auto afterStorm = stateOf (*p);
    const auto withoutStorm = stateOf (*calm);
    EXPECT_TRUE (afterStorm == withoutStorm) << "after the storm:\n"
                                             << describe (afterStorm) << "\nwithout it:\n"
                                             << describe (withoutStorm);
    EXPECT_EQ (p->getCurrentProgram(), calm->getCurrentProgram());

    const auto& stormed = p->getParameters();
    const auto& fresh = calm->getParameters();
    ASSERT_EQ (stormed.size(), fresh.size());
    for (int i = 0; i < stormed.size(); ++i)
        EXPECT_EQ (plainValue (*stormed[i]), plainValue (*fresh[i])) << stormed[i]->getName (64);
}
