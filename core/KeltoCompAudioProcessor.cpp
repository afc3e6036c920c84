/*
 * Connects the host to the engine bank and to the saved parameter state. Both process calls share
 * one body: it fills the spare output channels, records the input in the dry path, cleans the
 * samples, passes on the mode, settings and bypass, and then runs the bank. Parameters reach the
 * audio thread through pointers cached at construction. Saved state travels as XML, and on restore
 * it is checked and migrated before it replaces the live tree.
 */
#include "core/KeltoCompAudioProcessor.h"

#include "core/FactoryPresets.h"
#include "core/ModeParameters.h"
#include "core/ParameterState.h"
#include "core/PluginIdentity.h"
#include "core/StateMigration.h"
#include "core/StateXml.h"

#include <cmath>

namespace
{
// "VC2!" little-endian: JUCE's copyXmlToBinary block.
constexpr juce::uint32 stateBlockMagic = 0x21324356;
} // namespace

KeltoCompAudioProcessor::KeltoCompAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, &undoManager, "Parameters", createParameterLayout())
{
    undoManager.beginNewTransaction();
    // Looked up once here, so that the audio thread needs no search by id.
    cacheParameterPointers();
    referenceState = apvts.copyState();
}

KeltoCompAudioProcessor::~KeltoCompAudioProcessor() = default;

const juce::String KeltoCompAudioProcessor::getName() const
{
    return PluginIdentity::name;
}

void KeltoCompAudioProcessor::cacheParameterPointers()
{
    for (const auto& d : parameterDescriptions)
        rawValues[(size_t)d.index] = apvts.getRawParameterValue(d.id);
}

template <typename Settings> Settings KeltoCompAudioProcessor::readSettings() const noexcept
{
    return readModeSettings<Settings>([this](Param::Index index) { return rawValue(index); });
}

void KeltoCompAudioProcessor::updateLatency(int latency)
{
    if (latency != getLatencySamples())
        setLatencySamples(latency);
}

void KeltoCompAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int window = lookAheadWindowSamples(sampleRate);
    dryPath.prepare(maximumExpectedSamplesPerBlock, window);

    // A negative block size is raised to 0 before the cast, which would otherwise turn it into a
    // huge unsigned number.
    const juce::dsp::ProcessSpec spec{sampleRate, (juce::uint32)juce::jmax(0, maximumExpectedSamplesPerBlock),
                                      (juce::uint32)getTotalNumOutputChannels()};

    // One reading of the switch serves both the bank and the latency below, so the two cannot
    // disagree.
    const bool smooth = rawValues[Param::voxSmooth]->load() >= 0.5f;
    engineBank.setVoxSmooth(smooth);
    engineBank.prepare(spec);

    // Only VOX with the smooth switch on looks ahead; other combinations report no latency. The
    // dry line was sized from the same window, so this delay fits into it.
    updateLatency(std::lroundf(rawValues[Param::mode]->load()) == voxMode && smooth ? window : 0);
}

void KeltoCompAudioProcessor::releaseResources()
{
    engineBank.reset();
}

void KeltoCompAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudioBlock(buffer, false);
}

void KeltoCompAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudioBlock(buffer, true);
}

