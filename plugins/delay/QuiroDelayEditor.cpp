/*
 * Draws the delay's window and ties its knobs, boxes and toggles to the processor's parameters.
 * The constructor fills the boxes, attaches the controls and starts a timer. After that the
 * attachments carry parameter values, while the timer polls the sync mode and current program and
 * asks for a repaint. Painting reads the tempo and delay time the processor publishes and turns
 * them into text and bars through the QuiroDelayDisplay functions, which keep no state. The
 * processor is held by reference, so it has to outlive the editor.
 */
#include "QuiroDelayEditor.h"

#include "QuiroDelayProcessor.h"
#include "QuiroPresetBox.h"
#include "VeskarEditorChrome.h"

#include <cmath>

namespace
{
constexpr int editorWidth = 820;
constexpr int editorHeight = 500;
constexpr int timerIntervalMs = 50;
// Index of "freetime" in knobSpecs. timerCallback enables and disables that knob by position, so
// reordering the table means changing this as well.
constexpr std::size_t freeTimeKnob = 7;

using VeskarEditorChrome::editorFont;

const VeskarEditorChrome::Header header{"QUIRODELAY",
                                        "TEMPO-SYNCED ECHO PROCESSOR  /  v1.0",
                                        {31.0f, 18.0f, 310.0f, 16.0f},
                                        {30.0f, 38.0f, 300.0f, 34.0f},
                                        {31.0f, 70.0f, 350.0f, 16.0f},
                                        28.0f,
                                        10.0f};

// The id must match one registered by makeLayout in the processor. The caption is free text:
// "duck" is shown as SIDECHAIN AMOUNT.
struct KnobSpec
{
    const char* parameterId;
    const char* caption;
};

// Array order, which is also the knob row from left to right.
constexpr KnobSpec knobSpecs[] = {
    {"feedback", "FEEDBACK"},
    {"lowcut", "LOW CUT"},
    {"highcut", "HIGH CUT"},
    {"character", "CHARACTER"},
    {"duck", "SIDECHAIN AMOUNT"},
    {"mix", "MIX"},
    {"output", "OUTPUT"},
    {"freetime", "FREE TIME"},
};
} // namespace

//==============================================================================
namespace QuiroDelayDisplay
{
EchoBar echoBar (int index, float feedback, bool pingPong, int width) noexcept
{
    // A NaN would survive the clamp and spoil the bar's geometry, so a value that is not finite is
    // drawn as zero feedback.
    const auto shownFeedback = std::isfinite (feedback) ? juce::jlimit (0.0f, 1.0f, feedback) : 0.0f;
    // Level of this repeat relative to the first. Index 0 gives 1 even without feedback, so the
    // first bar is 60 pixels high at any setting. At feedback 0.5, bar 2 gets a = 0.25, which
    // makes it 28.5 pixels high with alpha 0.425, stored as 108.
    const auto a = std::pow (shownFeedback, (float) index);
    const auto height = a * 42.0f + 18.0f;
    const auto centreY = pingPong && index % 2 == 1 ? 213.5f : 177.5f;
    const auto alpha = juce::jlimit (0.0f, 1.0f, a * 0.7f + 0.25f);
    const auto displayWidth = (float) (width - 70);
    // Spreads the seven bar centres evenly from 70 to width - 70; the final 4 is half a bar's
    // width. At width 820 the left edges run from 66 to 746.
    const auto x = (displayWidth - 70.0f) * (float) index / 6.0f + 70.0f - 4.0f;

    return {{x, centreY - height / 2.0f, 8.0f, height}, (juce::uint8) juce::roundToInt (alpha * 255.0f)};
}

juce::String tempoText (float bpm)
{
    return "HOST  " + juce::String (bpm, 1) + " BPM";
}

juce::String delayTimeText (float milliseconds)
{
    return juce::String ((double) milliseconds, 0) + " ms";
}

juce::String modeText (bool synced, bool pingPong)
{
    return juce::String (synced ? "SYNCED" : "FREE") + (pingPong ? " PING PONG" : " MONO");
}
} // namespace QuiroDelayDisplay

//==============================================================================
QuiroDelayEditor::QuiroDelayEditor (QuiroDelayProcessor& p)
    : AudioProcessorEditor (p)
    , processorRef (p)
    , controlLookAndFeel (juce::Colour::fromString ("ff78d6b1"))
{
    setLookAndFeel (&controlLookAndFeel);

    controlLookAndFeel.setBoxAndMenuColours (paletteControl, paletteDimText.withAlpha (0.35f));

    // Knob i takes row i of the table, so the two arrays must keep the same length and order.
    for (std::size_t i = 0; i < knobs.size(); ++i)
        setupKnob (knobs[i], knobSpecs[i].parameterId, knobSpecs[i].caption);

    // Item ids start at 1 because a combo box uses 0 for "nothing selected". The list must be
    // complete before the attachment below selects the parameter's current choice in it.
    divisionBox.addItemList (QuiroDelayProcessor::getDivisionChoices(), 1);
    addAndMakeVisible (divisionBox);

    QuiroPresetBox::addPresetNames (presetBox, QuiroDelayProcessor::getFactoryPresets());

    // Selected silently and before onChange is set, so opening the window does not apply the
    // preset again over values changed since.
    presetBox.setSelectedItemIndex (processorRef.currentProgram.load(), juce::dontSendNotification);
    presetBox.onChange = [this]
    { applySelectedPreset(); };
    addAndMakeVisible (presetBox);

    for (auto* toggle : {&syncButton, &pingPongButton, &sidechainButton})
    {
        VeskarEditorChrome::styleToggle (*toggle, delayAccentColour);
        addAndMakeVisible (*toggle);
    }

    divisionAttachment = attachToParameter<ComboBoxAttachment> (processorRef.parameters, "division", divisionBox);
    syncAttachment = attachToParameter<ButtonAttachment> (processorRef.parameters, "syncmode", syncButton);
    pingPongAttachment = attachToParameter<ButtonAttachment> (processorRef.parameters, "pingpong", pingPongButton);
    sidechainAttachment = attachToParameter<ButtonAttachment> (processorRef.parameters, "sidechain", sidechainButton);

    setResizable (false, false);
    // Calls resized, so the size is set once the controls are ready to be laid out.
    setSize (editorWidth, editorHeight);
    startTimer (timerIntervalMs);
}

