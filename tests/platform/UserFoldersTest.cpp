#include "platform/UserFolders.h"
#include "support/unit/ScopedVariable.h"
#include "support/unit/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
// "@" in the texts below stands for the test's temporary root folder.
struct FolderCase
{
    const char* name;
    std::optional<juce::String> musicVariable;
    std::optional<juce::String> configHomeVariable;
    juce::String userDirsFolder; // relative to the root; empty for no file
    juce::String userDirsText;
    juce::String expected; // relative to the root
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserMusicFolder : public ::testing::TestWithParam<FolderCase>
{
protected:
    void SetUp() override
    {
        root = createTemporaryFolder("kelto-user-folders");
        ASSERT_TRUE(root.getChildFile("home").createDirectory());
        home.set(root.getChildFile("home").getFullPathName());
    }
    void TearDown() override { root.deleteRecursively(); }

    juce::String resolve(const juce::String& text) const { return text.replace("@", root.getFullPathName()); }

    ScopedVariable home{"HOME"}, music{"XDG_MUSIC_DIR"}, configHome{"XDG_CONFIG_HOME"};
    juce::File root;
};

TEST_P(UserMusicFolder, FollowsTheXdgLookupOrder)
{
    const auto& c = GetParam();
    music.set(c.musicVariable ? std::optional(resolve(*c.musicVariable)) : std::nullopt);
    configHome.set(c.configHomeVariable ? std::optional(resolve(*c.configHomeVariable)) : std::nullopt);
    if (c.userDirsFolder.isNotEmpty())
    {
        const auto folder = root.getChildFile(c.userDirsFolder);
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(folder.getChildFile("user-dirs.dirs").replaceWithText(resolve(c.userDirsText)));
    }

    EXPECT_EQ(platform::getUserMusicFolder().getFullPathName(),
              root.getChildFile(c.expected).getFullPathName());
}

const juce::String homeMusicLine = "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n";

INSTANTIATE_TEST_SUITE_P(
    Lookup, UserMusicFolder,
    ::testing::Values(
        FolderCase{"VariableWins", "@/elsewhere/Music", {}, "home/.config", homeMusicLine, "elsewhere/Music"},
        FolderCase{"EmptyVariableFallsToUserDirs", "", {}, "home/.config", homeMusicLine, "home/Tunes"},
        FolderCase{"RelativeVariableIsIgnored", "Relative/Music", {}, "", "", "home/Music"},
        FolderCase{"NothingGivesHomeMusic", {}, {}, "", "", "home/Music"},
        FolderCase{"UserDirsHomeRelative", {}, {}, "home/.config", homeMusicLine, "home/Tunes"},
        FolderCase{
            "UserDirsBracedHome", {}, {}, "home/.config", "XDG_MUSIC_DIR=\"${HOME}/Braced\"", "home/Braced"},
        FolderCase{
            "UserDirsAbsolute", {}, {}, "home/.config", "XDG_MUSIC_DIR=\"@/shared/Audio\"\n", "shared/Audio"},
        FolderCase{"UserDirsEscapes",
                   {},
                   {},
                   "home/.config",
                   "XDG_MUSIC_DIR=\"$HOME/My \\\"Songs\\\"\"",
                   "home/My \"Songs\""},
        FolderCase{"UserDirsWindowsLineEnds",
                   {},
                   {},
                   "home/.config",
                   "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\nXDG_MUSIC_DIR=\"$HOME/Crlf\"\r\n",
                   "home/Crlf"},
        FolderCase{"LastEntryWins",
                   {},
                   {},
                   "home/.config",
                   "XDG_MUSIC_DIR=\"$HOME/First\"\nXDG_MUSIC_DIR=\"$HOME/Second\"\n",
                   "home/Second"},
        FolderCase{"CommentsAndOtherKeysAreSkipped",
                   {},
                   {},
                   "home/.config",
                   "# XDG_MUSIC_DIR=\"$HOME/Commented\"\nXDG_MUSIC_DIRS=\"$HOME/Plural\"\n"
                   "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n",
                   "home/Music"},
        FolderCase{
            "UnusableEntriesAreSkipped",
            {},
            {},
            "home/.config",
            "XDG_MUSIC_DIR=\"$HOME/Good\"\nXDG_MUSIC_DIR=\"relative/path\"\nXDG_MUSIC_DIR=\"$HOMEless\"\n"
            "XDG_MUSIC_DIR=\"$HOME/Unclosed\n",
            "home/Good"},
        FolderCase{"ConfigHomeVariableIsRead",
                   {},
                   "@/config",
                   "config",
                   "XDG_MUSIC_DIR=\"$HOME/FromConfig\"",
                   "home/FromConfig"},
        FolderCase{
            "ConfigHomeVariableHidesHomeConfig", {}, "@/config", "home/.config", homeMusicLine, "home/Music"},
        FolderCase{
            "EmptyConfigHomeVariableMeansHomeConfig", {}, "", "home/.config", homeMusicLine, "home/Tunes"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
