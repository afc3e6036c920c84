/*
 * Works out how long a level meter keeps its last peak, takes that peak from an atomic, and
 * decides what one tick displays, with the caller keeping the displayed value and its time.
 */
#include "editor/MeterHold.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float minimumHoldMs = 250.0f;
constexpr float frameAt60HzMs = 16.666666f;
} // namespace

float meterHoldTimeMs(float blockDurationMs)
{
    // A 100 ms block gives 216.7, so 250 is used; a 200 ms block gives 416.7.
    const float hold = 2.0f * blockDurationMs + frameAt60HzMs;
    // Written so that a NaN duration gives the minimum.
    return hold > minimumHoldMs ? hold : minimumHoldMs;
}

float takeMeterHold(std::atomic<float>& hold)
{
    return hold.exchange(-std::numeric_limits<float>::infinity());
}

void updateHeldMeter(float& displayedDb, double& raisedAtMs, float takenDb, double nowMs, float holdMs,
                     float floorDb)
{
    if (std::isfinite(takenDb))
    {
        displayedDb = takenDb;
        raisedAtMs = nowMs;
    }
    else if (nowMs - raisedAtMs >= (double)holdMs)
    {
        displayedDb = floorDb;
    }
}
