// The bundle on disk: its name, layout and the moduleinfo.json manifest that
// hosts read instead of loading the binary.
#include "HostUtilities.h"

#include <gtest/gtest.h>

namespace
{
    class Bundle : public ModuleTest
    {
    protected:
        juce::File manifest() const { return module().bundle().getChildFile ("Contents/Resources/moduleinfo.json"); }

        // Strips the trailing commas before parsing, since the parser is given strict JSON. A
        // value-returning function cannot use ASSERT, so a parse error is recorded as a non-fatal
        // failure and callers still have to check the result's type.
        juce::var parseManifest() const
        {
            juce::var parsed;
            const auto text = withoutTrailingCommas (manifest().loadFileAsString());
            const auto result = juce::JSON::parse (text, parsed);
            EXPECT_TRUE (result.wasOk()) << manifest().getFullPathName() << ": " << result.getErrorMessage();
            return parsed;
        }
    };

    // Anything that is not an array, a missing property included, gives an empty list, so callers
    // need no check of their own.
    juce::StringArray stringsOf (const juce::var& array)
    {
        juce::StringArray strings;

        if (const auto* items = array.getArray())
            for (const auto& item : *items)
                strings.add (item.toString());

        return strings;
    }
} // namespace

TEST (TrailingCommas, AreRemovedOutsideStringsOnly)
{
    // The commas after 2, after the inner string and after the inner brace go, while the ",]"
    // inside the string stays.
    EXPECT_EQ (withoutTrailingCommas ("{ \"a\": [ 1, 2, ], \"b\": { \"c\": \",]\", }, }"),
               "{ \"a\": [ 1, 2 ], \"b\": { \"c\": \",]\" } }");
    // An escaped quote does not end a string. Treating it as the end would expose the ",}" after
    // it and remove a comma that belongs to the text.
    EXPECT_EQ (withoutTrailingCommas ("[ \"\\\",}\", ]"), "[ \"\\\",}\" ]");
    // Whitespace between the comma and the bracket does not protect the comma, and it is kept:
    // only the comma itself disappears.
    EXPECT_EQ (withoutTrailingCommas ("[1,\n  2 ,\n]"), "[1,\n  2 \n]");
}

TEST_P (Bundle, IsNamedAfterTheModule)
{
    EXPECT_EQ (module().bundle().getFileName(), row().name + ".vst3");
    EXPECT_EQ (module().binary.getFileNameWithoutExtension(), row().name);
    // The binary's folder name ends with the platform, as in "x86_64-linux". Only the ending is
    // checked, so the processor architecture may vary.
    EXPECT_TRUE (module().binary.getParentDirectory().getFileName().endsWith ("-linux"));
}

TEST_P (Bundle, ManifestNamesTheModuleAndItsThreeClasses)
{
    ASSERT_TRUE (manifest().existsAsFile()) << manifest().getFullPathName();
    const auto info = parseManifest();
    ASSERT_TRUE (info.isObject());

    EXPECT_EQ (info["Name"].toString(), row().name);
    EXPECT_EQ (info["Version"].toString(), row().version);

    const auto factory = info["Factory Info"];
    EXPECT_EQ (factory["Vendor"].toString(), "VESKAR AUDIO");
    EXPECT_EQ (factory["URL"].toString(), "");
    EXPECT_EQ (factory["E-Mail"].toString(), "");

    struct ExpectedClass
    {
        const char* category;
        VST3ClassKind kind;
        bool isFx;
    };

    // The order is part of the expectation, because entry i of the manifest is compared with entry
    // i here. The compatibility class has isFx false, which leaves its sub-categories unchecked.
    const ExpectedClass expected[] = {
        { "Audio Module Class", VST3ClassKind::audioModule, true },
        { "Component Controller Class", VST3ClassKind::controller, true },
        { "Plugin Compatibility Class", VST3ClassKind::compatibility, false },
    };

    const auto* classes = info["Classes"].getArray();
    ASSERT_NE (classes, nullptr);
    // Fatal, because the loop below reads three entries by index.
    ASSERT_EQ (classes->size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        const auto& entry = classes->getReference (i);
        EXPECT_EQ (entry["CID"].toString(), classIdHex (expectedClassIdWords (row(), expected[i].kind)));
        EXPECT_EQ (entry["Category"].toString(), expected[i].category);
        EXPECT_EQ (entry["Name"].toString(), row().name);
        EXPECT_EQ (entry["Vendor"].toString(), "VESKAR AUDIO");
        EXPECT_EQ (entry["Version"].toString(), row().version);
        EXPECT_EQ (entry["SDKVersion"].toString(), "VST 3.7.12");

        if (expected[i].isFx)
        {
            EXPECT_EQ (stringsOf (entry["Sub Categories"]), juce::StringArray ("Fx"));
        }
    }

    // A "Compatibility" section would list classes this module replaces: none.
    if (const auto* compatibility = info["Compatibility"].getArray())
    {
        for (const auto& entry : *compatibility)
            EXPECT_TRUE (stringsOf (entry["Old"]).isEmpty()) << juce::JSON::toString (entry, true);
    }
}

QUIRO_INSTANTIATE_FOR_EVERY_MODULE (Bundle);
