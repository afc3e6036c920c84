#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Appends the per-mode parameters that a state written by an older version
// lacks, seeded from the shared ids that older versions used. Nothing is
// removed or changed; returns the same tree.
juce::ValueTree migrateLegacyState(juce::ValueTree tree);
