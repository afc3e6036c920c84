#pragma once

#include <juce_core/juce_core.h>

// The editor window's sizes: 1100 x 750 at scale 1, 444 high without the
// history graph, resizable within 935 to 1650 wide and 0.85 to 1.5 times the
// base height high. Rounding is to the nearest integer, halves to even.
namespace WindowSize
{
inline constexpr int baseWidth = 1100;
inline constexpr int fullHeight = 750;
inline constexpr int compactHeight = 444;
inline constexpr int minWidth = 935;
inline constexpr int maxWidth = 1650;
inline constexpr double minScale = 0.85;
inline constexpr double maxScale = 1.5;

struct Size
{
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// 444 when the configuration's "history" is the boolean false, else 750.
int baseHeightFor(const juce::var& uiConfig);

// The window size for a scale, the products taken in single precision (the
// size the editor opens with).
Size forScaleSingle(float scale, int baseHeight);

// The same in double precision (the size a page's scale change asks for).
Size forScaleDouble(double scale, int baseHeight);

// Lowest and highest legal height for a base height.
int minHeightFor(int baseHeight);
int maxHeightFor(int baseHeight);

// The scale a host-chosen size stands for: the smaller of height / base and
// width / 1100, in single precision and unclamped.
float scaleForHostSize(int width, int height, int baseHeight);
} // namespace WindowSize
