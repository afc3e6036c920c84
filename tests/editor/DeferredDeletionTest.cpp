/*
 * Checks when a component handed over for deletion dies: after the call that hands it over, in its
 * turn among the queued messages, or at once when the deleter itself is destroyed.
 * WatchedComponent sets the caller's flag in its destructor. That flag is held by reference, so it
 * must outlive the component.
 */
#include "editor/DeferredDeletion.h"
#include "support/unit/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Records its own deletion.
struct WatchedComponent : juce::Component
{
    explicit WatchedComponent(bool& deletedFlag) : deleted(deletedFlag) {}
    ~WatchedComponent() override { deleted = true; }
    bool& deleted;
};

TEST(DeferredDeletion, CallsQueuedBeforeFindTheComponentAliveAndLaterOnesFindItGone)
{
    bool deleted = false;
    std::vector<bool> seenDeleted;
    juce::MessageManager::callAsync([&] { seenDeleted.push_back(deleted); });
    DeferredDeletion::deleteLater(std::make_unique<WatchedComponent>(deleted));
    EXPECT_FALSE(deleted);
    juce::MessageManager::callAsync([&] { seenDeleted.push_back(deleted); });

    // Stops after about two seconds, so a call that never arrives fails the comparison below
    // instead of hanging the test.
    for (int waited = 0; seenDeleted.size() < 2 && waited < 2000; waited += 10)
        pumpMessages(10);
    EXPECT_EQ(seenDeleted, (std::vector<bool>{false, true}));
}

TEST(DeferredDeletion, WhatIsStillWaitingGoesWithTheShutdown)
{
    bool first = false, second = false;
    DeferredDeletion::deleteLater(std::make_unique<WatchedComponent>(first));
    DeferredDeletion::deleteLater(std::make_unique<WatchedComponent>(second));

    // What JUCE's shutdown does to it, before the queued calls are delivered.
    DeferredDeletion::deleteInstance();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    pumpMessages(50); // the calls then find nothing to delete
}
} // namespace
