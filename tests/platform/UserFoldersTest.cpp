/*
 * Checks how environment variables turn into values and user folders: a test sets or unsets
 * variables through ScopedVariable, asks platform for a value or a folder, and compares the answer
 * with what it expects. The KELTO_TEST_ variables are covered on every platform; with them unset,
 * the preprocessor picks either the Windows shell's folders or the XDG lookup. Both fixtures own a
 * temporary root folder, which TearDown deletes.
 */
#include "platform/UserFolders.h"
#include "support/unit/ScopedVariable.h"
#include "support/unit/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// A value that is long and goes beyond ASCII, so that both the size of the
// read and its conversion matter.
juce::String longValue()
{
    juce::String value;
    // length() counts characters, not bytes. A pass adds 11 characters while i has one digit and
    // 14 once it has four, so the loop ends after i = 1507 with 20002 characters; the UTF-8 form
    // is longer, as the last two characters of each piece take three bytes each.
    for (int i = 0; value.length() < 20000; ++i)
        value << "/kelto-" << i << juce::String(juce::CharPointer_UTF8("-\xe9\x9f\xb3\xe4\xb9\x90"));
    return value;
}

// The host's other threads allocate and free all the time; a read must not
// depend on memory that it has given back.
TEST(EnvironmentValue, EveryReadGivesTheWholeValueWhileOtherThreadsUseTheHeap)
{
    const auto value = longValue();
    const ScopedVariable variable("KELTO_TEST_ENVIRONMENT_READ", value);

    std::atomic<bool> stop{false};
    std::vector<std::thread> churners;
    // stop is captured by reference, so the threads must be joined before it goes out of scope; t
    // is copied because the loop changes it, and it gives each thread its own random seed.
    for (int t = 0; t < 3; ++t)
        churners.emplace_back(
            [&stop, t]
            {
                // Blocks of the sizes that short strings take, filled with a
                // letter, so that a stale pointer into one reads another name.
                juce::Random random(t + 1);
                std::vector<std::unique_ptr<char[]>> blocks(64);
                // The flag is read once per pass, so a thread finishes its 64 blocks before it
                // ends.
                while (!stop)
                    for (auto& block : blocks)
                    {
                        // nextInt(240) gives 0 to 239, so the sizes run from 16 to 255 bytes.
                        const auto size = (size_t)(16 + random.nextInt(240));
                        // The new block is allocated before the assignment frees the old one, so
                        // from the second pass on each step both takes and gives back memory.
                        block = std::make_unique<char[]>(size);
                        std::memset(block.get(), 'x', size);
                    }
            });

    int wrong = 0;
    juce::String firstWrong;
    // Wrong reads are counted rather than asserted one by one: a fault could show in thousands of
    // reads, and the first one is enough to see what went wrong.
    for (int i = 0; i < 5000; ++i)
        if (const auto read = platform::getEnvironmentValue("KELTO_TEST_ENVIRONMENT_READ"); read != value)
            if (wrong++ == 0)
                firstWrong = read;
    // This must come before the joins, which would otherwise wait for ever; destroying a thread
    // that has not been joined would end the process.
    stop = true;
    for (auto& churner : churners)
        churner.join();

    // The message is cut to 80 characters because a read can be some 20000 long; the length shows
    // whether it was cut short.
    EXPECT_EQ(wrong, 0) << "first wrong read (" << firstWrong.length()
                        << " characters): " << firstWrong.substring(0, 80);
}

// One name goes through three states in one process, so a value remembered from the first read
// would fail. The second value is longer than the first, so a size kept from the earlier read
// would fail too.
TEST(EnvironmentValue, FollowsTheVariableAndIsEmptyWhenItIsUnset)
{
    ScopedVariable variable("KELTO_TEST_ENVIRONMENT_READ", juce::String("first"));
    EXPECT_EQ(platform::getEnvironmentValue("KELTO_TEST_ENVIRONMENT_READ"), "first");
    variable.set(juce::String("second, longer than the first"));
    EXPECT_EQ(platform::getEnvironmentValue("KELTO_TEST_ENVIRONMENT_READ"), "second, longer than the first");
    variable.set(std::nullopt);
    EXPECT_EQ(platform::getEnvironmentValue("KELTO_TEST_ENVIRONMENT_READ"), "");
}

// The test variables replace the system's folders on every platform.
class TestFolderVariables : public ::testing::Test
{
protected:
    void TearDown() override { root.deleteRecursively(); }

    const juce::File root = createTemporaryFolder("kelto-test-folders");
    ScopedVariable music{"KELTO_TEST_MUSIC_DIR"}, roaming{"KELTO_TEST_ROAMING_DIR"};
};

// Neither folder is created, so the lookup has to return the named path whether or not it exists.
TEST_F(TestFolderVariables, NameTheMusicAndRoamingFolders)
{
    music.set(root.getChildFile("Music").getFullPathName());
    roaming.set(root.getChildFile("Roaming").getFullPathName());
    EXPECT_EQ(platform::getUserMusicFolder(), root.getChildFile("Music"));
    EXPECT_EQ(platform::getRoamingAppDataFolder(), root.getChildFile("Roaming"));
}

