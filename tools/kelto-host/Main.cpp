// kelto-host: loads a VST3 bundle the way a DAW does and checks that it scans,
// lists its parameters, processes audio in every compressor mode and restores
// its own saved state on a fresh instance.

#include "EditorRounds.h"
#include "EditorSession.h"
#include "StateBlock.h"
#include "TestSignal.h"
#include "Vst3Factory.h"
#include "Vst3Host.h"

#include <iostream>
#include <stdexcept>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int channels = 2;
// One second at 48000 Hz. With the tail the buffer has 52800 samples, which is 103 whole blocks of
// 512 and a rest of 64, so the length is not a multiple of the block size.
constexpr int signalSamples = 48000;
constexpr int tailSamples = 4800; // room for a look-ahead delay to drain

// A type of its own lets main report failed checks without also catching other runtime errors.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The message is built before the condition is tested, even when the check passes, so its
// expression must not rely on what is being checked.
void require(bool condition, const juce::String& message)
{
    if (!condition)
        throw Failure(message.toStdString());
}

// Text longer than the width is kept whole and shifts the columns after it; "VCA" at width 18 gets
// 15 spaces.
juce::String padRight(const juce::String& text, int width)
{
    return text + juce::String::repeatedString(" ", juce::jmax(0, width - text.length()));
}

juce::String padLeft(const juce::String& text, int width)
{
    return juce::String::repeatedString(" ", juce::jmax(0, width - text.length())) + text;
}

// Two decimals in nine characters, to match the headings in processModes: "-3.01" gets four spaces
// in front.
juce::String decibels(float db)
{
    return padLeft(juce::String(db, 2), 9);
}

// Returns the first class of the category, or nullptr. The pointer leads into the report and is
// valid only while the report lives.
const kelto_host::FactoryClass* findClass(const kelto_host::FactoryReport& report,
                                          const juce::String& category)
{
    for (const auto& c : report.classes)
        if (c.plain.category == category)
            return &c;
    return nullptr;
}

void printScan(const juce::File& bundle)
{
    juce::String error;
    const auto report = kelto_host::readFactory(bundle, error);
    require(report.has_value(), error);

    // These are the category names VST 3 uses for the audio processor and for the edit controller.
    const auto* component = findClass(*report, "Audio Module Class");
    const auto* controller = findClass(*report, "Component Controller Class");
    require(component != nullptr, "the factory reports no \"Audio Module Class\"");
    require(controller != nullptr, "the factory reports no \"Component Controller Class\"");
    // Checked before info2 is dereferenced below. The controller needs no such check because only
    // its plain class info is read.
    require(component->info2.has_value(), "the factory gives no PClassInfo2 for the component");

    const auto& info = *component->info2;
    std::cout << "Scan:       " << info.name << " | " << info.vendor << " | " << info.version << " | "
              << info.subCategories << " | component " << kelto_host::toHex(info.cid) << " | controller "
              << kelto_host::toHex(controller->plain.cid) << "\n";
    std::cout << "Factory:    vendor \"" << report->vendor << "\", flags " << report->flags << ", "
              << report->classes.size() << " classes, " << info.sdkVersion << "\n";
}

// Does not return null: a failed load throws Failure with the loader's reason. The caller owns the
// instance.
std::unique_ptr<juce::AudioPluginInstance> load(const juce::File& bundle)
{
    juce::String error;
    auto instance = kelto_host::loadPlugin(bundle.getFullPathName(), sampleRate, blockSize, error);
    require(instance != nullptr, "cannot load the plug-in: " + error);
    return instance;
}

void printParameters(juce::AudioPluginInstance& instance)
{
    const auto& parameters = instance.getParameters();
    std::cout << "Parameters: " << parameters.size() << "\n";
    std::cout << "  " << padLeft("#", 3) << "  " << padRight("id", 11) << "  " << padRight("name", 28)
              << "  default\n";

    for (auto* p : parameters)
    {
        // A parameter that is not a hosted one is still listed, with an empty id column.
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
        const auto id = hosted != nullptr ? hosted->getParameterID() : juce::String();
        // Formats the default value, not the current one, so the listing does not depend on what
        // has been set before.
        auto text = p->getText(p->getDefaultValue(), 64);
        if (p->getLabel().isNotEmpty())
            text << " " << p->getLabel();

        std::cout << "  " << padLeft(juce::String(p->getParameterIndex()), 3) << "  " << padRight(id, 11)
                  << "  " << padRight(p->getName(64), 28) << "  " << text << "\n";
    }
}

