/*
 * Runs platform::isRegularFile and platform::readRegularFile on real file-system entries: files, a
 * folder, links, a pipe and devices. The fixture builds its entries in a temporary folder before
 * each test and deletes them afterwards. The tests check that both functions agree on what counts
 * as regular, and that a refused read of a fixture entry leaves the caller's block empty.
 */
#include "platform/RegularFile.h"
#include "support/unit/TemporaryFolder.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>

namespace
{
// One entry of each kind in a fresh folder; only a regular file (or a link to
// one) is read.
class RegularFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isDirectory());
        ASSERT_TRUE(file("regular").replaceWithText("<Parameters/>"));
        ASSERT_TRUE(file("empty").create());
        ASSERT_TRUE(file("folder").createDirectory());
#if !defined(_WIN32)
        // Opening a pipe for reading normally blocks until a writer appears, and none does here,
        // so a plain open would hang the test.
        ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
        ASSERT_EQ(symlink(path("regular").c_str(), path("link").c_str()), 0);
        ASSERT_EQ(symlink(path("fifo").c_str(), path("fifo-link").c_str()), 0);
        ASSERT_EQ(symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
#endif
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file(const char* name) const { return folder.getChildFile(name); }
    std::string path(const char* name) const { return file(name).getFullPathName().toStdString(); }

    juce::File folder = createTemporaryFolder("kelto-regular-file");
};

struct Entry
{
    const char* name;
    bool regular;
};

TEST_F(RegularFileTest, OnlyRegularFilesAndLinksToThemAreRegularAndRead)
{
    const Entry entries[] = {
        {"regular", true},
        {"empty", true},
        {"folder", false},
        {"missing", false},
#if !defined(_WIN32)
        {"link", true},
        {"fifo", false},
        {"fifo-link", false},
        {"dangling", false},
#endif
    };
    for (const auto& [name, regular] : entries)
    {
        EXPECT_EQ(platform::isRegularFile(file(name)), regular) << name;

        // Nine bytes are put in first, so an empty block after a refusal shows that the call
        // cleared it.
        juce::MemoryBlock data("left over", 9);
        EXPECT_EQ(platform::readRegularFile(file(name), 1024, data), regular) << name;
        if (!regular)
        {
            EXPECT_TRUE(data.isEmpty()) << name;
        }
    }

    juce::MemoryBlock data;
    ASSERT_TRUE(platform::readRegularFile(file("regular"), 1024, data));
    EXPECT_EQ(data.toString(), "<Parameters/>");
#if !defined(_WIN32)
    // The block still holds the 13 bytes of the first read; appending instead of replacing would
    // give the text twice.
    ASSERT_TRUE(platform::readRegularFile(file("link"), 1024, data));
    EXPECT_EQ(data.toString(), "<Parameters/>");
#endif
}

TEST_F(RegularFileTest, DevicesAndAnEmptyPathAreNotRead)
{
#if defined(_WIN32)
    const juce::File others[] = {juce::File("\\\\.\\NUL"), juce::File()};
#else
    // /dev/zero never reaches an end, so a read without a bound would not finish.
    const juce::File others[] = {juce::File("/dev/null"), juce::File("/dev/zero"), juce::File()};
#endif
    juce::MemoryBlock data;
    for (const auto& other : others)
    {
        EXPECT_FALSE(platform::isRegularFile(other)) << other.getFullPathName();
        EXPECT_FALSE(platform::readRegularFile(other, 1024, data)) << other.getFullPathName();
    }
}

TEST_F(RegularFileTest, AFileLargerThanTheLimitIsNotRead)
{
    juce::MemoryBlock data;
    // The text is 13 bytes long and the limit is inclusive: 13 reads it whole, while 12 refuses it
    // and empties the block instead of returning the first 12 bytes.
    EXPECT_TRUE(platform::readRegularFile(file("regular"), 13, data));
    EXPECT_EQ(data.getSize(), 13u);
    EXPECT_FALSE(platform::readRegularFile(file("regular"), 12, data));
    EXPECT_TRUE(data.isEmpty());
}
} // namespace
