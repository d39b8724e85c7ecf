// The module as a VST3 host sees it before any JUCE code of the host runs:
// dlopen, ModuleEntry, GetPluginFactory and the factory's class list, the
// compatibility class, and the program list on a connected component and
// controller pair. Uses the VST3 SDK's interfaces and IIDs (the IIDs are
// compiled into this binary by JUCE's VST3 hosting).
#include "HostUtilities.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/iplugincompatibility.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <dlfcn.h>

#include <cstring>
#include <vector>

using namespace Steinberg;

namespace
{
    // VST3 hands out null-terminated UTF-16. The cast only renames the character type for JUCE,
    // and the result is a copy that doesn't depend on the SDK struct.
    juce::String fromUtf16 (const char16* text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    // The bundle's binary, entered and left as a Linux VST3 host does.
    class RawModule
    {
    public:
        // Doesn't throw or assert. A failed step leaves its member null or false, and the
        // fixture's SetUp turns that into a message naming what went wrong.
        explicit RawModule (const juce::File& binary)
        {
            // RTLD_NOW resolves undefined functions at once, so a missing one fails here and not
            // later in a call. RTLD_LOCAL keeps the module's symbols from serving other libraries
            // loaded afterwards.
            handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
            {
                // Read straight away, because a later dl call can replace or clear the message.
                loadError = dlerror();
                return;
            }

            moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
            moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
            getPluginFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (handle, "GetPluginFactory"));

            // ModuleEntry receives the handle from dlopen and must succeed before the factory is
            // asked for.
            entered = moduleEntry != nullptr && moduleEntry (handle);
        }

        // A fallback for paths that never called exit(). ModuleExit has to run before dlclose,
        // since its code goes away with the library.
        ~RawModule()
        {
            if (entered && ! exited)
                exit();

            if (handle != nullptr)
                dlclose (handle);
        }

        // The flag is set before the call, so the destructor doesn't run ModuleExit again even
        // when it reports failure here. A missing ModuleExit also returns false.
        bool exit()
        {
            exited = true;
            return moduleExit != nullptr && moduleExit();
        }

        void* handle = nullptr;
        juce::String loadError;
        bool (*moduleEntry) (void*) = nullptr;
        bool (*moduleExit)() = nullptr;
        IPluginFactory* (*getPluginFactory)() = nullptr;
        // True only after ModuleEntry succeeded; ModuleExit is called by the destructor and by
        // TearDown only in that case.
        bool entered = false;

    private:
        bool exited = false;

        JUCE_DECLARE_NON_COPYABLE (RawModule)
    };

    // The smallest IBStream a host hands out: a growing block of memory.
    class MemoryStream final : public IBStream
    {
    public:
        // Answers for IBStream and FUnknown only. COM rules ask for a new reference on success and
        // for a null pointer on failure, and both branches keep to that.
        tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
        {
            if (FUnknownPrivate::iidEqual (queried, IBStream::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
            {
                addRef();
                *obj = static_cast<IBStream*> (this);
                return kResultOk;
            }

            *obj = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override { return ++refCount; }
        // Only counts and never deletes, so a plug-in that releases once too often can't destroy
        // the test's object.
        uint32 PLUGIN_API release() override { return --refCount; } // lives on the test's stack

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            const auto available = static_cast<int32> (data.size()) - position;
            // Limits the read to what is left. With 10 bytes stored and the position at 6, a
            // request for 8 copies 4; the next one copies 0 and still returns kResultOk, so the
            // end shows in the count alone. A negative request also becomes 0.
            const auto n = std::max (0, std::min (numBytes, available));
            std::memcpy (buffer, data.data() + position, static_cast<size_t> (n));
            position += n;

            if (numBytesRead != nullptr)
                *numBytesRead = n;

            return kResultOk;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            if (numBytes < 0)
                return kInvalidArgument;

            // Writing overwrites from the current position and grows the block only past its end:
            // with 10 bytes and the position at 6, writing 8 ends at 14 and resizes to 14.
            const auto end = static_cast<size_t> (position) + static_cast<size_t> (numBytes);
            if (data.size() < end)
                data.resize (end);

            std::memcpy (data.data() + position, buffer, static_cast<size_t> (numBytes));
            position += numBytes;

            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;

            return kResultOk;
        }

        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            // Any mode other than set or current counts from the end, so with 10 bytes a pos of -4
            // leads to 6.
            const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                            : static_cast<int64> (data.size());
            const auto target = base + pos;

            // Keeps the position between 0 and the size. The end itself is allowed, for appending,
            // but going beyond it is refused, so read never works out a negative remainder.
            if (target < 0 || target > static_cast<int64> (data.size()))
                return kInvalidArgument;

            position = static_cast<int32> (target);

            if (result != nullptr)
                *result = position;

            return kResultOk;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            if (pos == nullptr)
                return kInvalidArgument;

            *pos = position;
            return kResultOk;
        }

        // Takes all the bytes whatever the position, so the caller needn't seek back after the
        // plug-in has written.
        juce::String asText() const { return juce::String::fromUTF8 (data.data(), static_cast<int> (data.size())); }

    private:
        std::vector<char> data;
        int32 position = 0;
        // Starts at 1 for the test that owns the object.
        uint32 refCount = 1;
    };

