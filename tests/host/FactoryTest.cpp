// What a host scan reads from the module's factory: factory info, class infos
// in their three forms, and the class IDs that projects store; and how the
// factory object itself behaves towards a host that holds it.

#include "Vst3Factory.h"
#include "support/host/PluginSession.h"

#include <gtest/gtest.h>

// The suppression spans just the two SDK headers; the matching END line puts the warnings back in
// force for the test code below.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wextra", "-Wunused-parameter", "-Wnon-virtual-dtor", "-Wshadow")
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ipluginbase.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/iplugincompatibility.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
using kelto_host::ClassId;
using kelto_host::ClassRecord;

// 2147483647, the largest signed 32-bit value, with which a VST3 class info says that a host may
// create any number of instances.
constexpr std::int32_t manyInstances = 0x7FFFFFFF;

// The VST3 SDK lays a TUID out in COM order only on Windows; elsewhere the two
// prefix words are stored big-endian. The four-character codes read the same.
#if _WIN32
constexpr ClassId componentId{0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                              'K',  'e',  'A',  'u',  'K',  'L',  'C',  '1'};
// Differs from the component's id in bytes 4 to 7 alone. COM order swaps the bytes inside the
// 32-bit word and inside each of the two 16-bit halves after it: 0xABCDEF01 becomes 01 EF CD AB,
// and 0x9182FAEB becomes 82 91 EB FA.
constexpr ClassId controllerId{0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                               'K',  'e',  'A',  'u',  'K',  'L',  'C',  '1'};
constexpr const char* componentHexStart = "01EFCDAB8291EBFA";
#else
// Here both prefix words stand as they are written, 0xABCDEF01 as AB CD EF 01. Projects find the
// plug-in by these bytes, so a changed id leaves saved projects unable to load it.
constexpr ClassId componentId{0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                              'K',  'e',  'A',  'u',  'K',  'L',  'C',  '1'};
constexpr ClassId controllerId{0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD,
                               'K',  'e',  'A',  'u',  'K',  'L',  'C',  '1'};
// The first eight bytes of componentId as text, written out by hand so that toHex is checked
// against a literal. The two must change together.
constexpr const char* componentHexStart = "ABCDEF019182FAEB";
#endif

// The class ID that JUCE's client gives the compatibility class it would add:
// P1 0xABCDEF01, P2 0xC0DEF00D and the two codes, in the SDK's byte order.
constexpr Steinberg::TUID compatibilityId = INLINE_UID(0xABCDEF01, 0xC0DEF00D, 0x4B654175, 0x4B4C4331);

struct ExpectedClass
{
    const char* category;
    ClassId cid;
};

// The order counts: the tests compare entry i with class i of the factory.
const ExpectedClass expectedClasses[] = {{"Audio Module Class", componentId},
                                         {"Component Controller Class", controllerId}};

// Reads the factory once for the whole suite. The tests share that one report and must leave it
// unchanged, or they would depend on the order in which they run.
class Factory : public ::testing::Test
{
public:
    // Runs before any fixture object exists, so the results go into static members. A failed read
    // is not reported here: it leaves the optional empty, and SetUp then fails each test with the
    // stored message.
    static void SetUpTestSuite()
    {
        juce::String error;
        report = kelto_host::readFactory(builtBundle(), error);
        readError = error;
    }

    static void TearDownTestSuite() { report.reset(); }

protected:
    // A fatal failure in SetUp keeps the test body from running, which is why the tests
    // dereference the report without a check of their own.
    void SetUp() override { ASSERT_TRUE(report.has_value()) << readError; }

    static inline std::optional<kelto_host::FactoryReport> report;
    static inline juce::String readError;
};

// Compares the fields that PClassInfo2 and PClassInfoW have in common. The checks are non-fatal,
// so one run shows every field that differs, and the trace says which of the two forms it came
// from.
void expectFullRecord(const ClassRecord& r, const ExpectedClass& expected, const char* form)
{
    SCOPED_TRACE(form);
    EXPECT_EQ(r.cid, expected.cid);
    EXPECT_EQ(r.cardinality, manyInstances);
    EXPECT_EQ(r.category, expected.category);
    EXPECT_EQ(r.name, "Kelto Comp");
    EXPECT_EQ(r.classFlags, 0u);
    EXPECT_EQ(r.subCategories, "Fx|Dynamics");
    EXPECT_EQ(r.vendor, "Kelto Audio");
    EXPECT_EQ(r.version, "0.1.17");
    EXPECT_EQ(r.sdkVersion, "VST 3.8.0");
}
} // namespace