void KeltoCompAudioProcessor::processAudioBlock(juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    const juce::ScopedNoDenormals noDenormals;

    const int inputs = getTotalNumInputChannels();
    const int samples = buffer.getNumSamples();
    // Output channels without an input may hold leftover data. With mono input the second channel
    // gets a copy of the first; others are silenced.
    for (int c = inputs; c < getTotalNumOutputChannels() && c < buffer.getNumChannels(); ++c)
    {
        if (inputs == 1 && c == 1)
            buffer.copyFrom(1, 0, buffer, 0, 0, samples);
        else
            buffer.clear(c, 0, samples);
    }

    // Runs before the engines overwrite the input, and with the latency reported so far, since
    // this block's parameters are not read yet. On false the buffer leaves as it is, and engines
    // and meters skip the block.
    if (!dryPath.process(buffer, getMainBusNumInputChannels(), getLatencySamples()))
        return;

    // The dry path cleans only its own copy of a recorded block, so the samples bound for the
    // engines are cleaned here. One NaN could otherwise linger in a recursive filter.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer(c);
        // A select rather than a branch, so that the scan runs in vectors.
        for (int i = 0; i < samples; ++i)
            data[i] = std::isfinite(data[i]) ? data[i] : 0.0f;
    }

    const double sampleRate = getSampleRate();
    if (sampleRate <= 0.0)
        return;

    // The mode is stored as a float, so it is rounded rather than truncated: 1.9999 gives 2, not
    // 1.
    const int m = (int)std::lroundf(rawValue(Param::mode));
    engineBank.setMode(m);

    const bool smooth = rawValue(Param::voxSmooth) >= 0.5f;
    engineBank.setVoxSmooth(smooth);

    // Follows a mode or switch change at the block where it is first seen, before that block is
    // processed.
    updateLatency(m == voxMode && smooth ? lookAheadWindowSamples(sampleRate) : 0);

    // Only the current mode's engine hears its parameters; the others keep
    // what they last received. The sidechain switches stay at their settings'
    // default, off, so a filter runs exactly when its frequency asks for it.
    switch (m)
    {
        // readSettings loads the switch a second time, and it may have changed since, so the first
        // reading is put back.
        case voxMode:
        {
            auto settings = readSettings<VoxSettings>();
            settings.smoothEnabled = smooth; // the switch that the latency was judged by
            engineBank.loadSettings(settings);
            break;
        }
        case vcaMode:
            engineBank.loadSettings(readSettings<VcaSettings>());
            break;
        case fetMode:
            engineBank.loadSettings(readSettings<FetSettings>());
            break;
        case optoMode:
            engineBank.loadSettings(readSettings<OptoSettings>());
            break;
        default:
            break;
    }

    // Either the host's bypass call or the plug-in's own parameter is enough.
    engineBank.setBypassed(hostBypassed || rawValue(Param::globalBypass) >= 0.5f);

    // These values stand when the host offers no play head, no position or only part of the data;
    // tempo and time signature are replaced independently.
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto tempo = position->getBpm())
                bpm = *tempo;
            if (const auto signature = position->getTimeSignature())
            {
                numerator = signature->numerator;
                denominator = signature->denominator;
            }
        }
    }

    engineBank.process(buffer, bpm, numerator, denominator);
}

const juce::String KeltoCompAudioProcessor::getProgramName(int)
{
    return getFactoryPreset(0).name;
}

void KeltoCompAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void KeltoCompAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // JUCE's state block: magic, length, UTF-8 text (as getXmlFromBinary reads it).
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != stateBlockMagic)
        return;
    // The length follows the 4-byte magic. Read as a signed int, an oversized value turns negative
    // and is refused below.
    const auto length = (int)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (length <= 0)
        return;

    // The shorter of the stored and the actual length is used, so the read stays inside the block:
    // 108 bytes that claim 500 of text give 100.
    const auto xml = parseStateXml(
        juce::String::fromUTF8(static_cast<const char*>(data) + 8, juce::jmin(sizeInBytes - 8, length)));
    if (xml == nullptr || !xml->hasTagName(apvts.state.getType()))
        return;

    // The root's name is matched in any case; the live tree keeps its own, which
    // the A/B slots, user presets and later saves compare exactly.
    xml->setTagName(apvts.state.getType());
    // Migration runs on the parsed tree first, so the live parameters receive only its result.
    replaceParameterState(apvts, migrateLegacyState(juce::ValueTree::fromXml(*xml)));
}

void KeltoCompAudioProcessor::updateTrackProperties(const TrackProperties& properties)
{
    // The name is shared with the feature extractor, so it is written under that object's mutex. A
    // missing name clears the old one.
    const std::lock_guard lock(engineBank.featureExtractor.featuresMutex);
    engineBank.featureExtractor.hostTrackName = properties.name.value_or(juce::String());
}

bool KeltoCompAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Stereo to mono is the one pairing of these two layouts that is refused.
    return (input == mono && output == mono) || (input == stereo && output == stereo) ||
           (input == mono && output == stereo);
}

// JUCE's plug-in wrappers call this to create an instance, and the caller takes ownership of it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KeltoCompAudioProcessor();
}
