/*
 * Turns the page configuration and a scale into window pixels, and a host-chosen size back into a
 * scale.
 */
#include "editor/WindowSize.h"

#include <cmath>

namespace WindowSize
{
namespace
{
// The default rounding mode rounds halves to even.
int roundEven(double value)
{
    return (int)std::nearbyint(value);
}
} // namespace

int baseHeightFor(const juce::var& uiConfig)
{
    const auto history = uiConfig.getProperty("history", juce::var());
    // A missing key, the number 0 or a string also gives the full height.
    return history.isBool() && !(bool)history ? compactHeight : fullHeight;
}

Size forScaleSingle(float scale, int baseHeight)
{
    return {roundEven((float)baseWidth * scale), roundEven((float)baseHeight * scale)};
}

Size forScaleDouble(double scale, int baseHeight)
{
    return {roundEven(baseWidth * scale), roundEven(baseHeight * scale)};
}

int minHeightFor(int baseHeight)
{
    // Base 750 gives 637.5, a tie, hence 638; base 444 gives 377.4, hence 377.
    return roundEven(minScale * baseHeight);
}

int maxHeightFor(int baseHeight)
{
    return roundEven(maxScale * baseHeight);
}

float scaleForHostSize(int width, int height, int baseHeight)
{
    return std::min((float)height / (float)baseHeight, (float)width / (float)baseWidth);
}
} // namespace WindowSize