// Sends the same signal through the plug-in once for each row and prints the levels beside the
// reported latency. The instance is prepared anew for each row, and a failed check ends the table
// by throwing.
void processModes(juce::AudioPluginInstance& instance)
{
    auto* mode = kelto_host::findParameter(instance, "Compressor Mode");
    auto* smooth = kelto_host::findParameter(instance, "LEV Smooth");
    require(mode != nullptr, "no \"Compressor Mode\" parameter");
    require(smooth != nullptr, "no \"LEV Smooth\" parameter");

    auto input = kelto_host::makeTestSignal(channels, signalSamples + tailSamples, sampleRate);
    // Silences the last 4800 samples, so sound that the plug-in delays still comes out within the
    // buffer.
    input.clear(signalSamples, tailSamples);
    const auto inputLevels = kelto_host::measureLevels(input);

    std::cout << "Audio:      " << sampleRate << " Hz, " << blockSize << "-sample blocks, " << channels
              << " channels, 1 s test signal (-30 dBFS then -3 dBFS sines) and 0.1 s of silence\n";
    std::cout << "  " << padRight("mode", 18) << padLeft("latency", 8) << padLeft("in peak", 9)
              << padLeft("in RMS", 9) << padLeft("out peak", 9) << padLeft("out RMS", 9) << "\n";

    struct Row
    {
        const char* label;
        const char* mode;
        const char* smooth;
    };
    // LEV Smooth is on in one row only, next to the plain VOX row, so that its effect can be
    // compared.
    const Row rows[] = {{"VOX", "VOX", "Off"},
                        {"VOX + LEV Smooth", "VOX", "On"},
                        {"VCA", "VCA", "Off"},
                        {"FET", "FET", "Off"},
                        {"Opto", "Opto", "Off"}};

    for (const auto& row : rows)
    {
        // The mode is changed while the plug-in is released and prepared afterwards, so each row
        // starts from a fresh prepareToPlay with its settings in place.
        instance.releaseResources();
        require(kelto_host::setParameterFromText(*mode, row.mode),
                juce::String("\"Compressor Mode\" does not take ") + row.mode);
        require(kelto_host::setParameterFromText(*smooth, row.smooth),
                juce::String("\"LEV Smooth\" does not take ") + row.smooth);
        instance.prepareToPlay(sampleRate, blockSize);

        // Processing overwrites its buffer, so each row works on a copy and the input stays the
        // same for the next.
        juce::AudioBuffer<float> output(input);
        kelto_host::processInBlocks(instance, output, blockSize);

        // Tested before measuring, because a NaN or an infinity would make the levels meaningless.
        require(kelto_host::allFinite(output), juce::String("non-finite output in ") + row.label);

        const auto out = kelto_host::measureLevels(output);
        // Asked again in each row, after preparing, since it may depend on the mode. A negative
        // result stands for a latency that is not reported.
        const int latency = kelto_host::getProcessorLatency(instance);
        require(latency >= 0, "the plug-in does not report its latency");
        std::cout << "  " << padRight(row.label, 18) << padLeft(juce::String(latency), 8)
                  << decibels(inputLevels.peakDb) << decibels(inputLevels.rmsDb) << decibels(out.peakDb)
                  << decibels(out.rmsDb) << "\n";
    }

    // Leaves the instance released with LEV Smooth off, but still in Opto, the mode of the last
    // row.
    instance.releaseResources();
    require(kelto_host::setParameterFromText(*smooth, "Off"), "\"LEV Smooth\" does not take Off");
}

// Gives the state something to carry: if every value were at its default, a restore that did
// nothing would go unnoticed.
void setForRoundTrip(juce::AudioPluginInstance& instance)
{
    struct Setting
    {
        const char* name;
        const char* text;
    };
    const Setting settings[] = {
        {"Compressor Mode", "FET"}, {"FET Ratio", "8:1"}, {"Opto Mode (Compress/Limit)", "On"}};
    for (const auto& s : settings)
    {
        auto* p = kelto_host::findParameter(instance, s.name);
        require(p != nullptr, juce::String("no \"") + s.name + "\" parameter");
        require(kelto_host::setParameterFromText(*p, s.text),
                juce::String("\"") + s.name + "\" does not take " + s.text);
    }

    // Continuous controls away from their defaults, at a quarter of their range.
    for (const char* name : {"FET Input", "VCA Threshold", "VOX Gate", "OPTO STEREO LINK"})
    {
        auto* p = kelto_host::findParameter(instance, name);
        require(p != nullptr, juce::String("no \"") + name + "\" parameter");
        // setValue takes the normalised value from 0 to 1, so the same 0.25 fits each control
        // whatever its unit.
        p->setValue(0.25f);
    }
}

