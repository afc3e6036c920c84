// A second process for the preferences store tests.
//   save <folder> <store name> <key> <text value> <go file>
//       loads the store, waits until the go file exists, then saves the key
//       with the text as its value; exits 0 when the save succeeded. (Text,
//       not JSON: JUCE's ChildProcess on Windows drops the closing quote of an
//       argument that ends in a quote, so "\"zh\"" would not arrive whole.)
//   hold <store name> <ready file> <release file>
//       holds the store's inter-process lock, creates the ready file and
//       waits (at most 20 s) until the release file exists.

#include "editor/UiPreferencesStore.h"
#include "editor/VarHelpers.h"
#include "support/unit/WaitForFile.h"

#include <iostream>

namespace
{
juce::File argFile(const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path));
}
} // namespace

int main(int argc, char** argv)
{
    const juce::String mode = argc > 1 ? argv[1] : "";
    if (mode == "save" && argc == 7)
    {
        UiPreferencesStore store(juce::String::fromUTF8(argv[3]), argFile(argv[2]));
        store.load(makeEmptyObject());
        auto configuration = makeEmptyObject();
        setObjectProperty(configuration, juce::String::fromUTF8(argv[4]), juce::String::fromUTF8(argv[5]));
        if (!waitForFile(argFile(argv[6]), 20000))
            return 3;
        return store.save(configuration) ? 0 : 1;
    }
    if (mode == "hold" && argc == 5)
    {
        juce::InterProcessLock lock("KeltoUiPreferences-" + juce::String::fromUTF8(argv[2]));
        if (!lock.enter(1000))
            return 1;
        argFile(argv[3]).create();
        const auto released = waitForFile(argFile(argv[4]), 20000);
        lock.exit();
        return released ? 0 : 3;
    }
    std::cerr << "usage: kelto_preferences_helper save <folder> <name> <key> <json> <go file>\n"
                 "       kelto_preferences_helper hold <name> <ready file> <release file>\n";
    return 2;
}
