// The source folders depend on each other one way only:
// platform <- dsp <- listen <- core <- editor. A file may include its own
// folder and the folders before it; the page is served, never included, and
// no source includes the tests, tools, benchmarks or the module's glue.

#include "support/unit/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The position in this list is the rank: a folder may include itself and those with a smaller
// index. A new source folder has to be entered at its place in the chain, or its files are not
// scanned.
const std::vector<std::string> layers{"platform", "dsp", "listen", "core", "editor"};
const std::vector<std::string> neverIncluded{"web", "tests", "tools", "bench", "plugin"};

// Gives -1 for a folder outside the list. That is below the rank of every layer, so an include
// from an unknown folder passes unless isNeverIncluded names it.
int layerOf(const std::string& folder)
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i] == folder)
            return (int)i;
    return -1;
}

bool isNeverIncluded(const std::string& folder)
{
    return std::find(neverIncluded.begin(), neverIncluded.end(), folder) != neverIncluded.end();
}

// The folder and the rest of a quoted include with a folder, as in
// `#include "core/X.h"`; nothing for any other line.
std::optional<std::pair<std::string, std::string>> quotedInclude(const juce::String& line)
{
    // Blanks are trimmed at each step because the preprocessor allows them on both sides of the
    // '#'. An include behind // does not count, since its line starts with a slash.
    auto rest = line.trimStart();
    if (!rest.startsWithChar('#'))
        return std::nullopt;
    rest = rest.substring(1).trimStart();
    if (!rest.startsWith("include"))
        return std::nullopt;
    rest = rest.substring(7).trimStart();
    if (!rest.startsWithChar('"'))
        return std::nullopt;
    const auto path = rest.substring(1).upToFirstOccurrenceOf("\"", false, false);
    // Without a closing quote the path is all that follows the opening one, so its length is that
    // of rest less 1: the text "a/b with no end quote has 4 characters and a path of 3. Such a
    // line is dropped, and so is a path without a folder.
    if (path.length() == rest.length() - 1 || !path.containsChar('/'))
        return std::nullopt;
    const auto folder = path.upToFirstOccurrenceOf("/", false, false);
    if (folder.isEmpty())
        return std::nullopt;
    // Split at the first slash only, so editor/sub/Deep.h gives editor and sub/Deep.h, and files
    // in subfolders count with their top folder.
    return std::make_pair(folder.toStdString(), path.fromFirstOccurrenceOf("/", false, false).toStdString());
}

// One include against the order: "folder/File.cpp:12: includes \"core/X.h\"".
std::vector<std::string> findWrongIncludes(const juce::File& root)
{
    std::vector<std::string> wrong;
    for (size_t layer = 0; layer < layers.size(); ++layer)
    {
        const auto folder = root.getChildFile(layers[layer]);
        if (!folder.isDirectory())
            continue;

        auto files = folder.findChildFiles(juce::File::findFiles, true, "*.h;*.cpp");
        // The order in which a file system lists files is not fixed. Sorting makes the reports
        // repeatable, which the exact comparison in the second test needs.
        files.sort();
        for (const auto& file : files)
        {
            juce::StringArray lines;
            file.readLines(lines);
            for (int i = 0; i < lines.size(); ++i)
            {
                const auto include = quotedInclude(lines[i]);
                if (!include)
                    continue;

                const auto& target = include->first;
                const int targetLayer = layerOf(target);
                // The two tests are separate because layerOf gives -1 for the never included
                // folders, which alone would let them pass. From core, rank 3, an include of
                // editor, rank 4, is reported and one of dsp, rank 1, is not.
                const bool againstTheOrder = isNeverIncluded(target) || targetLayer > (int)layer;
                if (!againstTheOrder)
                    continue;

                // The same report on every platform: "/" between folders.
                const auto relativePath = file.getRelativePathFrom(root).replaceCharacter('\\', '/');
                wrong.push_back(relativePath.toStdString() + ":" + std::to_string(i + 1) + ": includes \"" +
                                target + "/" + include->second + "\"");
            }
        }
    }
    return wrong;
}

// Owns a temporary folder for one test. The destructor removes it even when a failed ASSERT leaves
// the test early.
struct ScratchTree
{
    ScratchTree() : root(createTemporaryFolder("kelto-includes")) {}
    ~ScratchTree() { root.deleteRecursively(); }
    const juce::File root;
};

// Returns void because the ASSERT macros need that. A failure ends only this helper, and the
// calling test goes on, marked as failed.
void writeFile(const juce::File& root, const char* path, const char* text)
{
    const auto file = root.getChildFile(path);
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText(text));
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}
} // namespace

TEST(IncludeDirection, SourcesIncludeOnlyTheirOwnFolderAndTheFoldersBeforeIt)
{
    const juce::File root(KELTO_SOURCE_DIR);
    // Missing folders are skipped by the scan, so a wrong root would otherwise find nothing and
    // pass.
    ASSERT_TRUE(root.getChildFile("core").isDirectory()) << KELTO_SOURCE_DIR;

    const auto wrong = findWrongIncludes(root);
    EXPECT_TRUE(wrong.empty()) << joined(wrong);
}

TEST(IncludeDirection, NamesEachIncludeAgainstTheOrderWithItsFileAndLine)
{
    const ScratchTree tree;
    const auto& root = tree.root;
    writeFile(root, "platform/Clock.h", "#pragma once\n#include <chrono>\n");
    writeFile(root, "dsp/Engine.h",
              "#pragma once\n#include \"platform/Clock.h\"\n#include \"dsp/Filter.h\"\n");
    writeFile(root, "dsp/Engine.cpp", "#include \"dsp/Engine.h\"\n\n  #  include \"listen/Capture.h\"\n");
    writeFile(root, "listen/Analysis.cpp", "#include \"dsp/Engine.h\"\n#include \"core/Bank.h\"\n");
    writeFile(root, "core/Bank.h", "#include \"listen/Capture.h\"\n#include \"editor/Page.h\"\n");
    writeFile(root, "core/Plug.cpp", "#include \"tests/support/Fake.h\"\n#include \"web/index.html\"\n");
    writeFile(root, "editor/Editor.cpp",
              "#include \"core/Bank.h\"\n// #include \"tools/Host.h\" is a comment\n#include "
              "<juce_core/juce_core.h>\n");
    writeFile(root, "editor/sub/Deep.cpp", "#include \"editor/Editor.h\"\n#include \"bench/Signal.h\"\n");

    // Ordered by layer first, then by sorted path, then by line, so dsp stands before core. The
    // third line of Engine.cpp is found despite its extra blanks, and the commented include in
    // Editor.cpp is not.
    const std::vector<std::string> expected{
        "dsp/Engine.cpp:3: includes \"listen/Capture.h\"",
        "listen/Analysis.cpp:2: includes \"core/Bank.h\"",
        "core/Bank.h:2: includes \"editor/Page.h\"",
        "core/Plug.cpp:1: includes \"tests/support/Fake.h\"",
        "core/Plug.cpp:2: includes \"web/index.html\"",
        "editor/sub/Deep.cpp:2: includes \"bench/Signal.h\"",
    };
    EXPECT_EQ(findWrongIncludes(root), expected);
}
