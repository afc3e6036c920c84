// The module's GetPluginFactory. JUCE's VST3 client lists a "Plugin
// Compatibility Class" after the component and the controller; this product
// replaces no older plug-in and lists only those two classes. The build renames
// JUCE's export to juceGetPluginFactory (see CMakeLists.txt next to this file),
// and the factory handed to the host here forwards to JUCE's with that class
// left out. The audio component it creates is JUCE's behind a wrapper that
// checks a restored state's trailer first (CheckedStateComponent.h).

#undef GetPluginFactory

#include "CheckedStateComponent.h"

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wextra", "-Wunused-parameter", "-Wnon-virtual-dtor", "-Wshadow")
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ipluginbase.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/iplugincompatibility.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/gui/iplugview.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstaudioprocessor.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <cstring>
#include <vector>

using namespace Steinberg;

// JUCE's factory, renamed and compiled without the export mark
// (JuceClientExports.h); it is an internal symbol of the module.
extern "C" SMTG_HIDDEN_SYMBOL IPluginFactory* PLUGIN_API juceGetPluginFactory();

namespace
{
#if SMTG_OS_LINUX
// JUCE's VST3 hosting on Linux (pluginval, JUCE-based hosts) runs all its
// plug-ins' event handlers from one run loop object that lives only as long as
// some host context does. When a host deletes the last instance from a message,
// the module releases the last context and that object goes, while the host's
// message loop may still hold this module's file-descriptor event of the same
// round and hands it to the freed object: the host crashes on removing the
// plug-in. The module therefore keeps one reference to the host's run loop from
// the first host context it sees, and leaves it when it is unloaded (no code of
// the module may run later): a small host object per load of the module, which
// outlives every event of the module.
std::atomic<Linux::IRunLoop*> keptHostRunLoop{nullptr};

void keepHostRunLoop(FUnknown* context)
{
    if (context == nullptr || keptHostRunLoop.load() != nullptr)
        return;

    void* runLoop = nullptr;
    if (context->queryInterface(Linux::IRunLoop::iid, &runLoop) != kResultOk || runLoop == nullptr)
        return;

    Linux::IRunLoop* expected = nullptr;
    if (!keptHostRunLoop.compare_exchange_strong(expected, static_cast<Linux::IRunLoop*>(runLoop)))
        static_cast<Linux::IRunLoop*>(runLoop)->release(); // another call kept one first
}
#endif

// JUCE's factory with the compatibility class taken out of its class list.
class ListedClassesFactory final : public IPluginFactory3
{
public:
    // Takes over one reference to JUCE's factory and releases it when done.
    explicit ListedClassesFactory(IPluginFactory3* juceFactoryToAdopt) : juceFactory(juceFactoryToAdopt)
    {
        for (int32 i = 0, n = juceFactory->countClasses(); i < n; ++i)
        {
            PClassInfo info{};
            if (juceFactory->getClassInfo(i, &info) != kResultOk)
                continue;
            if (std::strncmp(info.category, kPluginCompatibilityClass, sizeof(info.category)) == 0)
                continue;

            ListedClass listedClass{
                i, {}, std::strncmp(info.category, kVstAudioEffectClass, sizeof(info.category)) == 0};
            std::memcpy(listedClass.cid, info.cid, sizeof(TUID));
            listed.push_back(listedClass);
        }
    }

    ~ListedClassesFactory() { juceFactory->release(); }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        QUERY_INTERFACE(iid, obj, IPluginFactory3::iid, IPluginFactory3)
        QUERY_INTERFACE(iid, obj, IPluginFactory2::iid, IPluginFactory2)
        QUERY_INTERFACE(iid, obj, IPluginFactory::iid, IPluginFactory)
        QUERY_INTERFACE(iid, obj, FUnknown::iid, FUnknown)
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = --refCount;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        return juceFactory->getFactoryInfo(info);
    }

    int32 PLUGIN_API countClasses() override { return (int32)listed.size(); }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        return isListed(index) ? juceFactory->getClassInfo(listed[(size_t)index].juceIndex, info)
                               : kInvalidArgument;
    }

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
    {
        return isListed(index) ? juceFactory->getClassInfo2(listed[(size_t)index].juceIndex, info)
                               : kInvalidArgument;
    }

    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        return isListed(index) ? juceFactory->getClassInfoUnicode(listed[(size_t)index].juceIndex, info)
                               : kInvalidArgument;
    }

    // Only the listed classes can be created; any other ID is unknown here.
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || iid == nullptr)
            return kInvalidArgument;

        for (const auto& listedClass : listed)
        {
            // Compared byte by byte: the SDK's iidEqual reads 8-byte words,
            // which neither this record nor the host's pointer aligns.
            if (std::memcmp(listedClass.cid, cid, sizeof(TUID)) != 0)
                continue;
            if (!listedClass.isAudioComponent)
                return juceFactory->createInstance(cid, iid, obj);
            return createCheckedComponent(cid, iid, obj);
        }

        return kNoInterface;
    }

    tresult PLUGIN_API setHostContext(FUnknown* context) override
    {
#if SMTG_OS_LINUX
        keepHostRunLoop(context);
#endif
        return juceFactory->setHostContext(context);
    }

private:
    struct ListedClass
    {
        int32 juceIndex;
        TUID cid;
        bool isAudioComponent;
    };

    // JUCE's audio component, wrapped, as the interface the host asked for.
    tresult createCheckedComponent(FIDString cid, FIDString iid, void** obj)
    {
        void* created = nullptr;
        const auto result = juceFactory->createInstance(cid, Vst::IComponent::iid, &created);
        if (result != kResultOk || created == nullptr)
            return result != kResultOk ? result : kNoInterface;

        auto* checked = makeCheckedStateComponent(static_cast<Vst::IComponent*>(created));
        const auto found = checked->queryInterface(iid, obj);
        checked->release();
        return found;
    }

    bool isListed(int32 index) const { return index >= 0 && (size_t)index < listed.size(); }

    std::atomic<uint32> refCount{1};
    IPluginFactory3* juceFactory;
    std::vector<ListedClass> listed;
};
} // namespace

// Like JUCE's, every call makes a new factory object with one reference, which
// the host releases; the class infos behind it are JUCE's shared records.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto* juceFactory = juceGetPluginFactory();
    if (juceFactory == nullptr)
        return nullptr;

    void* factory3 = nullptr;
    const auto found = juceFactory->queryInterface(IPluginFactory3::iid, &factory3);
    juceFactory->release();
    if (found != kResultOk || factory3 == nullptr)
        return nullptr;

    return new ListedClassesFactory(static_cast<IPluginFactory3*>(factory3));
}