    std::array<std::uint32_t, 4> wordsOf (const TUID cid)
    {
        // FUID reads a TUID in the platform's own byte order (COM's GUID
        // layout on Windows, plain big-endian words elsewhere), so these are
        // the four words a host displays and a project stores.
        std::array<std::uint32_t, 4> words {};
        FUID::fromTUID (cid).to4Int (words[0], words[1], words[2], words[3]);
        return words;
    }

    // Fixture that loads the bundle's binary and holds its factory for one test. The factory's
    // code lives in the loaded library, so the teardown order below is part of the design.
    class RawFactory : public ModuleTest
    {
    protected:
        void SetUp() override
        {
            ModuleTest::SetUp();
            if (HasFatalFailure())
                return;

            // The checks that follow go in the order of loading, so the first failing one names
            // the real cause.
            raw = std::make_unique<RawModule> (module().binary);
            ASSERT_NE (raw->handle, nullptr) << raw->loadError;
            ASSERT_NE (raw->moduleEntry, nullptr) << "no ModuleEntry";
            ASSERT_NE (raw->moduleExit, nullptr) << "no ModuleExit";
            ASSERT_NE (raw->getPluginFactory, nullptr) << "no GetPluginFactory";
            ASSERT_TRUE (raw->entered) << "ModuleEntry failed";

            // GetPluginFactory hands over a reference the caller owns. owned() takes it without
            // adding another, so the count comes out even on release.
            factory = owned (raw->getPluginFactory());
            ASSERT_TRUE (factory != nullptr);
        }

        void TearDown() override
        {
            // Released first, while the library is still entered and mapped. After ModuleExit or
            // dlclose the release would call into code that is no longer ready or present.
            factory = nullptr;

            // TearDown also runs after a failed SetUp, so raw may be null or not entered. Calling
            // exit() here and not leaving it to the destructor lets a failing ModuleExit be
            // reported.
            if (raw != nullptr && raw->entered)
            {
                EXPECT_TRUE (raw->exit()) << "ModuleExit failed";
            }

            raw.reset();
        }

        // Returns an empty list when the factory has no IPluginFactory2, so callers check for 3
        // entries before indexing. Failures inside use EXPECT, since ASSERT can't be used in a
        // function that returns a value.
        std::vector<PClassInfo2> classInfos2()
        {
            std::vector<PClassInfo2> infos;
            FUnknownPtr<IPluginFactory2> factory2 (factory);

            if (factory2 == nullptr)
                return infos;

            for (int32 i = 0; i < factory2->countClasses(); ++i)
            {
                PClassInfo2 info {};
                EXPECT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
                infos.push_back (info);
            }

            return infos;
        }

        std::unique_ptr<RawModule> raw;
        IPtr<IPluginFactory> factory;
    };
} // namespace

TEST_P (RawFactory, ReportsTheVendorWithoutURLOrEmail)
{
    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "VESKAR AUDIO");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
}

// FUnknownPtr asks through queryInterface and stays null when the interface is refused, so a null
// check is the whole test.
TEST_P (RawFactory, OffersFactory2And3)
{
    FUnknownPtr<IPluginFactory2> factory2 (factory);
    FUnknownPtr<IPluginFactory3> factory3 (factory);
    EXPECT_TRUE (factory2 != nullptr);
    EXPECT_TRUE (factory3 != nullptr);
}

