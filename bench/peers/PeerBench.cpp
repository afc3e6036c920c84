// Kelto Comp beside two open compressors in one run: the built module through
// JUCE's VST3 hosting, as a DAW loads it, and LSP Compressor Stereo and
// ZamCompX2 through their LADSPA descriptors, all on the same bursts in
// 512-frame blocks at 48 kHz. A peer whose library is not installed is
// reported as skipped.

#include "Vst3Host.h"

#include "../BenchSignal.h"

#include <ladspa.h>

#include <dlfcn.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace bench;

// One LADSPA plug-in instance: audio ports wired to two input and two output
// channels, control inputs at their defaults unless given by port name.
class LadspaPeer
{
public:
    // Finds the plug-in by its label, instantiates it, connects every port and activates it. A
    // failing step leaves its reason in error and returns early instead of throwing, so callers
    // must see an empty failure() before they call process.
    LadspaPeer(const char* library, const char* label, const std::map<std::string, float>& controls)
    {
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a timed run.
        // RTLD_LOCAL keeps the library's symbols to itself, since every LADSPA library exports the
        // same ladspa_descriptor entry point.
        handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = std::string("cannot open ") + library;
            return;
        }
        const auto entry = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(handle, "ladspa_descriptor"));
        // A library may hold several plug-ins, listed by index until the entry function returns
        // null. If the entry point itself is missing, the loop never runs and the label is
        // reported as not found.
        for (unsigned long i = 0; entry != nullptr && descriptor == nullptr; ++i)
        {
            const auto* d = entry(i);
            if (d == nullptr)
                break;
            if (std::string(d->Label) == label)
                descriptor = d;
        }
        if (descriptor == nullptr)
        {
            error = std::string("no plug-in labelled ") + label + " in " + library;
            return;
        }

        instance = descriptor->instantiate(descriptor, (unsigned long)benchRate);
        if (instance == nullptr)
        {
            error = std::string("cannot instantiate ") + label;
            return;
        }

        // Sized once, before any port is connected: the plug-in keeps the address of each element,
        // so a later resize would leave it with dangling pointers.
        values.assign(descriptor->PortCount, 0.0f);
        for (unsigned long p = 0; p < descriptor->PortCount; ++p)
        {
            const auto kind = descriptor->PortDescriptors[p];
            const std::string name = descriptor->PortNames[p];
            if (LADSPA_IS_PORT_AUDIO(kind))
            {
                // A third audio input is a sidechain: it gets silence.
                auto& ports = LADSPA_IS_PORT_INPUT(kind) ? audioInputs : audioOutputs;
                // The first two ports of each direction are only recorded, because process
                // connects them for each block. With three audio inputs, the first two become left
                // and right and the third is connected here, once, to a buffer of its own.
                if (ports.size() < 2)
                    ports.push_back(p);
                else
                    descriptor->connect_port(instance, p, LADSPA_IS_PORT_INPUT(kind) ? silence.data()
                                                                                      : spare.data());
                continue;
            }
            if (LADSPA_IS_PORT_INPUT(kind))
            {
                // The name must match the plug-in's port name exactly; a key that matches no port
                // is not reported.
                const auto found = controls.find(name);
                values[p] = found != controls.end() ? found->second
                                                    : defaultValue(descriptor->PortRangeHints[p]);
            }
            // Control outputs such as meters are connected too, each to its own slot, as LADSPA
            // wants every port connected before run.
            descriptor->connect_port(instance, p, &values[p]);
        }
        if (audioInputs.size() < 2 || audioOutputs.size() < 2)
        {
            error = std::string(label) + " is not a stereo effect";
            return;
        }
        // The activate callback is optional in LADSPA and may be null.
        if (descriptor->activate != nullptr)
            descriptor->activate(instance);
    }

    // The order matters: the descriptor and the code behind cleanup live in the library, so it is
    // closed last. Both null checks serve a constructor that returned early.
    ~LadspaPeer()
    {
        if (instance != nullptr)
        {
            if (descriptor->deactivate != nullptr)
                descriptor->deactivate(instance);
            descriptor->cleanup(instance);
        }
        if (handle != nullptr)
            dlclose(handle);
    }

    // A copy would clean up the same instance and close the same handle twice, and the plug-in's
    // ports would still point into the first object's buffers.
    LadspaPeer(const LadspaPeer&) = delete;
    LadspaPeer& operator=(const LadspaPeer&) = delete;

    // Empty when the peer is ready to process.
    const std::string& failure() const { return error; }

    // In place, as a host runs an effect on its track buffer, unless the
    // plug-in says it cannot work in place.
    void process(juce::AudioBuffer<float>& block)
    {
        // Must not exceed sliceSamples, the length of the outputs, silence and spare buffers.
        const int n = block.getNumSamples();
        const bool inPlace = !LADSPA_IS_INPLACE_BROKEN(descriptor->Properties);
        for (int c = 0; c < 2; ++c)
        {
            // Connected anew for each block, since the caller may pass a different buffer each
            // time.
            descriptor->connect_port(instance, audioInputs[(size_t)c], block.getWritePointer(c));
            descriptor->connect_port(instance, audioOutputs[(size_t)c],
                                     inPlace ? block.getWritePointer(c) : outputs[c].data());
        }
        descriptor->run(instance, (unsigned long)n);
        // The block still holds the input at this point; copying back gives the caller the result
        // in the same buffer either way, at a cost that counts in the measured time.
        if (!inPlace)
            for (int c = 0; c < 2; ++c)
                block.copyFrom(c, 0, outputs[c].data(), n);
    }

