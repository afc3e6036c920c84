/*
 * Checks that the embedded page is served unchanged and that other paths get nothing. The bytes
 * from getResource are compared with the built page on disk, so the archive and the folder behind
 * KELTO_PAGE_DIST have to come from matching builds. Further tests cover MIME types, the addresses
 * that may load, and the layout of the archive, which is parsed by hand from its raw bytes.
 */
#include "editor/ResourceProvider.h"

#include <KeltoPageArchive.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const juce::File pageDist{KELTO_PAGE_DIST};

std::vector<std::byte> bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    // EXPECT rather than ASSERT, because gtest's fatal checks need a function returning void.
    // After a failed load the caller's comparison still runs.
    EXPECT_TRUE(file.loadFileAsData(block)) << file.getFullPathName();
    const auto* data = static_cast<const std::byte*>(block.getData());
    return {data, data + block.getSize()};
}

struct ServedCase
{
    const char* path;
    const char* file; // in the built page; nullptr: nothing is served
    const char* mimeType;
};

// gtest finds this by argument-dependent lookup, so it has to stay in ServedCase's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const ServedCase& c, std::ostream* os)
{
    *os << '"' << c.path << '"';
}

class ServedPaths : public ::testing::TestWithParam<ServedCase>
{
};

TEST_P(ServedPaths, ServeTheBuiltFileOrNothing)
{
    const auto& c = GetParam();
    const auto resource = getResource(c.path);
    if (c.file == nullptr)
    {
        EXPECT_FALSE(resource.has_value());
        return;
    }
    ASSERT_TRUE(resource.has_value());
    EXPECT_EQ(resource->mimeType, c.mimeType);
    EXPECT_EQ(resource->data, bytesOf(pageDist.getChildFile(c.file)));
}

// A query is cut off before the lookup, so the dots in "/index.html?x=../y" don't matter, yet "/?"
// is not taken for "/" and serves nothing. Otherwise the match is exact: one leading slash, same
// case, no folders, no resolving of "..".
INSTANTIATE_TEST_SUITE_P(
    Paths, ServedPaths,
    ::testing::Values(ServedCase{"/", "index.html", "text/html"}, ServedCase{"/index.html", "index.html", "text/html"},
                      ServedCase{"/app.js?v=2", "app.js", "text/javascript"},
                      ServedCase{"/shared/reverb.css", "shared/reverb.css", "text/css"},
                      ServedCase{"/parameter-schema.json", "parameter-schema.json", "application/json"},
                      ServedCase{"/kelto-compat.js", "kelto-compat.js", "text/javascript"},
                      ServedCase{"/kelto-dialog-base.css", "kelto-dialog-base.css", "text/css"},
                      ServedCase{"/index.html?x=../y", "index.html", "text/html"},
                      ServedCase{"/shared/", nullptr, nullptr}, ServedCase{"/shared", nullptr, nullptr},
                      ServedCase{"/App.js", nullptr, nullptr}, ServedCase{"/index.htm", nullptr, nullptr},
                      ServedCase{"/shared/../app.js", nullptr, nullptr}, ServedCase{"/..", nullptr, nullptr},
                      ServedCase{"app.js", nullptr, nullptr}, ServedCase{"", nullptr, nullptr},
                      ServedCase{"/?", nullptr, nullptr}, ServedCase{"//app.js", nullptr, nullptr}));

// The extension is what follows the last dot, so "a.min.js" counts as "js". Case matters, and an
// unknown extension falls back to octet-stream.
TEST(MimeTypes, FollowTheExtensionExactly)
{
    EXPECT_EQ(mimeTypeForName("a.html"), "text/html");
    EXPECT_EQ(mimeTypeForName("a.HTML"), "application/octet-stream");
    EXPECT_EQ(mimeTypeForName("a.min.js"), "text/javascript");
    EXPECT_EQ(mimeTypeForName("json"), "application/json"); // a name without a dot is its own extension
    EXPECT_EQ(mimeTypeForName("font.woff2"), "application/octet-stream");
}

// Stricter than getResource: a query on index.html is refused here, although the same path with a
// query is served there.
TEST(PageAddress, OnlyThePageItselfMayLoad)
{
    const auto root = juce::WebBrowserComponent::getResourceProviderRoot();
    EXPECT_TRUE(isPageAddress(root));
    EXPECT_TRUE(isPageAddress(root + "index.html"));
    for (const auto& refused : {root + "app.js", root + "index.html?x=1", root + "index.html#top",
                                root + "shared/reverb.css", juce::String("https://example.com/"),
                                juce::String("about:blank"), juce::String("file:///etc/passwd"), juce::String()})
        EXPECT_FALSE(isPageAddress(refused)) << refused;
}

// The archive as the module carries it: read straight from its zip records.
struct ArchiveEntry
{
    juce::String name;
    int method = -1;
};

// Assembles little-endian bytes one at a time, since records follow names of varying length and
// needn't be aligned. Casting before the shift keeps p[3] << 24 out of a signed int.
std::uint32_t read32(const unsigned char* p)
{
    return (std::uint32_t)p[0] | ((std::uint32_t)p[1] << 8) | ((std::uint32_t)p[2] << 16) |
           ((std::uint32_t)p[3] << 24);
}

std::uint16_t read16(const unsigned char* p)
{
    return (std::uint16_t)(p[0] | (p[1] << 8));
}

TEST(PageArchive, HoldsTheEightFilesDeflatedInOrderWithoutFoldersOrComment)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(KeltoPageArchive::keltocompui_zip);
    const auto size = (size_t)KeltoPageArchive::keltocompui_zipSize;
    // Without this, the subtraction below could point before the start of the array.
    ASSERT_GT(size, 22u);

    // No comment: the end record is the archive's last 22 bytes.
    const auto* end = bytes + size - 22;
    ASSERT_EQ(read32(end), 0x06054b50u);
    EXPECT_EQ(read16(end + 20), 0u);
    // The end record gives the number of entries and the offset of the central directory, where
    // the walk below begins.
    const auto count = read16(end + 10);
    auto offset = read32(end + 16);

    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < count; ++i)
    {
        const auto* record = bytes + offset;
        ASSERT_EQ(read32(record), 0x02014b50u);
        const auto nameLength = read16(record + 28);
        entries.push_back({juce::String::fromUTF8(reinterpret_cast<const char*>(record + 46), nameLength),
                           read16(record + 10)});
        // A directory record is 46 fixed bytes plus name, extra field and comment. For "app.js"
        // without the last two that makes 52; a wrong step would fail the signature check on the
        // next round.
        offset += 46u + nameLength + read16(record + 30) + read16(record + 32);
    }

    const juce::StringArray expected{"shared/reverb.css", "app.js", "comp.css", "index.html",
                                     "parameter-schema.json", "kelto-compat.css", "kelto-compat.js",
                                     "kelto-dialog-base.css"};
    // A separate entry for the "shared/" folder would raise the count and fail here.
    ASSERT_EQ((int)entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].name, expected[(int)i]);
        EXPECT_EQ(entries[i].method, 8) << entries[i].name; // deflate
    }
}
} // namespace