QuiroDelayEditor::~QuiroDelayEditor()
{
    stopTimer();
    // The look and feel is a member of this editor. Neither the parent nor the editor itself may
    // still refer to it when it is destroyed.
    VeskarEditorChrome::takeLookAndFeelBackFromParent (*this);
    setLookAndFeel (nullptr);
}

void QuiroDelayEditor::setupKnob (ControlKnob& knob, const char* parameterId, const char* caption)
{
    setUpKnob (*this, knob.slider, knob.label, caption, {80, 20, delayAccentColour, paletteControl, paletteDimText, editorFont (10.0f, true)});
    knob.attach (processorRef.parameters, parameterId);
}

void QuiroDelayEditor::applySelectedPreset()
{
    processorRef.applyFactoryPreset (presetBox.getSelectedItemIndex());
}

bool QuiroDelayEditor::isSynced() const
{
    return rawParameterValue (processorRef.parameters, "syncmode") > 0.5f;
}

//==============================================================================
void QuiroDelayEditor::timerCallback()
{
    // Polling also catches changes made by host automation. Only the time control that applies
    // stays enabled: the division box when synced, the free time knob otherwise.
    const bool synced = isSynced();
    syncButton.setButtonText (synced ? "SYNC" : "FREE");
    divisionBox.setEnabled (synced);
    knobs[freeTimeKnob].slider.setEnabled (! synced);

    // The program can also change without this box, through setCurrentProgram or a restored state.
    QuiroPresetBox::followProgram (presetBox, processorRef.currentProgram.load());

    repaint();
}

void QuiroDelayEditor::parentHierarchyChanged()
{
    VeskarEditorChrome::lendLookAndFeelToParent (*this, controlLookAndFeel);
}

void QuiroDelayEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    presetBox.setBounds (w - 235, 32, 195, 28);
    syncButton.setBounds (35, 275, 85, 32);
    divisionBox.setBounds (125, 275, 150, 32);
    pingPongButton.setBounds (290, 275, 120, 32);
    sidechainButton.setBounds (420, 275, 125, 32);

    // Integer division: at width 820 each of the eight cells is 93 pixels wide, leaving 6 spare on
    // the right.
    const auto cell = (w - 70) / 8;
    for (int i = 0; i < (int) knobs.size(); ++i)
    {
        auto& knob = knobs[(std::size_t) i];
        knob.label.setBounds (35 + i * cell, h - 165, cell, 20);
        knob.slider.setBounds (39 + i * cell, h - 141, juce::jmax (cell - 8, 0), 102);
    }
}

//==============================================================================
void QuiroDelayEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    VeskarEditorChrome::paintBackdrop (g, w, h, 14);
    VeskarEditorChrome::paintHeader (g, header);
    paintDisplay (g);
}

void QuiroDelayEditor::paintDisplay (juce::Graphics& g)
{
    using namespace QuiroDelayDisplay;

    const auto w = getWidth();
    const auto displayWidth = w - 70;

    g.setColour (paletteControl);
    g.fillRoundedRectangle (juce::Rectangle<float> (35.0f, 105.0f, (float) displayWidth, 155.0f), 8.0f);

    g.setColour (paletteDimText);
    g.setFont (editorFont (9.0f, true));
    // Both readouts sit 12 pixels inside the panel's edges, which are at 35 and 785 for width 820.
    g.drawText (tempoText (processorRef.hostBpm.load()), juce::Rectangle<float> (47.0f, 115.0f, 140.0f, 16.0f), juce::Justification::centredLeft, true);
    g.drawText (delayTimeText (processorRef.delayTimeMs.load()), juce::Rectangle<float> ((float) (displayWidth + 35 - 100), 115.0f, 88.0f, 16.0f), juce::Justification::centredRight, true);

    const auto feedback = rawParameterValue (processorRef.parameters, "feedback");
    const bool pingPong = rawParameterValue (processorRef.parameters, "pingpong") > 0.5f;

    // Draws the faint centre line only if its width, w - 100, is positive.
    if (w - 50 > 50)
    {
        g.setColour (paletteText.withAlpha ((juce::uint8) 0x21));
        g.fillRect (juce::Rectangle<float> (50.0f, 195.0f, (float) (w - 100), 1.0f));
    }

    for (int i = 0; i < numEchoBars; ++i)
    {
        const auto bar = echoBar (i, feedback, pingPong, w);
        g.setColour (delayAccentColour.withAlpha (bar.alpha));
        g.fillRoundedRectangle (bar.bounds, 3.0f);
    }

    g.setColour (delayAccentColour);
    g.setFont (editorFont (13.0f, true));
    g.drawText (modeText (isSynced(), pingPong), juce::Rectangle<float> (35.0f, 217.0f, (float) displayWidth, 43.0f), juce::Justification::centred, true);
}