// Saves the changed original, restores into a second instance and compares twice: the bytes saved
// again, then the text of each parameter. The second comparison covers the values a host would
// show, which equal bytes alone do not prove.
void roundTripState(juce::AudioPluginInstance& original, const juce::File& bundle)
{
    setForRoundTrip(original);
    const auto saved = kelto_host::getComponentState(original);
    require(!saved.isEmpty(), "the component wrote no state");

    const auto parts = kelto_host::splitComponentState(saved);
    require(kelto_host::readStateXml(parts.processorBlock) != nullptr,
            "the saved state does not begin with a readable XML state block");

    auto fresh = load(bundle);
    kelto_host::setComponentState(*fresh, saved);
    // Lets work that the restore posted to the message thread run before the state is saved again.
    kelto_host::pumpMessages(20);
    const auto restored = kelto_host::getComponentState(*fresh);
    // Compares size and content, so a single differing byte fails the check.
    require(restored == saved,
            "the state saved again by the fresh instance differs from the one it restored (" +
                juce::String((int)saved.getSize()) + " bytes, then " + juce::String((int)restored.getSize()) +
                ")");

    const auto& a = original.getParameters();
    const auto& b = fresh->getParameters();
    // Must come before the loop, which uses the original's count to index both lists.
    require(a.size() == b.size(), "the fresh instance has another parameter count");
    // Compares displayed texts, so a rounding difference too small to show does not count.
    for (int i = 0; i < a.size(); ++i)
        require(a[i]->getText(a[i]->getValue(), 64) == b[i]->getText(b[i]->getValue(), 64),
                "parameter \"" + a[i]->getName(64) + "\" differs after the restore");

    std::cout << "State:      " << saved.getSize() << " bytes (state block " << parts.processorBlock.getSize()
              << " + client data " << parts.clientData.getSize()
              << "), restored on a fresh instance and saved again: identical\n";
}

// The steps share one instance. The round trip comes last because it leaves parameters changed,
// and the scan comes first so that a module with an incomplete factory fails before it is loaded
// as a plug-in.
void run(const juce::File& bundle)
{
    require(bundle.exists(), "no such bundle: " + bundle.getFullPathName());
    std::cout << "Module:     " << bundle.getFullPathName() << "\n";

    printScan(bundle);
    auto instance = load(bundle);
    printParameters(*instance);
    processModes(*instance);
    roundTripState(*instance, bundle);
}
} // namespace

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the JUCE objects of whichever mode runs.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const bool editor = argc >= 3 && juce::String(argv[1]) == "--editor";
    // The digit test refuses "-1" and "3x"; the test for a positive number refuses "0" and an
    // empty argument, which containsOnly lets through.
    const bool editorRounds = argc == 4 && juce::String(argv[1]) == "--editor-rounds" &&
                              juce::String(argv[2]).containsOnly("0123456789") &&
                              juce::String(argv[2]).getIntValue() > 0;
    juce::StringArray settings;
    bool usable = argc == 2 || editor || editorRounds;
    // Walks the pairs between the mode and the bundle. For "--editor --set A=1 x.vst3" argc is 5,
    // so i = 2 takes "A=1" and the loop ends at 4. In "--editor --set x.vst3" the assignment is
    // absent: i + 1 is 3, not below argc - 1, and the usage is printed.
    for (int i = 2; editor && i < argc - 1; i += 2)
    {
        usable = usable && i + 1 < argc - 1 && juce::String(argv[i]) == "--set";
        if (usable)
            settings.add(juce::String::fromUTF8(argv[i + 1]));
    }
    if (!usable)
    {
        std::cerr << "usage: kelto-host [--editor [--set <parameter name>=<text>]... | --editor-rounds <count>] "
                     "<path to .vst3 bundle>\n";
        // Wrong usage gives 2, which tells it apart from a failed check, which gives 1.
        return 2;
    }

    const auto bundle =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[argc - 1]));
    // Both editor modes return before the try block, with exit codes of their own.
    if (editor)
        return kelto_host::runEditorSession(bundle, settings);
    if (editorRounds)
        return kelto_host::runEditorRounds(bundle, juce::String(argv[2]).getIntValue());
    try
    {
        run(bundle);
    }
    catch (const Failure& failure)
    {
        // Flushes the report first, so that the failure follows the lines printed before it when
        // both streams go to the same place.
        std::cout.flush();
        std::cerr << "FAILED: " << failure.what() << "\n";
        return 1;
    }

    std::cout << "Result:     OK\n";
    return 0;
}
