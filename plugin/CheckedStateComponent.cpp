/*
 * Stands between the host and JUCE's VST3 audio component so that a restored state is measured
 * before JUCE parses it. On setState the host's stream is copied whole into memory,
 * clientReadableStateSize works back over the trailers at its end, and JUCE gets a memory stream
 * that stops at the size returned. The other calls of the VST3 interfaces go straight to pointers
 * that the constructor queried from the same JUCE object and the destructor releases. An optional
 * interface is offered by queryInterface only when its pointer was found, which is why the
 * forwarding methods use it without a null check.
 */
#include "CheckedStateComponent.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wextra", "-Wunused-parameter", "-Wnon-virtual-dtor", "-Wshadow")
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ibstream.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstaudioprocessor.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstmessage.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstunits.h>
#include <juce_audio_processors/format_types/VST3_SDK/public.sdk/source/common/memorystream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr char trailerTag[] = "JUCEPrivateData";
// sizeof counts the closing null of the literal, which the state does not hold, so one is taken
// off: the tag is 15 bytes.
constexpr size_t trailerTagSize = sizeof(trailerTag) - 1;
constexpr size_t sizeFieldBytes = sizeof(juce::uint64);

// JUCE's own test for a trailer: the last bytes, read as UTF-8, are the tag.
bool endsWithTrailerTag(const char* state, size_t size)
{
    // Keeps the pointer below inside the state, and lets clientReadableStateSize subtract both
    // parts from size without wrapping below zero. The two take 15 + 8 bytes, so 22 bytes are
    // refused and 23 are looked at.
    if (size < trailerTagSize + sizeFieldBytes)
        return false;
    const juce::String tag(juce::CharPointer_UTF8(state + size - trailerTagSize),
                           juce::CharPointer_UTF8(state + size));
    return tag == trailerTag;
}

// JUCE reads at most this much from a stream (its own limit for a state).
constexpr size_t maxStateBytes = (size_t)std::numeric_limits<int>::max() - 1;

// Reads the whole host stream from its start; false when it cannot be read or
// holds nothing, or more than JUCE would take.
bool readWholeStream(IBStream& stream, std::vector<char>& bytes)
{
    // The stream may arrive with its position anywhere, and reading from there would lose the
    // front of the state.
    if (stream.seek(0, IBStream::kIBSeekSet, nullptr) != kResultOk)
        return false;

    constexpr size_t chunkBytes = 64 * 1024;
    for (;;)
    {
        const auto used = bytes.size();
        // A state that reaches the limit is refused as a whole rather than cut, since a cut would
        // lose the trailer at its end. Past this check at least one byte is still wanted, so the
        // subtraction below cannot wrap.
        if (used >= maxStateBytes)
            return false;
        const auto wanted = std::min(chunkBytes, maxStateBytes - used);
        // Grows first, so that the read has room, and shrinks to what arrived afterwards. The
        // resize may move the buffer, so data() must be taken after it. A stream of 100000 bytes
        // grows to 65536, then to 100000, and a third read brings nothing.
        bytes.resize(used + wanted);

        int32 got = 0;
        const auto status = stream.read(bytes.data() + used, (int32)wanted, &got);
        // The count is written by the host's stream. Without the clamp a negative or too large
        // value would give the resize below a size that does not match the bytes read.
        got = std::clamp(got, (int32)0, (int32)wanted);
        bytes.resize(used + (size_t)got);
        // A short read is not taken for the end: reading goes on until nothing comes or the status
        // is not kResultOk. Bytes that came with such a status are kept.
        if (status != kResultOk || got == 0)
            break;
    }
    return !bytes.empty();
}