private:
    // The default that a LADSPA host derives from a port's range hint.
    static float defaultValue(const LADSPA_PortRangeHint& hint)
    {
        const auto h = hint.HintDescriptor;
        const float low = hint.LowerBound, high = hint.UpperBound;
        // Logarithms need positive bounds; a logarithmic hint without them falls back to linear
        // interpolation.
        const bool logarithmic = LADSPA_IS_HINT_LOGARITHMIC(h) && low > 0.0f && high > 0.0f;
        auto between = [&](float share)
        {
            // With bounds 20 and 20000 and a share of 0.5, the logarithmic branch gives their
            // geometric mean, about 632, and the linear one 10010.
            return logarithmic ? std::exp(std::log(low) * (1.0f - share) + std::log(high) * share)
                               : low * (1.0f - share) + high * share;
        };
        // The hint word also carries the bound and scale flags; the mask leaves only the default's
        // code.
        switch (h & LADSPA_HINT_DEFAULT_MASK)
        {
            case LADSPA_HINT_DEFAULT_MINIMUM:
                return low;
            case LADSPA_HINT_DEFAULT_LOW:
                return between(0.25f);
            case LADSPA_HINT_DEFAULT_MIDDLE:
                return between(0.5f);
            case LADSPA_HINT_DEFAULT_HIGH:
                return between(0.75f);
            case LADSPA_HINT_DEFAULT_MAXIMUM:
                return high;
            // From here on the defaults are fixed values that ignore the bounds.
            case LADSPA_HINT_DEFAULT_0:
                return 0.0f;
            case LADSPA_HINT_DEFAULT_1:
                return 1.0f;
            case LADSPA_HINT_DEFAULT_100:
                return 100.0f;
            case LADSPA_HINT_DEFAULT_440:
                return 440.0f;
            default:
                // Reached when the port suggests no default: the lower bound if there is one,
                // otherwise zero.
                return LADSPA_IS_HINT_BOUNDED_BELOW(h) ? low : 0.0f;
        }
    }

    void* handle = nullptr;
    const LADSPA_Descriptor* descriptor = nullptr;
    LADSPA_Handle instance = nullptr;
    std::string error;
    // One slot per port, indexed by port number; slots of audio ports stay unused at zero.
    std::vector<float> values;
    // Port numbers in the plug-in's own order: element 0 is wired to channel 0, element 1 to
    // channel 1.
    std::vector<unsigned long> audioInputs, audioOutputs;
    // Used only for a plug-in that cannot work in place.
    std::vector<float> outputs[2]{std::vector<float>(sliceSamples), std::vector<float>(sliceSamples)};
    std::vector<float> silence = std::vector<float>(sliceSamples);
    // Takes whatever audio outputs beyond the second write; it is never read.
    std::vector<float> spare = std::vector<float>(sliceSamples);
};

