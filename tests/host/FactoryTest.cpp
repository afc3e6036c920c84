// What a host scan reads from the module's factory: factory info, class infos
// in their three forms, and the class IDs that projects store.

#include "Vst3Factory.h"
#include "support/host/PluginSession.h"

#include <gtest/gtest.h>

namespace
{
using kelto_host::ClassId;
using kelto_host::ClassRecord;

constexpr std::int32_t manyInstances = 0x7FFFFFFF;

// The VST3 SDK lays a TUID out in COM order only on Windows; elsewhere the two
// prefix words are stored big-endian. The four-character codes read the same.
#if _WIN32
constexpr ClassId componentId{0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                              'K',  'e',  'A',  'u',  'K',  'L',  'C',  '1'};
constexpr ClassId controllerId{0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                               'K',  'e',  'A',  'u',  'K',  'L',  'C',  '1'};
constexpr const char* componentHexStart = "01EFCDAB8291EBFA";
#else
constexpr ClassId componentId{0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                              'K',  'e',  'A',  'u',  'K',  'L',  'C',  '1'};
constexpr ClassId controllerId{0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD,
                               'K',  'e',  'A',  'u',  'K',  'L',  'C',  '1'};
constexpr const char* componentHexStart = "ABCDEF019182FAEB";
#endif

struct ExpectedClass
{
    const char* category;
    ClassId cid;
};

const ExpectedClass expectedClasses[] = {{"Audio Module Class", componentId},
                                         {"Component Controller Class", controllerId}};

class Factory : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        juce::String error;
        report = kelto_host::readFactory(builtBundle(), error);
        readError = error;
    }

    static void TearDownTestSuite() { report.reset(); }

protected:
    void SetUp() override { ASSERT_TRUE(report.has_value()) << readError; }

    static inline std::optional<kelto_host::FactoryReport> report;
    static inline juce::String readError;
};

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
    EXPECT_EQ(report->flags, 16);
}

TEST_F(Factory, ComponentAndControllerComeFirstInEveryForm)
{
    ASSERT_GE(report->classes.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE("class " + std::to_string(i));
        const auto& c = report->classes[i];
        const auto& expected = expectedClasses[i];

        EXPECT_EQ(c.plain.cid, expected.cid);
        EXPECT_EQ(c.plain.cardinality, manyInstances);
        EXPECT_EQ(c.plain.category, expected.category);
        EXPECT_EQ(c.plain.name, "Kelto Comp");

        ASSERT_TRUE(c.info2.has_value());
        expectFullRecord(*c.info2, expected, "PClassInfo2");
        ASSERT_TRUE(c.unicode.has_value());
        expectFullRecord(*c.unicode, expected, "PClassInfoW");
    }
}

TEST_F(Factory, NoFurtherAudioModuleOrController)
{
    // JUCE 8's client adds a "Plugin Compatibility Class" behind the two; a
    // host must never find a second processor or controller there.
    for (size_t i = 2; i < report->classes.size(); ++i)
    {
        const auto& category = report->classes[i].plain.category;
        EXPECT_NE(category, "Audio Module Class") << "class " << i;
        EXPECT_NE(category, "Component Controller Class") << "class " << i;
    }
}

TEST_F(Factory, ComponentIdPrintsInByteOrder)
{
    ASSERT_GE(report->classes.size(), 1u);
    const auto hex = kelto_host::toHex(report->classes[0].plain.cid);
    EXPECT_EQ(hex.length(), 32);
    EXPECT_TRUE(hex.startsWith(componentHexStart)) << hex;
    EXPECT_TRUE(hex.endsWith("4B6541754B4C4331")) << hex; // "KeAu" "KLC1"
}

TEST(HostScan, ListsOneDynamicsEffect)
{
    const auto found = kelto_host::scanBundle(builtBundle().getFullPathName());
    ASSERT_EQ(found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ(d.name, "Kelto Comp");
    EXPECT_EQ(d.manufacturerName, "Kelto Audio");
    EXPECT_EQ(d.version, "0.1.17");
    EXPECT_EQ(d.category, "Fx|Dynamics");
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_FALSE(d.isInstrument);
}