TEST_F(Factory, InfoNamesTheVendorWithUnicodeAsItsOnlyFlag)
{
    EXPECT_EQ(report->vendor, "Kelto Audio");
    EXPECT_EQ(report->url, "");
    EXPECT_EQ(report->email, "");
    // 16 is 1 << 4, the SDK's kUnicode. Comparing the whole value, not the one bit, also catches a
    // further flag.
    EXPECT_EQ(report->flags, 16);
}

TEST_F(Factory, ListsExactlyTheComponentAndTheControllerInEveryForm)
{
    // Fatal, because the loop indexes both the report and the expected list up to 1.
    ASSERT_EQ(report->classes.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE("class " + std::to_string(i));
        const auto& c = report->classes[i];
        const auto& expected = expectedClasses[i];

        EXPECT_EQ(c.plain.cid, expected.cid);
        EXPECT_EQ(c.plain.cardinality, manyInstances);
        EXPECT_EQ(c.plain.category, expected.category);
        EXPECT_EQ(c.plain.name, "Kelto Comp");

        // The two extended forms are optional in the record and have to be present before they are
        // dereferenced. A missing one ends the whole test, so the second class is then not looked
        // at.
        ASSERT_TRUE(c.info2.has_value());
        expectFullRecord(*c.info2, expected, "PClassInfo2");
        ASSERT_TRUE(c.unicode.has_value());
        expectFullRecord(*c.unicode, expected, "PClassInfoW");
    }
}

TEST_F(Factory, ComponentIdPrintsInByteOrder)
{
    ASSERT_GE(report->classes.size(), 1u);
    // Two digits for each of the 16 bytes, in memory order: the text starts with 01EFCDAB on
    // Windows and with ABCDEF01 elsewhere, while the last eight bytes are the same on both.
    const auto hex = kelto_host::toHex(report->classes[0].plain.cid);
    EXPECT_EQ(hex.length(), 32);
    EXPECT_TRUE(hex.startsWith(componentHexStart)) << hex;
    EXPECT_TRUE(hex.endsWith("4B6541754B4C4331")) << hex; // "KeAu" "KLC1"
}

namespace
{
// The module opened as a host opens it, with its entry point called, so that
// tests can hold the factory object itself.
class ModuleFactory : public ::testing::Test
{
protected:
    // The order is the one VST3 asks of a host: load the library, call the platform's entry point,
    // and only then ask for the factory.
    void SetUp() override
    {
        const auto binary = kelto_host::findModuleBinary(builtBundle());
        ASSERT_TRUE(library.open(binary.getFullPathName())) << binary.getFullPathName();
#if JUCE_WINDOWS
        using EntryFunction = bool (*)();
        auto entry = (EntryFunction)library.getFunction("InitDll");
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry());
        exitName = "ExitDll";
#elif JUCE_LINUX || JUCE_BSD
        using EntryFunction = bool (*)(void*);
        auto entry = (EntryFunction)library.getFunction("ModuleEntry");
        ASSERT_NE(entry, nullptr);
        // On Linux the entry point takes the handle of the loaded library; the Windows one takes
        // nothing.
        ASSERT_TRUE(entry(library.getNativeHandle()));
        exitName = "ModuleExit";
#else
        GTEST_SKIP() << "the module is opened directly only on Windows and Linux";
#endif
        // Set only once the entry point has returned true, so that TearDown pairs the exit call
        // with a successful entry. TearDown also runs when SetUp fails, for instance at the
        // factory check below.
        entered = true;
        getFactory = (::GetFactoryProc)library.getFunction("GetPluginFactory");
        ASSERT_NE(getFactory, nullptr);
    }

    void TearDown() override
    {
        using ExitFunction = bool (*)();
        // The exit function lives inside the module, so it has to be called before the library is
        // closed. Factories must be released by then too, as their code goes with it.
        if (entered)
            if (auto exit = (ExitFunction)library.getFunction(exitName))
                exit();
        library.close();
    }

    // A factory from the module; the caller owns the one reference.
    Steinberg::IPluginFactory* newFactory()
    {
        // A fatal assertion needs a void function, so a null factory is only recorded here and
        // returned; callers assert on it again before use.
        auto* factory = getFactory();
        EXPECT_NE(factory, nullptr);
        return factory;
    }

private:
    ::GetFactoryProc getFactory = nullptr;
    juce::DynamicLibrary library;
    juce::String exitName;
    bool entered = false;
};

// On success the object has gained a reference that the caller must release. The iid has to be the
// one of Interface, since the cast from void* checks nothing. Null means that the object refused.
template <typename Interface> Interface* query(Steinberg::FUnknown& object, const Steinberg::TUID iid)
{
    void* result = nullptr;
    if (object.queryInterface(iid, &result) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*>(result);
}
} // namespace