// A relative test variable is taken up, unlike a relative XDG_MUSIC_DIR, which the lookup cases
// below expect to be ignored.
TEST_F(TestFolderVariables, RelativeOnesStartFromTheWorkingFolder)
{
    music.set(juce::String("kelto-music"));
    roaming.set(juce::String("kelto-roaming"));
    const auto here = juce::File::getCurrentWorkingDirectory();
    EXPECT_EQ(platform::getUserMusicFolder(), here.getChildFile("kelto-music"));
    EXPECT_EQ(platform::getRoamingAppDataFolder(), here.getChildFile("kelto-roaming"));
}

// The folders found with both variables unset are the yardstick for the second half, where the
// variables are set but empty.
TEST_F(TestFolderVariables, EmptyOrUnsetOnesLeaveTheSystemsFolders)
{
    music.set(std::nullopt);
    roaming.set(std::nullopt);
    const auto systemMusic = platform::getUserMusicFolder();
    const auto systemRoaming = platform::getRoamingAppDataFolder();
    // Without these two checks, lookups that failed in both halves would compare equal and pass.
    EXPECT_NE(systemMusic, juce::File());
    EXPECT_NE(systemRoaming, juce::File());

    music.set(juce::String());
    roaming.set(juce::String());
    EXPECT_EQ(platform::getUserMusicFolder(), systemMusic);
    EXPECT_EQ(platform::getRoamingAppDataFolder(), systemRoaming);
}

#if defined(_WIN32)

// The shell's folders, as JUCE finds them too; the XDG variables mean nothing
// on Windows.
TEST_F(TestFolderVariables, WithoutThemTheShellsMusicAndRoamingFoldersAreUsed)
{
    music.set(std::nullopt);
    roaming.set(std::nullopt);
    // These name folders that the shell does not use, so a lookup that read either variable would
    // miss the expectations below.
    const ScopedVariable xdgMusic("XDG_MUSIC_DIR", root.getChildFile("xdg-music").getFullPathName());
    const ScopedVariable xdgConfig("XDG_CONFIG_HOME", root.getChildFile("xdg-config").getFullPathName());

    const auto shellMusic = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    const auto shellRoaming = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    // If the two folders were the same, a mix-up between music and roaming could not be seen.
    ASSERT_NE(shellMusic, shellRoaming);
    EXPECT_EQ(platform::getUserMusicFolder(), shellMusic);
    EXPECT_EQ(platform::getRoamingAppDataFolder(), shellRoaming);
    EXPECT_TRUE(juce::File::isAbsolutePath(platform::getUserMusicFolder().getFullPathName()));
}

#else

// "@" in the texts below stands for the test's temporary root folder.
struct FolderCase
{
    const char* name;
    // No value leaves the variable unset, while "" sets it to an empty text; the cases tell the
    // two apart.
    std::optional<juce::String> musicVariable;
    std::optional<juce::String> configHomeVariable;
    juce::String userDirsFolder; // relative to the root; empty for no file
    // Written to user-dirs.dirs in the folder above, and ignored when that folder is empty.
    juce::String userDirsText;
    juce::String expected; // relative to the root
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of FolderCase; a
// failure then prints the case's name instead of the raw bytes.
void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Serves the table of cases and also a plain TEST_F, which has no parameter, so SetUp must not
// call GetParam.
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

    // With the root at /tmp/r, "@/elsewhere/Music" becomes "/tmp/r/elsewhere/Music". Texts without
    // "@" come back unchanged, so empty and relative values stay as the case gives them.
    juce::String resolve(const juce::String& text) const { return text.replace("@", root.getFullPathName()); }

    ScopedVariable home{"HOME"}, music{"XDG_MUSIC_DIR"}, configHome{"XDG_CONFIG_HOME"};
    // Kept unset for the whole test, since a value here would replace the XDG lookup under test.
    const ScopedVariable testMusic{"KELTO_TEST_MUSIC_DIR", std::nullopt};
    juce::File root;
};

// Turns one row into an environment and, if the row names a folder, a user-dirs.dirs file, then
// asks for the music folder once.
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

// The music entry comes second, so the reader must get past another key. "Tunes" differs from the
// fallback "Music", which shows whether the file was used.
const juce::String homeMusicLine = "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n";

// The expected order is an absolute XDG_MUSIC_DIR, then the user-dirs file, then home/Music. In
// UnusableEntriesAreSkipped the last entry would normally win, but the three after "Good" are a
// relative path, a different variable name ($HOMEless) and an unclosed quote, so home/Good stays.
// ConfigHomeVariableHidesHomeConfig puts the file where XDG_CONFIG_HOME does not point, so it goes
// unread. The names become part of the test names, so they must be unique and hold only letters
// and digits.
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

TEST_F(UserMusicFolder, RoamingFolderIsTheXdgConfigurationFolder)
{
    const ScopedVariable testRoaming("KELTO_TEST_ROAMING_DIR", std::nullopt);
    configHome.set(root.getChildFile("config").getFullPathName());
    EXPECT_EQ(platform::getRoamingAppDataFolder(), root.getChildFile("config"));
    // A relative, an empty and an unset variable must each give home/.config; the absolute value
    // checked before shows that the variable is otherwise obeyed.
    for (const auto& ignored : {std::optional<juce::String>("relative/config"),
                                std::optional<juce::String>(""), std::optional<juce::String>()})
    {
        configHome.set(ignored);
        EXPECT_EQ(platform::getRoamingAppDataFolder(), root.getChildFile("home/.config"))
            << ignored.value_or("unset");
    }
}

#endif

} // namespace