// JUCE's audio component behind the same interfaces. The public interfaces
// that the host asks for all lead back here, so that whichever one it holds,
// its setState is this one; anything else (JUCE's private link between its
// component and its controller) is JUCE's own.
class CheckedStateComponent final : public Vst::IComponent,
                                    public Vst::IAudioProcessor,
                                    public Vst::IUnitInfo,
                                    public Vst::IConnectionPoint,
                                    public Vst::IProcessContextRequirements
{
public:
    // Takes over the caller's reference to the component, which must not be null because it is
    // queried at once. The four optional pointers are already null from their member initialisers
    // when the body runs, and stay so where a query fails.
    explicit CheckedStateComponent(Vst::IComponent* juceComponentToAdopt) : component(juceComponentToAdopt)
    {
        adoptInterface(processor);
        adoptInterface(unitInfo);
        adoptInterface(connectionPoint);
        adoptInterface(contextRequirements);
    }

    // Need not be virtual: the class is final and release deletes it through its own type.
    ~CheckedStateComponent()
    {
        // Each pointer holds a reference of its own, so each is released once, with the component
        // last, after the interfaces that were queried from it. The explicit element type turns
        // the different interface pointers into their common base.
        for (FUnknown* held : std::initializer_list<FUnknown*>{processor, unitInfo, connectionPoint,
                                                               contextRequirements, component})
            if (held != nullptr)
                held->release();
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        // Several of the bases derive from FUnknown, so a plain cast to it would be ambiguous.
        // Going through IComponent settles that and gives the same address for FUnknown each time,
        // as hosts compare it to tell objects apart.
        QUERY_INTERFACE(iid, obj, FUnknown::iid, Vst::IComponent)
        QUERY_INTERFACE(iid, obj, IPluginBase::iid, Vst::IComponent)
        QUERY_INTERFACE(iid, obj, Vst::IComponent::iid, Vst::IComponent)
        if (processor != nullptr)
        {
            // When the pointer is null this is skipped and the query reaches JUCE's component at
            // the end, which then answers for itself. The same holds for the three interfaces
            // below.
            QUERY_INTERFACE(iid, obj, Vst::IAudioProcessor::iid, Vst::IAudioProcessor)
        }
        if (unitInfo != nullptr)
        {
            QUERY_INTERFACE(iid, obj, Vst::IUnitInfo::iid, Vst::IUnitInfo)
        }
        if (connectionPoint != nullptr)
        {
            QUERY_INTERFACE(iid, obj, Vst::IConnectionPoint::iid, Vst::IConnectionPoint)
        }
        if (contextRequirements != nullptr)
        {
            QUERY_INTERFACE(iid, obj, Vst::IProcessContextRequirements::iid, Vst::IProcessContextRequirements)
        }

        // A pointer returned from here belongs to JUCE's object, and the reference it carries is
        // counted there, not in refCount.
        return component->queryInterface(iid, obj);
    }

    uint32 PLUGIN_API addRef() override { return ++refCount; }

    uint32 PLUGIN_API release() override
    {
        // Kept in a local because refCount is gone after the delete. The atomic decrement lets
        // just one caller see 0, even when two threads release at once.
        const auto remaining = --refCount;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    // IPluginBase and IComponent
    tresult PLUGIN_API initialize(FUnknown* context) override { return component->initialize(context); }
    tresult PLUGIN_API terminate() override { return component->terminate(); }
    tresult PLUGIN_API getControllerClassId(TUID classId) override
    {
        return component->getControllerClassId(classId);
    }
    tresult PLUGIN_API setIoMode(Vst::IoMode mode) override { return component->setIoMode(mode); }
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override
    {
        return component->getBusCount(type, dir);
    }
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                  Vst::BusInfo& bus) override
    {
        return component->getBusInfo(type, dir, index, bus);
    }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo) override
    {
        return component->getRoutingInfo(inInfo, outInfo);
    }
    tresult PLUGIN_API activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                   TBool state) override
    {
        return component->activateBus(type, dir, index, state);
    }
    tresult PLUGIN_API setActive(TBool state) override { return component->setActive(state); }
    // Saving needs no check: the host stores the bytes as JUCE writes them, trailer included.
    tresult PLUGIN_API getState(IBStream* state) override { return component->getState(state); }

    // Host's thread for state restores: reads the whole stream, then lets JUCE
    // read only what the trailer check keeps.
    tresult PLUGIN_API setState(IBStream* state) override
    {
        if (state == nullptr)
            return kInvalidArgument;

        std::vector<char> bytes;
        // JUCE's component is not called in this case, so an unreadable or empty stream leaves its
        // present state alone.
        if (!readWholeStream(*state, bytes))
            return kResultFalse;

        // The SDK's stream over our bytes, without taking them over; JUCE
        // only reads it.
        MemoryStream checked(bytes.data(), (TSize)clientReadableStateSize(bytes.data(), bytes.size()));
        // Both the stream and the bytes under it end with this call, so JUCE has to finish reading
        // before it returns.
        return component->setState(&checked);
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                          Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return processor->setBusArrangements(inputs, numIns, outputs, numOuts);
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index,
                                         Vst::SpeakerArrangement& arr) override
    {
        return processor->getBusArrangement(dir, index, arr);
    }
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override
    {
        return processor->canProcessSampleSize(symbolicSampleSize);
    }
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override
    {
        return processor->setupProcessing(setup);
    }
    tresult PLUGIN_API setProcessing(TBool state) override { return processor->setProcessing(state); }
    tresult PLUGIN_API process(Vst::ProcessData& data) override { return processor->process(data); }
    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    // IUnitInfo
    int32 PLUGIN_API getUnitCount() override { return unitInfo->getUnitCount(); }
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, Vst::UnitInfo& info) override
    {
        return unitInfo->getUnitInfo(unitIndex, info);
    }
    int32 PLUGIN_API getProgramListCount() override { return unitInfo->getProgramListCount(); }
    tresult PLUGIN_API getProgramListInfo(int32 listIndex, Vst::ProgramListInfo& info) override
    {
        return unitInfo->getProgramListInfo(listIndex, info);
    }
    tresult PLUGIN_API getProgramName(Vst::ProgramListID listId, int32 programIndex,
                                      Vst::String128 name) override
    {
        return unitInfo->getProgramName(listId, programIndex, name);
    }
    tresult PLUGIN_API getProgramInfo(Vst::ProgramListID listId, int32 programIndex, Vst::CString attributeId,
                                      Vst::String128 attributeValue) override
    {
        return unitInfo->getProgramInfo(listId, programIndex, attributeId, attributeValue);
    }
    tresult PLUGIN_API hasProgramPitchNames(Vst::ProgramListID listId, int32 programIndex) override
    {
        return unitInfo->hasProgramPitchNames(listId, programIndex);
    }
    tresult PLUGIN_API getProgramPitchName(Vst::ProgramListID listId, int32 programIndex, int16 midiPitch,
                                           Vst::String128 name) override
    {
        return unitInfo->getProgramPitchName(listId, programIndex, midiPitch, name);
    }
    Vst::UnitID PLUGIN_API getSelectedUnit() override { return unitInfo->getSelectedUnit(); }
    tresult PLUGIN_API selectUnit(Vst::UnitID unitId) override { return unitInfo->selectUnit(unitId); }
    tresult PLUGIN_API getUnitByBus(Vst::MediaType type, Vst::BusDirection dir, int32 busIndex, int32 channel,
                                    Vst::UnitID& unitId) override
    {
        return unitInfo->getUnitByBus(type, dir, busIndex, channel, unitId);
    }
    tresult PLUGIN_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override
    {
        return unitInfo->setUnitProgramData(listOrUnitId, programIndex, data);
    }

    // IConnectionPoint
    tresult PLUGIN_API connect(Vst::IConnectionPoint* other) override
    {
        return connectionPoint->connect(other);
    }
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint* other) override
    {
        return connectionPoint->disconnect(other);
    }
    tresult PLUGIN_API notify(Vst::IMessage* message) override { return connectionPoint->notify(message); }

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override
    {
        return contextRequirements->getProcessContextRequirements();
    }

