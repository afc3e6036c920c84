/*
 * Loads the built plug-in once per test suite and gives the tests helpers to read, change and
 * restore its state. SetUpTestSuite keeps the state found right after loading, and SetUp puts it
 * back before each test. State changes go through kelto_host, followed by a short run of the
 * message loop so that notices can arrive.
 */
#include "support/host/PluginSession.h"

juce::File builtBundle()
{
    return juce::File(KELTO_VST3_BUNDLE);
}

juce::File hostTool()
{
    return juce::File(KELTO_HOST_TOOL);
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin(double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = kelto_host::loadPlugin(builtBundle().getFullPathName(), sampleRate, blockSize, error);
    // A non-fatal check, so the null instance still reaches the caller, who must test for it.
    EXPECT_NE(instance, nullptr) << "cannot load " << builtBundle().getFullPathName() << ": " << error;
    return instance;
}

bool waitForLatency(juce::AudioProcessor& host, int expected)
{
    // The latency is checked before each 5 ms round, so a host that already reports it returns
    // without pumping; otherwise there are at most 400 rounds.
    for (int waited = 0; host.getLatencySamples() != expected && waited < 2000; waited += 5)
        kelto_host::pumpMessages(5);
    return host.getLatencySamples() == expected;
}

LatencyWatcher::LatencyWatcher(juce::AudioProcessor& p) : processor(p)
{
    // The processor must outlive this watcher, whose destructor unregisters from it.
    processor.addListener(this);
}

LatencyWatcher::~LatencyWatcher()
{
    processor.removeListener(this);
}

void LatencyWatcher::audioProcessorChanged(juce::AudioProcessor* p, const ChangeDetails& details)
{
    if (details.latencyChanged)
        notices.push_back(p->getLatencySamples());
}

std::unique_ptr<juce::AudioPluginInstance> PluginSession::instance;
juce::MemoryBlock PluginSession::loadedState;

void PluginSession::SetUpTestSuite()
{
    instance = loadBuiltPlugin();
    // After a failed load there is no state to keep, and SetUp then fails every test of the suite
    // at its first check.
    if (instance != nullptr)
        loadedState = kelto_host::getComponentState(*instance);
}

void PluginSession::TearDownTestSuite()
{
    // Released here because a static member would otherwise keep the plug-in until the process
    // exits.
    instance.reset();
    loadedState.reset();
}

void PluginSession::SetUp()
{
    ASSERT_NE(instance, nullptr);
    // The last test may have left the instance prepared, and the bus layout must not change while
    // it is.
    instance->releaseResources();

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(instance->setBusesLayout(stereo));

    kelto_host::setComponentState(*instance, loadedState);
    kelto_host::pumpMessages(5);
}

juce::AudioPluginInstance& PluginSession::plugin()
{
    return *instance;
}

juce::AudioProcessorParameter& PluginSession::parameter(const juce::String& name)
{
    auto* p = kelto_host::findParameter(*instance, name);
    if (p == nullptr)
    {
        ADD_FAILURE() << "no host parameter named \"" << name << "\"";
        // The caller needs a reference, so a failed lookup hands out this stand-alone parameter.
        // It is static to outlive the call, and setting it does not touch the plug-in.
        static juce::AudioParameterFloat missing{juce::ParameterID{"missing", 1}, "missing", 0.0f, 1.0f,
                                                 0.0f};
        return missing;
    }
    return *p;
}

void PluginSession::setText(const juce::String& name, const juce::String& text)
{
    EXPECT_TRUE(kelto_host::setParameterFromText(parameter(name), text)) << name << " refuses " << text;
}

juce::MemoryBlock PluginSession::componentState()
{
    return kelto_host::getComponentState(*instance);
}

juce::MemoryBlock PluginSession::processorBlock()
{
    return kelto_host::splitComponentState(componentState()).processorBlock;
}

juce::ValueTree PluginSession::stateTree()
{
    if (const auto xml = kelto_host::readStateXml(processorBlock()))
        return juce::ValueTree::fromXml(*xml);
    ADD_FAILURE() << "the saved state holds no readable XML";
    return {};
}

void PluginSession::restoreBlock(const juce::MemoryBlock& block)
{
    kelto_host::setComponentState(*instance, block);
    kelto_host::pumpMessages(5);
}

void PluginSession::restoreWithValues(const std::vector<std::pair<juce::String, double>>& values)
{
    auto tree = stateTree();
    for (const auto& [id, value] : values)
    {
        auto child = tree.getChildWithProperty("id", id);
        // Leaves only this function, before restoreBlock, so an unknown id means that none of the
        // values is restored; the calling test runs on.
        ASSERT_TRUE(child.isValid()) << "the state has no PARAM " << id;
        child.setProperty("value", value, nullptr);
    }
    const auto xml = tree.createXml();
    restoreBlock(kelto_host::makeStateBlock(*xml));
}

juce::var PluginSession::valueOf(const juce::ValueTree& tree, const juce::String& id)
{
    // A missing child is an invalid tree, whose property reads as void, so no check is needed.
    return tree.getChildWithProperty("id", id).getProperty("value");
}
