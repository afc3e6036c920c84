#pragma once

#include "listen/AcousticFeatures.h"
#include "listen/ListenCapture.h"

namespace ai
{

// Measures one capture; with classify set it also names the source class.
// A pure function of the capture: no state, no locks, any thread.
AcousticFeatures extractFeatures(const ListenCapture& capture, bool classify);

} // namespace ai
