#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Deletes components from the message queue, after every message already in
// it. JUCE posts some calls with a bare pointer into the component that posted
// them (the X11 embedding of the browser's window does on each ConfigureNotify
// of that window); deleting such a component at once leaves those calls to run
// on freed memory. Whatever is still waiting when JUCE shuts down is deleted
// then, before JUCE's window system goes. Message thread only.
class DeferredDeletion : public juce::DeletedAtShutdown
{
public:
    // Takes the component (already out of any parent) and deletes it once the
    // messages queued so far have been delivered.
    static void deleteLater(std::unique_ptr<juce::Component> component);

    ~DeferredDeletion() override;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE(DeferredDeletion)

private:
    DeferredDeletion() = default;

    void deleteNow(const juce::Component* component);

    std::vector<std::unique_ptr<juce::Component>> waiting;
};
