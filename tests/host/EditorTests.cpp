// The module's editor opened by a host on a real X display: its size, that
// the host cannot resize it, that it draws, and that it survives automation,
// a state recall and being closed and opened again. Writes a PNG of the screen area
// of the editor for people to look at (tests/host/editors/ in the build tree).
#include "HostUtilities.h"
#include "XDisplaySupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace
{
    // A plain window around the host's editor, as a DAW puts it on screen.
    class HostWindow final : public juce::DocumentWindow
    {
    public:
        HostWindow (const juce::String& title, juce::AudioProcessorEditor* editor)
            : DocumentWindow (title, juce::Colours::darkgrey, 0, true)
        {
            setUsingNativeTitleBar (false);
            setTitleBarHeight (0);
            setContentOwned (editor, true);
            setResizable (editor->isResizable(), false);
            setTopLeftPosition (40, 40);
            setVisible (true);
        }
    };

    juce::Image toImage (const std::vector<std::uint32_t>& pixels, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, false);
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap.setPixelColour (x, y, juce::Colour (pixels[(size_t) (y * width + x)]));

        return image;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }

    size_t countDistinctColours (const std::vector<std::uint32_t>& pixels)
    {
        std::set<std::uint32_t> colours;

        for (auto pixel : pixels)
            if (colours.insert (pixel).second && colours.size() > 1000)
                break;

        return colours.size();
    }

    class Editor : public ModuleTest
    {
    protected:
        void SetUp() override
        {
            ModuleTest::SetUp();
            if (HasFatalFailure())
                return;

            if (! isXDisplayAvailable())
                FAIL() << "no X display: run the bench under xvfb-run (scripts/test.sh does)";

            instance = loadHostedInstance (module());
            ASSERT_NE (instance, nullptr);
            instance->prepareToPlay (48000.0, 512);
        }

        void TearDown() override
        {
            window.reset();
            pumpMessages (50);

            if (instance != nullptr)
                instance->releaseResources();

            instance.reset();
        }

        juce::AudioProcessorEditor* openEditor()
        {
            auto* editor = instance->createEditorIfNeeded();

            if (editor != nullptr)
            {
                window = std::make_unique<HostWindow> (row().name, editor);
                pumpMessages (800);
            }

            return editor;
        }

        void checkSize (const juce::AudioProcessorEditor& editor) const
        {
            if (const auto size = row().editorSize)
            {
                EXPECT_EQ (editor.getWidth(), size->first);
                EXPECT_EQ (editor.getHeight(), size->second);
                EXPECT_FALSE (editor.isResizable()) << "the host must not be able to resize a fixed-size editor";
            }
        }

        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<HostWindow> window;
    };
} // namespace

TEST_P (Editor, OpensAtItsSizeAndDraws)
{
    auto* editor = openEditor();
    ASSERT_NE (editor, nullptr);
    checkSize (*editor);

    const auto area = editor->getScreenBounds();
    ASSERT_FALSE (area.isEmpty());

    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE (grabScreenArea (area.getX(), area.getY(), area.getWidth(), area.getHeight(), pixels))
        << "could not read the screen at " << area.toString();

    const auto file = juce::File (QUIRO_HOST_OUTPUT_DIR).getChildFile (row().name + ".png");
    EXPECT_TRUE (writePng (toImage (pixels, area.getWidth(), area.getHeight()), file)) << file.getFullPathName();

    // The host's own window behind the view is plain black; a drawn editor
    // has text, controls and shading.
    EXPECT_GT (countDistinctColours (pixels), 16u) << "the editor drew nothing; see " << file.getFullPathName();
}

TEST_P (Editor, FollowsAutomationAndStateRecallAndReopens)
{
    auto* editor = openEditor();
    ASSERT_NE (editor, nullptr);
    const auto firstSize = std::make_pair (editor->getWidth(), editor->getHeight());

    juce::AudioBuffer<float> buffer (std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;

    const auto runBlocks = [&]
    {
        for (int block = 0; block < 10; ++block)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            pumpMessages (10);
        }
    };

    // Automation while the window is open, delivered through the audio thread
    // as a DAW would; then the DAW recalls an earlier state (undo, a project
    // snapshot) with the window still open.
    juce::MemoryBlock earlierState;
    instance->getStateInformation (earlierState);

    moveEveryParameter (*instance);
    runBlocks();

    instance->setStateInformation (earlierState.getData(), (int) earlierState.getSize());
    runBlocks();

    window.reset();
    pumpMessages (100);
    EXPECT_EQ (instance->getActiveEditor(), nullptr);

    editor = openEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (std::make_pair (editor->getWidth(), editor->getHeight()), firstSize);
    checkSize (*editor);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST (Editor);
INSTANTIATE_TEST_SUITE_P (Editors, Editor, testing::ValuesIn (getTestedModules()), moduleTestName);
