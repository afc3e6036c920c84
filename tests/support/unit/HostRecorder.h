/*
 * Listens to a processor for its own lifetime and turns parameter callbacks into one ordered list
 * of events that tests can compare or print. The processor is held by reference and must outlive
 * the recorder, whose destructor still unregisters from it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// What a host hears from a processor: every value change and gesture, in
// order, by parameter id.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    enum Kind
    {
        begin,
        changed,
        end
    };

    struct Event
    {
        Kind kind;
        juce::String id;
        // Compares kind and id, so whole event lists can be checked with ==.
        bool operator==(const Event&) const = default;
    };

    explicit HostRecorder(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostRecorder() override { processor.removeListener(this); }

    // The new value is dropped; only the fact and order of the change are kept.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { add(changed, index); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { add(begin, index); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { add(end, index); }

    // The events of one kind, as ids in order.
    juce::StringArray idsOf(Kind kind) const
    {
        juce::StringArray ids;
        for (const auto& e : events)
            if (e.kind == kind)
                ids.add(e.id);
        return ids;
    }

    std::vector<Event> events;

private:
    void add(Kind kind, int index)
    {
        // A parameter without an id of its own is recorded by its index as text, such as "3".
        const auto* parameter =
            dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
        events.push_back({kind, parameter != nullptr ? parameter->paramID : juce::String(index)});
    }

    juce::AudioProcessor& processor;
};

// GoogleTest finds this by argument-dependent lookup and prints events as "begin 3" instead of raw
// bytes.
inline void PrintTo(const HostRecorder::Event& e, std::ostream* os)
{
    *os << (e.kind == HostRecorder::begin ? "begin " : e.kind == HostRecorder::changed ? "changed " : "end ")
        << e.id;
}
