#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wextra", "-Wunused-parameter", "-Wnon-virtual-dtor", "-Wshadow")
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <cstddef>

// JUCE's VST3 client ends the component state with a trailer of its own: an
// int64 0, its private data (the host's bypass), an int64 holding the private
// data's size and the text "JUCEPrivateData". It takes that size on trust, so
// a state whose size field lies makes it read outside the state. The audio
// component handed to the host is therefore JUCE's behind a wrapper that
// checks the trailer before JUCE sees the state.

// How many leading bytes of a component state JUCE may be given. A state
// without a trailer, or whose trailer fits, is kept whole. A trailer whose
// size does not fit the state, or that does not start after an int64 0, is
// cut off (size field and text), so that JUCE reads no private data and hands
// the rest to the processor, which reads only its own block; the same holds
// for each trailer that such a cut uncovers.
size_t clientReadableStateSize(const char* state, size_t size);

// The component handed to the host in place of JUCE's. Every interface and
// call goes on to JUCE's component unchanged, but setState reads the host's
// stream, and hands JUCE the bytes that clientReadableStateSize keeps.
// Takes over one reference to JUCE's component; the result holds one
// reference for the caller (null when juceComponent is null).
Steinberg::Vst::IComponent* makeCheckedStateComponent(Steinberg::Vst::IComponent* juceComponent);
