#include "listen/FeatureExtraction.h"

namespace ai
{

AcousticFeatures extractFeatures(const ListenCapture&, bool)
{
    // The measurements are not written yet; until then every capture yields
    // the default record.
    return {};
}

} // namespace ai
