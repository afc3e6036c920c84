#pragma once

#include <cstddef>

// Strict UTF-8: no stray continuation bytes, overlong forms, surrogates or
// code points beyond U+10FFFF. JUCE keeps invalid bytes in its strings and
// its readers decode them in more than one way (a stray 0xBC reads as '<'),
// so a scan that checks text byte by byte before JUCE reads it needs valid
// text to see what the reader will see. Any thread.
bool isStrictUtf8(const char* bytes, std::size_t size);
