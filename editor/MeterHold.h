#pragma once

#include <atomic>

// The page's level meters: a peak that the audio thread reported since the
// last frame is shown at once; a meter that hears nothing keeps its value for
// the hold time, counted from its last report, then drops to its floor in one
// step. Message thread (the editor's timer).

// The hold time in milliseconds: 250, or twice the block plus one 60 Hz frame
// for blocks longer than about 116.7 ms, so that a long block never lets the
// meter fall between two of its own reports. 250 when the duration is NaN.
float meterHoldTimeMs(float blockDurationMs);

// Takes what the audio thread raised since the last call and leaves minus
// infinity, so that a peak lands in this frame or the next, never in none.
float takeMeterHold(std::atomic<float>& hold);

// One tick of one meter: a finite taken value replaces the display and marks
// nowMs as its time; otherwise the display falls to floorDb once holdMs have
// passed since that time.
void updateHeldMeter(float& displayedDb, double& raisedAtMs, float takenDb, double nowMs, float holdMs,
                     float floorDb);
