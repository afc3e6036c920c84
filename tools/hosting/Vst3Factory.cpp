/*
 * Loads a VST3 module's binary directly and copies what its factory reports into records of its
 * own. readFactory finds the binary, a ModuleSession loads it, runs the entry point and fetches
 * the factory, and describe walks the classes. The order matters at the end too: the factory is
 * released before the session's destructor calls the exit point and unloads the binary. The report
 * holds copies and no pointers into the module, so it stays usable after the unload.
 */
#include "Vst3Factory.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wextra", "-Wunused-parameter", "-Wnon-virtual-dtor", "-Wshadow")
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ipluginbase.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstring>

namespace kelto_host
{
namespace
{
using Steinberg::IPluginFactory;
using Steinberg::IPluginFactory2;
using Steinberg::IPluginFactory3;

template <size_t N> juce::String fromField(const Steinberg::char8 (&field)[N])
{
    // A text that fills the whole field has no terminator, so the search for one stops at N.
    return juce::String::fromUTF8(field, (int)strnlen(field, N));
}

template <size_t N> juce::String fromField(const Steinberg::char16 (&field)[N])
{
    // The field may fill its whole width; copy it so that it is terminated.
    std::array<juce::CharPointer_UTF16::CharType, N + 1> text{};
    // The array has one element more than the field and starts zeroed, so the last element stays
    // zero as the terminator.
    std::memcpy(text.data(), field, sizeof(field));
    return juce::String(juce::CharPointer_UTF16(text.data()));
}

ClassId toClassId(const Steinberg::TUID& tuid)
{
    ClassId cid;
    // The bytes are taken as they lie in memory, with no reordering, so IDs from different record
    // forms compare directly.
    std::memcpy(cid.data(), tuid, cid.size());
    return cid;
}

// Serves both PClassInfo2 and PClassInfoW, which share their field names. The fromField overload
// is chosen field by field, since the Unicode record still keeps its category texts in 8-bit
// characters.
template <typename Info> ClassRecord fullRecord(const Info& info)
{
    ClassRecord r;
    r.cid = toClassId(info.cid);
    r.cardinality = info.cardinality;
    r.category = fromField(info.category);
    r.name = fromField(info.name);
    r.classFlags = info.classFlags;
    r.subCategories = fromField(info.subCategories);
    r.vendor = fromField(info.vendor);
    r.version = fromField(info.version);
    r.sdkVersion = fromField(info.sdkVersion);
    return r;
}

// Asks the factory for a newer interface; null when it does not offer one. A successful query adds
// a reference, which the caller must release.
template <typename Interface> Interface* queryFactory(IPluginFactory& factory)
{
    void* result = nullptr;
    if (factory.queryInterface(Interface::iid, &result) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<Interface*>(result);
}

FactoryReport describe(IPluginFactory& factory)
{
    FactoryReport report;

    Steinberg::PFactoryInfo info{};
    if (factory.getFactoryInfo(&info) == Steinberg::kResultOk)
    {
        report.vendor = fromField(info.vendor);
        report.url = fromField(info.url);
        report.email = fromField(info.email);
        report.flags = info.flags;
    }

    auto* factory2 = queryFactory<IPluginFactory2>(factory);
    auto* factory3 = queryFactory<IPluginFactory3>(factory);

    // Each index gets an entry even when a query for it fails, so positions in the report match
    // the factory's own numbering. A failed plain query leaves default fields, and a failed
    // extended one leaves its optional empty.
    for (Steinberg::int32 i = 0, n = factory.countClasses(); i < n; ++i)
    {
        FactoryClass entry;

        Steinberg::PClassInfo plain{};
        if (factory.getClassInfo(i, &plain) == Steinberg::kResultOk)
        {
            entry.plain.cid = toClassId(plain.cid);
            entry.plain.cardinality = plain.cardinality;
            entry.plain.category = fromField(plain.category);
            entry.plain.name = fromField(plain.name);
        }

        Steinberg::PClassInfo2 info2{};
        if (factory2 != nullptr && factory2->getClassInfo2(i, &info2) == Steinberg::kResultOk)
            entry.info2 = fullRecord(info2);

        Steinberg::PClassInfoW infoW{};
        if (factory3 != nullptr && factory3->getClassInfoUnicode(i, &infoW) == Steinberg::kResultOk)
            entry.unicode = fullRecord(infoW);

        report.classes.push_back(std::move(entry));
    }

    // These give back the references that queryFactory took; the caller still holds its own on the
    // factory.
    if (factory3 != nullptr)
        factory3->release();
    if (factory2 != nullptr)
        factory2->release();
    return report;
}

// Calls the module's entry and exit points around the factory's use.
class ModuleSession
{
public:
    // Loads the binary and runs its entry point. On failure error is set and entered stays false,
    // so the destructor unloads the library without calling the exit point.
    bool open(const juce::File& binary, juce::String& error)
    {
        if (!library.open(binary.getFullPathName()))
        {
            error = "cannot load the module binary " + binary.getFullPathName();
            return false;
        }
#if JUCE_WINDOWS
        using InitFunction = bool (*)();
        if (auto init = (InitFunction)library.getFunction("InitDll"))
            entered = init();
        else
            entered = true; // InitDll is optional on Windows
        exitName = "ExitDll";
#elif JUCE_LINUX || JUCE_BSD
        using EntryFunction = bool (*)(void*);
        auto entry = (EntryFunction)library.getFunction("ModuleEntry");
        if (entry == nullptr)
        {
            error = "the module exports no ModuleEntry";
            return false;
        }
        // On Linux the entry point receives the native handle of the loaded library.
        entered = entry(library.getNativeHandle());
        exitName = "ModuleExit";
#else
        error = "reading a module's factory directly is not supported on this platform";
        return false;
#endif
        if (!entered)
            error = "the module's entry point failed";
        return entered;
    }

    // Call after open() has succeeded. The caller must release the returned factory while this
    // session still exists, because its code lives in the library.
    IPluginFactory* getFactory(juce::String& error)
    {
        using GetFactoryFunction = IPluginFactory* (*)();
        auto getFactoryFunction = (GetFactoryFunction)library.getFunction("GetPluginFactory");
        if (getFactoryFunction == nullptr)
        {
            error = "the module exports no GetPluginFactory";
            return nullptr;
        }
        auto* factory = getFactoryFunction();
        if (factory == nullptr)
            error = "GetPluginFactory returned no factory";
        return factory;
    }

    ~ModuleSession()
    {
        using ExitFunction = bool (*)();
        // The exit point runs just when the entry point succeeded, or was absent where it is
        // optional. It must come before close(), which may remove its code from memory.
        if (entered)
            if (auto exit = (ExitFunction)library.getFunction(exitName))
                exit();
        library.close();
    }

private:
    juce::DynamicLibrary library;
    juce::String exitName;
    // Set by open(); tells the destructor whether an exit call is owed.
    bool entered = false;
};
} // namespace

// Builds the path without checking that a bundle's binary exists; readFactory does that. On 64-bit
// x86 Linux, Demo.vst3 leads to Contents/x86_64-linux/Demo.so.
juce::File findModuleBinary(const juce::File& bundle)
{
    if (bundle.existsAsFile())
        return bundle;

    const auto contents = bundle.getChildFile("Contents");
    const auto stem = bundle.getFileNameWithoutExtension();
#if JUCE_WINDOWS
    return contents.getChildFile("x86_64-win").getChildFile(stem + ".vst3");
#elif JUCE_LINUX || JUCE_BSD
#if defined(__aarch64__)
    const juce::String architecture = "aarch64-linux";
#elif defined(__i386__)
    const juce::String architecture = "i386-linux";
#else
    const juce::String architecture = "x86_64-linux";
#endif
    return contents.getChildFile(architecture).getChildFile(stem + ".so");
#else
    return contents.getChildFile("MacOS").getChildFile(stem);
#endif
}

std::optional<FactoryReport> readFactory(const juce::File& bundle, juce::String& error)
{
    const auto binary = findModuleBinary(bundle);
    if (!binary.existsAsFile())
    {
        error = "no module binary at " + binary.getFullPathName();
        return std::nullopt;
    }

    // Declared before the factory is fetched, so every return below passes through its destructor.
    ModuleSession module;
    if (!module.open(binary, error))
        return std::nullopt;

    auto* factory = module.getFactory(error);
    if (factory == nullptr)
        return std::nullopt;

    auto report = describe(*factory);
    factory->release();
    return report;
}

juce::String toHex(const ClassId& cid)
{
    // A group size of 0 puts no spaces between the bytes: 0x0A, 0xFF becomes 0AFF.
    return juce::String::toHexString(cid.data(), (int)cid.size(), 0).toUpperCase();
}
} // namespace kelto_host