private:
    // Asks JUCE's component for one interface and keeps the reference that a successful query
    // adds. The cast from void* is valid because the ID asked for is that of the same Interface
    // type.
    template <typename Interface> void adoptInterface(Interface*& held)
    {
        void* found = nullptr;
        if (component->queryInterface(Interface::iid, &found) == kResultOk)
            held = static_cast<Interface*>(found);
    }

    // Starts at 1 for the reference that makeCheckedStateComponent hands to its caller.
    std::atomic<uint32> refCount{1};
    Vst::IComponent* component;
    // This and the next three are null where JUCE's component lacks the interface, and do not
    // change after construction.
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IUnitInfo* unitInfo = nullptr;
    Vst::IConnectionPoint* connectionPoint = nullptr;
    Vst::IProcessContextRequirements* contextRequirements = nullptr;
};
} // namespace

// Looks at the state from its end. Take a 100-byte block, 8 zero bytes, 20 private bytes, the size
// field and the tag, 151 bytes in all: before is 128, 20 is within 120, the zeros are found at
// offset 100, and 151 is returned. With 500 in the size field the result would be 128, unless
// those bytes end in a tag again.
size_t clientReadableStateSize(const char* state, size_t size)
{
    while (endsWithTrailerTag(state, size))
    {
        juce::uint64 privateSize = 0;
        // Copied out because the field can lie at any address, aligned or not. It is stored
        // little-endian, hence the swap after it.
        std::memcpy(&privateSize, state + size - trailerTagSize - sizeFieldBytes, sizeof(privateSize));
        privateSize = juce::ByteOrder::swapIfBigEndian(privateSize);

        // The bytes before the size field: the processor's block, the int64 0
        // and the private data.
        const auto before = size - trailerTagSize - sizeFieldBytes;
        // The first test keeps the subtraction from wrapping. The size is compared with a
        // difference, not added to 8, because a size of 2^64 - 1 plus 8 would wrap to 7 and seem
        // to fit. Together they keep the zero pointer at or after the start of the state.
        if (before >= sizeFieldBytes && privateSize <= before - sizeFieldBytes)
        {
            const auto* zero = state + before - privateSize - sizeFieldBytes;
            if (std::all_of(zero, zero + sizeFieldBytes, [](char c) { return c == 0; }))
                return size;
        }
        // Drops 23 bytes, so the loop must end. The bytes before the size field stay, and their
        // new end is tested in the next round.
        size = before;
    }
    return size;
}

Vst::IComponent* makeCheckedStateComponent(Vst::IComponent* juceComponent)
{
    return juceComponent != nullptr ? new CheckedStateComponent(juceComponent) : nullptr;
}
