// kelto-page-archive: packs the built page into the zip archive that the
// module embeds. Entries are deflated, written in the order given, with no
// folder entries, no comment and a fixed time stamp, so the same files always
// give the same archive.
//
// usage: kelto-page-archive <archive.zip> <page folder> <entry name>...

#include <juce_core/juce_core.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: kelto-page-archive <archive.zip> <page folder> <entry name>...\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto archive = cwd.getChildFile(juce::String::fromUTF8(argv[1]));
    const auto folder = cwd.getChildFile(juce::String::fromUTF8(argv[2]));
    const juce::Time stamp(2026, 0, 1, 0, 0, 0, 0, false);

    juce::ZipFile::Builder builder;
    for (int i = 3; i < argc; ++i)
    {
        const auto name = juce::String::fromUTF8(argv[i]);
        const auto file = folder.getChildFile(name);
        juce::MemoryBlock content;
        if (!file.existsAsFile() || !file.loadFileAsData(content))
        {
            std::cerr << "kelto-page-archive: cannot read " << file.getFullPathName() << "\n";
            return 1;
        }
        builder.addEntry(new juce::MemoryInputStream(content, true), 9, name, stamp);
    }

    juce::MemoryOutputStream bytes;
    if (!builder.writeToStream(bytes, nullptr) || !archive.replaceWithData(bytes.getData(), bytes.getDataSize()))
    {
        std::cerr << "kelto-page-archive: cannot write " << archive.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
