#include "core/KeltoCompAudioProcessor.h"

#include "core/ParameterState.h"
#include "core/PluginIdentity.h"
#include "core/StateMigration.h"

#include <cmath>

KeltoCompAudioProcessor::KeltoCompAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, &undoManager, "Parameters", createParameterLayout())
{
    undoManager.beginNewTransaction();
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
    auto raw = [this](const char* id)
    {
        return apvts.getRawParameterValue(id);
    };

    sidechainHpByMode = {nullptr, raw("vca_sidechain_hp"), raw("fet_sidechain_hp"), raw("opto_sidechain_hp")};
    outputTrimByMode = {nullptr, raw("vca_output_trim"), raw("fet_output_trim"), raw("opto_output_trim")};
    stereoLinkByMode = {nullptr, raw("vca_stereo_link"), raw("fet_stereo_link"), raw("opto_stereo_link")};

    modeValue = raw("mode");
    voxSmoothValue = raw("vox_smooth");
    globalBypassValue = raw("global_bypass");
    headroomValue = raw("headroom");
    fetMixValue = raw("fet_mix");
    optoMixValue = raw("opto_mix");
    vcaThresholdValue = raw("vca_threshold");
    vcaRatioValue = raw("vca_ratio");
    vcaAttackValue = raw("vca_attack");
    vcaReleaseValue = raw("vca_release");
    vcaMakeupValue = raw("vca_makeup");
    vcaMixValue = raw("vca_mix");
    fetInputValue = raw("fet_input");
    fetRatioValue = raw("fet_ratio");
    fetAttackValue = raw("fet_attack");
    fetReleaseValue = raw("fet_release");
    fetOutputValue = raw("fet_output");
    optoPeakReductionValue = raw("opto_peak_reduction");
    optoGainValue = raw("opto_gain");
    optoIsLimitValue = raw("opto_is_limit");
    voxGateValue = raw("vox_gate");
    voxCompValue = raw("vox_comp");
    voxGainValue = raw("vox_gain");
    voxMixValue = raw("vox_mix");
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

    const juce::dsp::ProcessSpec spec{sampleRate, (juce::uint32)juce::jmax(0, maximumExpectedSamplesPerBlock),
                                      (juce::uint32)getTotalNumOutputChannels()};

    const bool smooth = voxSmoothValue->load() >= 0.5f;
    engineBank.setVoxSmooth(smooth);
    engineBank.prepare(spec);

    updateLatency(std::lroundf(modeValue->load()) == 0 && smooth ? window : 0);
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
    for (int c = inputs; c < getTotalNumOutputChannels() && c < buffer.getNumChannels(); ++c)
    {
        if (inputs == 1 && c == 1)
            buffer.copyFrom(1, 0, buffer, 0, 0, samples);
        else
            buffer.clear(c, 0, samples);
    }

    if (!dryPath.process(buffer, getMainBusNumInputChannels(), getLatencySamples()))
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer(c);
        for (int i = 0; i < samples; ++i)
            if (!std::isfinite(data[i]))
                data[i] = 0.0f;
    }

    const double sampleRate = getSampleRate();
    if (sampleRate <= 0.0)
        return;

    const int m = (int)std::lroundf(modeValue->load(std::memory_order_relaxed));
    engineBank.setMode(m);

    const bool smooth = voxSmoothValue->load(std::memory_order_relaxed) >= 0.5f;
    engineBank.setVoxSmooth(smooth);

    updateLatency(m == 0 && smooth ? lookAheadWindowSamples(sampleRate) : 0);

    auto value = [](RawValue p)
    {
        return p->load(std::memory_order_relaxed);
    };

    switch (m)
    {
        case 0:
            engineBank.setVoxGate(value(voxGateValue));
            engineBank.setVoxComp(value(voxCompValue));
            engineBank.setVoxGain(value(voxGainValue));
            engineBank.setVoxMix(value(voxMixValue));
            break;
        case 1:
            engineBank.setThreshold(value(vcaThresholdValue));
            engineBank.setRatio(value(vcaRatioValue));
            engineBank.setAttack(value(vcaAttackValue));
            engineBank.setRelease(value(vcaReleaseValue));
            engineBank.setOutputGain(value(vcaMakeupValue));
            engineBank.setMix(value(vcaMixValue));
            break;
        case 2:
            engineBank.setFetInput(value(fetInputValue));
            engineBank.setFetRatioIndex(juce::jlimit(0, 4, (int)std::lroundf(value(fetRatioValue))));
            engineBank.setAttack(value(fetAttackValue));
            engineBank.setRelease(value(fetReleaseValue));
            engineBank.setOutputGain(value(fetOutputValue));
            engineBank.setMix(value(fetMixValue));
            break;
        case 3:
            engineBank.setOptoPeakReduction(value(optoPeakReductionValue));
            engineBank.setOptoLimit(value(optoIsLimitValue) >= 0.5f);
            engineBank.setOutputGain(value(optoGainValue));
            engineBank.setMix(value(optoMixValue));
            break;
        default:
            break;
    }

    if (m >= 1 && m <= 3)
    {
        engineBank.setSidechainHighPass(value(sidechainHpByMode[(size_t)m]));
        engineBank.clearSidechainEnabled();
        engineBank.setOutputTrim(value(outputTrimByMode[(size_t)m]));
        engineBank.setStereoLink(value(stereoLinkByMode[(size_t)m]));
        if (m == 2)
            engineBank.setHeadroom(value(headroomValue));
    }

    engineBank.setBypassed(hostBypassed || value(globalBypassValue) >= 0.5f);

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

void KeltoCompAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void KeltoCompAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;

    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(apvts.state.getType()))
        return;

    replaceParameterState(apvts, migrateLegacyState(juce::ValueTree::fromXml(*xml)));
}

void KeltoCompAudioProcessor::updateTrackProperties(const TrackProperties& properties)
{
    const std::lock_guard lock(engineBank.featureExtractor.featuresMutex);
    engineBank.featureExtractor.hostTrackName = properties.name.value_or(juce::String());
}

bool KeltoCompAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    return (input == mono && output == mono) || (input == stereo && output == stereo) ||
           (input == mono && output == stereo);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KeltoCompAudioProcessor();
}