TEST_F(ModuleFactory, EachCallGivesANewFactoryThatOneReleaseFrees)
{
    auto* first = newFactory();
    auto* second = newFactory();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both are still held at this point, so different addresses do mean different objects and not
    // one address used twice.
    EXPECT_NE(first, second);

    // A count of 1 for the host: one more reference and two releases free it.
    EXPECT_EQ(first->addRef(), 2u);
    EXPECT_EQ(first->release(), 1u);
    EXPECT_EQ(first->release(), 0u);

    // The other factory lives on, independent of the first.
    EXPECT_EQ(second->countClasses(), 2);
    EXPECT_EQ(second->release(), 0u);
}

TEST_F(ModuleFactory, AnswersForEveryFactoryInterfaceWithItself)
{
    auto* factory = newFactory();
    ASSERT_NE(factory, nullptr);

    struct Case
    {
        const char* name;
        const Steinberg::TUID& iid;
    };
    const Case cases[] = {{"FUnknown", Steinberg::FUnknown_iid},
                          {"IPluginFactory", Steinberg::IPluginFactory_iid},
                          {"IPluginFactory2", Steinberg::IPluginFactory2_iid},
                          {"IPluginFactory3", Steinberg::IPluginFactory3_iid}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each of these interfaces derives from FUnknown, so the answer can be released through
        // that type whichever iid was asked for.
        auto* answer = query<Steinberg::FUnknown>(*factory, c.iid);
        ASSERT_NE(answer, nullptr);
        // Every interface is the same object, so the query's reference is on it.
        EXPECT_EQ(static_cast<void*>(answer), static_cast<void*>(factory));
        // newFactory gave one reference and the query a second; dropping the query's leaves 1. A
        // query that forgot to add its reference would give 0 here and free the factory too early.
        EXPECT_EQ(answer->release(), 1u);
    }

    // Starts as a non-null value, so that the null check below proves that the refusal cleared it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->queryInterface(Steinberg::IPluginCompatibility_iid, &other), Steinberg::kNoInterface);
    EXPECT_EQ(other, nullptr);

    EXPECT_EQ(factory->release(), 0u);
}

TEST_F(ModuleFactory, RefusesClassIndicesBeyondTheTwo)
{
    auto* factory = newFactory();
    ASSERT_NE(factory, nullptr);
    // IPluginFactory3 inherits the two older interfaces, so this one pointer reaches all three
    // forms of class info. It holds its own reference, released before the factory's.
    auto* factory3 = query<Steinberg::IPluginFactory3>(*factory, Steinberg::IPluginFactory3_iid);
    ASSERT_NE(factory3, nullptr);

    // One below the valid range of 0 and 1, the first index past it, and one further.
    for (const Steinberg::int32 index : {-1, 2, 3})
    {
        SCOPED_TRACE("index " + std::to_string(index));
        Steinberg::PClassInfo plain{};
        Steinberg::PClassInfo2 info2{};
        Steinberg::PClassInfoW infoW{};
        EXPECT_NE(factory3->getClassInfo(index, &plain), Steinberg::kResultOk);
        EXPECT_NE(factory3->getClassInfo2(index, &info2), Steinberg::kResultOk);
        EXPECT_NE(factory3->getClassInfoUnicode(index, &infoW), Steinberg::kResultOk);
    }

    factory3->release();
    EXPECT_EQ(factory->release(), 0u);
}

TEST_F(ModuleFactory, CreatesNoCompatibilityObject)
{
    auto* factory = newFactory();
    ASSERT_NE(factory, nullptr);

    void* object = reinterpret_cast<void*>(1);
    // createInstance takes both ids as character pointers, but they point to 16 raw bytes and not
    // to terminated text. The object pointer starts non-null to show that the refusal resets it.
    EXPECT_NE(factory->createInstance(
                  reinterpret_cast<Steinberg::FIDString>(compatibilityId),
                  reinterpret_cast<Steinberg::FIDString>(Steinberg::IPluginCompatibility_iid), &object),
              Steinberg::kResultOk);
    EXPECT_EQ(object, nullptr);

    EXPECT_EQ(factory->release(), 0u);
}

TEST(HostScan, ListsOneDynamicsEffect)
{
    const auto found = kelto_host::scanBundle(builtBundle().getFullPathName());
    // The factory lists two classes, yet a host scan must give one entry: the controller is no
    // plug-in of its own. Fatal, as the entry is dereferenced next.
    ASSERT_EQ(found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ(d.name, "Kelto Comp");
    EXPECT_EQ(d.manufacturerName, "Kelto Audio");
    EXPECT_EQ(d.version, "0.1.17");
    EXPECT_EQ(d.category, "Fx|Dynamics");
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_FALSE(d.isInstrument);
}