// Loading and port setup happen before runSlices, so they stay out of the measured time. A peer
// that fails to load is skipped with its reason, and the timing loop is never entered.
void runPeer(benchmark::State& state, const char* library, const char* label,
             const std::map<std::string, float>& controls)
{
    LadspaPeer peer(library, label, controls);
    if (!peer.failure().empty())
    {
        state.SkipWithError(peer.failure().c_str());
        return;
    }
    runSlices(state, [&](juce::AudioBuffer<float>& view) { peer.process(view); });
}

// Both peers compress from -24 dBFS at 4:1 with their default ballistics.
void BM_LspCompressorStereo(benchmark::State& state)
{
    // This threshold port takes a linear gain, not decibels: 10^(-24/20) is about 0.0631.
    runPeer(state, "/usr/lib/ladspa/lsp-plugins-ladspa-1.2.5.so",
            "http://lsp-plug.in/plugins/ladspa/compressor_stereo",
            {{"Attack threshold (G)", 0.0631f}, {"Ratio", 4.0f}});
}

void BM_ZamCompX2(benchmark::State& state)
{
    // Here the threshold port takes decibels directly.
    runPeer(state, "/usr/lib/ladspa/ZamCompX2-ladspa.so", "ZamCompX2", {{"Threshold", -24.0f}, {"Ratio", 4.0f}});
}

// The built module, with the settings of the whole-plug-in benchmarks.
void runKelto(benchmark::State& state, const char* mode, bool smooth)
{
    juce::String error;
    auto instance = kelto_host::loadPlugin(KELTO_VST3_BUNDLE, benchRate, sliceSamples, error);
    if (instance == nullptr)
    {
        state.SkipWithError(error.toRawUTF8());
        return;
    }
    // Settings are given as a parameter name and display text, since only the hosted plug-in's
    // parameters are reached here and not the processor's own fields. Both must match what the
    // module offers.
    const std::pair<const char*, const char*> settings[] = {{"Compressor Mode", mode},
                                                            {"LEV Smooth", smooth ? "On" : "Off"},
                                                            {"VOX Comp", "-12.0"},
                                                            {"VCA Threshold", "-24.0"},
                                                            {"VCA Ratio", "4.00"},
                                                            {"FET Input", "30.0"},
                                                            {"Opto Peak Reduction", "60.0"}};
    for (const auto& [name, text] : settings)
    {
        auto* parameter = kelto_host::findParameter(*instance, name);
        // One unknown name or refused text skips the whole benchmark, so no time is reported for
        // settings other than those listed.
        if (parameter == nullptr || !kelto_host::setParameterFromText(*parameter, text))
        {
            state.SkipWithError((juce::String("cannot set ") + name).toRawUTF8());
            return;
        }
    }
    instance->prepareToPlay(benchRate, sliceSamples);
    juce::MidiBuffer midi;
    runSlices(state, [&](juce::AudioBuffer<float>& view) { instance->processBlock(view, midi); });
    // Comes after the timed loop and before the instance is destroyed, as a host stops a plug-in.
    instance->releaseResources();
}

void BM_KeltoVox(benchmark::State& state)
{
    runKelto(state, "VOX", false);
}

void BM_KeltoVoxSmooth(benchmark::State& state)
{
    runKelto(state, "VOX", true);
}

void BM_KeltoVca(benchmark::State& state)
{
    runKelto(state, "VCA", false);
}

void BM_KeltoFet(benchmark::State& state)
{
    runKelto(state, "FET", false);
}

void BM_KeltoOpto(benchmark::State& state)
{
    runKelto(state, "Opto", false);
}
} // namespace

// Registered without the fixed-count twin, so Google Benchmark picks the iterations for each.
BENCHMARK(BM_LspCompressorStereo);
BENCHMARK(BM_ZamCompX2);
BENCHMARK(BM_KeltoVox);
BENCHMARK(BM_KeltoVoxSmooth);
BENCHMARK(BM_KeltoVca);
BENCHMARK(BM_KeltoFet);
BENCHMARK(BM_KeltoOpto);

int main(int argc, char** argv)
{
    // Comes before JUCE starts, since its initialiser may already look for a display. The second
    // call inside runBenchmarks then finds DISPLAY set and changes nothing.
    bench::keepHeadlessWithoutDisplay();
    // JUCE's runtime for the hosted module, shut down before the exit handlers run.
    const juce::ScopedJuceInitialiser_GUI juce;
    return bench::runBenchmarks(argc, argv);
}