TEST_P (RawFactory, ListsAudioModuleControllerAndCompatibilityClassesInOrder)
{
    // Later tests rely on this order: they take index 0 as the audio module, 1 as the controller
    // and 2 as the compatibility class.
    ASSERT_EQ (factory->countClasses(), 3);

    // A null subCategories means the field isn't compared, as for the compatibility class.
    struct ExpectedClass
    {
        const char* category;
        VST3ClassKind kind;
        const char* subCategories;
    };

    const ExpectedClass expected[] = {
        { kVstAudioEffectClass, VST3ClassKind::audioModule, "Fx" },
        { kVstComponentControllerClass, VST3ClassKind::controller, "Fx" },
        { kPluginCompatibilityClass, VST3ClassKind::compatibility, nullptr },
    };

    const auto infos = classInfos2();
    ASSERT_EQ (infos.size(), 3u);

    for (size_t i = 0; i < infos.size(); ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        const auto& info = infos[i];

        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_EQ (juce::String (info.name), row().name);
        EXPECT_STREQ (info.vendor, "VESKAR AUDIO");
        EXPECT_EQ (juce::String (info.version), row().version);
        // Ties the module to the SDK version it was built with. The Unicode check below repeats
        // the string, so both have to change together.
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");

        if (expected[i].subCategories != nullptr)
        {
            EXPECT_STREQ (info.subCategories, expected[i].subCategories);
        }

        const auto words = wordsOf (info.cid);
        // Both sides go through classIdHex, so a mismatch prints as readable IDs instead of raw
        // numbers.
        EXPECT_EQ (classIdHex (words), classIdHex (expectedClassIdWords (row(), expected[i].kind)));

        // The basic and the Unicode class lists must agree with this one.
        PClassInfo basic {};
        ASSERT_EQ (factory->getClassInfo (static_cast<int32> (i), &basic), kResultOk);
        // A class ID is 16 raw bytes that may contain zeros, so it is compared with memcmp and not
        // as a string.
        EXPECT_EQ (std::memcmp (basic.cid, info.cid, sizeof (TUID)), 0);
        EXPECT_STREQ (basic.category, info.category);

        FUnknownPtr<IPluginFactory3> factory3 (factory);
        ASSERT_TRUE (factory3 != nullptr);
        PClassInfoW wide {};
        ASSERT_EQ (factory3->getClassInfoUnicode (static_cast<int32> (i), &wide), kResultOk);
        EXPECT_EQ (std::memcmp (wide.cid, info.cid, sizeof (TUID)), 0);
        EXPECT_EQ (fromUtf16 (wide.name), row().name);
        EXPECT_EQ (fromUtf16 (wide.vendor), "VESKAR AUDIO");
        EXPECT_EQ (fromUtf16 (wide.version), row().version);
        EXPECT_EQ (fromUtf16 (wide.sdkVersion), "VST 3.7.12");
    }
}

TEST_P (RawFactory, ClassIdBytesFollowThePlatformLayout)
{
    // Besides the words: on Linux and macOS a TUID holds the words as plain
    // big-endian bytes; on Windows as a COM GUID (first word little-endian,
    // the next two 16-bit halves swapped). FUID's constructor from four words
    // writes exactly that layout.
    const auto infos = classInfos2();
    ASSERT_EQ (infos.size(), 3u);

    const VST3ClassKind kinds[] = { VST3ClassKind::audioModule, VST3ClassKind::controller, VST3ClassKind::compatibility };

    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto w = expectedClassIdWords (row(), kinds[i]);
        // Goes the opposite way to wordsOf: it builds the bytes from the expected words and
        // compares those, instead of reading words out of the module's bytes.
        const FUID expected (w[0], w[1], w[2], w[3]);
        EXPECT_EQ (std::memcmp (infos[i].cid, expected.toTUID(), sizeof (TUID)), 0) << "class " << i;

       #if ! JUCE_WINDOWS
        // Checks the layout without FUID's help. Byte 5 belongs to word 5 / 4 = 1 and is shifted
        // by 24 - 8 * 1 = 16, which picks that word's second-highest byte. The casts matter
        // because TUID holds char, which may be signed.
        for (int b = 0; b < 16; ++b)
            EXPECT_EQ (static_cast<std::uint8_t> (infos[i].cid[b]), static_cast<std::uint8_t> (w[(size_t) b / 4] >> (24 - 8 * (b % 4))))
                << "class " << i << " byte " << b;
       #endif
    }
}

