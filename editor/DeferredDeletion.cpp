#include "editor/DeferredDeletion.h"

#include <algorithm>

void DeferredDeletion::deleteLater(std::unique_ptr<juce::Component> component)
{
    if (component == nullptr)
        return;

    const auto* key = component.get();
    getInstance()->waiting.push_back(std::move(component));
    // The queue delivers in order: this call comes after every one posted before it.
    juce::MessageManager::callAsync([key] {
        if (auto* self = getInstanceWithoutCreating())
            self->deleteNow(key);
    });
}

DeferredDeletion::~DeferredDeletion()
{
    waiting.clear();
    clearSingletonInstance();
}

void DeferredDeletion::deleteNow(const juce::Component* component)
{
    const auto found = std::find_if(waiting.begin(), waiting.end(),
                                    [component](const auto& entry) { return entry.get() == component; });
    if (found == waiting.end())
        return;

    // Out of the list before it goes, in case its destructor deletes another.
    auto doomed = std::move(*found);
    waiting.erase(found);
}