TEST_P (RawFactory, CompatibilityClassReplacesNothing)
{
    const auto infos = classInfos2();
    ASSERT_EQ (infos.size(), 3u);

    IPluginCompatibility* rawCompatibility = nullptr;
    ASSERT_EQ (factory->createInstance (infos[2].cid, IPluginCompatibility::iid, reinterpret_cast<void**> (&rawCompatibility)), kResultOk);
    ASSERT_NE (rawCompatibility, nullptr);
    // createInstance returns a reference owned by the caller; the smart pointer gives it back at
    // the end of the test, before TearDown drops the factory.
    auto compatibility = owned (rawCompatibility);

    MemoryStream stream;
    ASSERT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);

    juce::var parsed;
    const auto result = juce::JSON::parse (stream.asText(), parsed);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage() << "\n" << stream.asText();
    ASSERT_TRUE (parsed.isArray()) << stream.asText();

    // An empty outer array passes, as nothing is replaced then either.
    for (const auto& entry : *parsed.getArray())
    {
        // Each entry has to carry "Old" as an array with no elements. A missing key yields a void
        // var, which isn't an array and so fails too.
        const auto old = entry["Old"];
        EXPECT_TRUE (old.isArray() && old.getArray()->isEmpty()) << "replaces classes: " << stream.asText();
    }
}

TEST_P (RawFactory, ConnectedControllerPublishesTheFactoryPresets)
{
    const auto infos = classInfos2();
    ASSERT_EQ (infos.size(), 3u);

    // The SDK's host object ignores reference counts and never deletes
    // itself: it lives here, declared before what uses it.
    Vst::HostApplication hostApplication;
    // Both halves get the same host context in initialize, which has to come before the connection
    // and the queries below.
    auto* host = &hostApplication;

    Vst::IComponent* rawComponent = nullptr;
    ASSERT_EQ (factory->createInstance (infos[0].cid, Vst::IComponent::iid, reinterpret_cast<void**> (&rawComponent)), kResultOk);
    auto component = owned (rawComponent);
    ASSERT_EQ (component->initialize (host), kResultOk);

    // The controller is created from the ID the component names, as a host does it, and that ID
    // must also be the second class the factory listed.
    TUID controllerId {};
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
    EXPECT_EQ (std::memcmp (controllerId, infos[1].cid, sizeof (TUID)), 0);

    Vst::IEditController* rawController = nullptr;
    ASSERT_EQ (factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&rawController)), kResultOk);
    auto controller = owned (rawController);
    ASSERT_EQ (controller->initialize (host), kResultOk);

    FUnknownPtr<Vst::IConnectionPoint> componentPoint (component);
    FUnknownPtr<Vst::IConnectionPoint> controllerPoint (controller);
    ASSERT_TRUE (componentPoint != nullptr && controllerPoint != nullptr);
    // Each side is told about the other, so the connection takes two calls. The program queries
    // come after both and before the disconnect.
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    FUnknownPtr<Vst::IUnitInfo> units (controller);
    ASSERT_TRUE (units != nullptr);
    ASSERT_EQ (units->getProgramListCount(), 1);

    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (fromUtf16 (list.name), "Factory Presets");
    // Fatal, because the loop below indexes the row's names by program number.
    ASSERT_EQ (list.programCount, row().programNames.size());

    // The root unit must refer to the list just read; that link is what ties the programs to the
    // plug-in as a whole.
    Vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), kResultOk);
    EXPECT_EQ (root.id, Vst::kRootUnitId);
    EXPECT_EQ (root.programListId, list.id);

    for (int32 i = 0; i < list.programCount; ++i)
    {
        Vst::String128 name {};
        EXPECT_EQ (units->getProgramName (list.id, i, name), kResultOk);
        EXPECT_EQ (fromUtf16 (name), row().programNames[i]) << "program " << i;
    }

    // The program parameter steps through exactly these programs.
    Vst::ParameterInfo programParameter {};
    bool foundProgramParameter = false;

    // Searches by flag and not by position, so the ID checked afterwards is a real result and not
    // an assumption.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);

        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            programParameter = info;
            foundProgramParameter = true;
        }
    }

    ASSERT_TRUE (foundProgramParameter);
    EXPECT_EQ (programParameter.id, 0x70727374u);
    // stepCount counts the steps between values, one fewer than the values themselves: QuiroClip's
    // 9 programs give 8, for the indices 0 to 8.
    EXPECT_EQ (programParameter.stepCount, list.programCount - 1);

    // Undone in reverse: disconnect first, then terminate the controller and the component. The
    // smart pointers release both objects after that, and the host object, declared before them,
    // goes last.
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    EXPECT_EQ (controller->terminate(), kResultOk);
    EXPECT_EQ (component->terminate(), kResultOk);
}

// Runs the suite for the modules in the build; without it the TEST_P bodies would have no module
// to work on.
QUIRO_INSTANTIATE_FOR_EVERY_MODULE (RawFactory);
