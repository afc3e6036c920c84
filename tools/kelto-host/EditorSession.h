#pragma once

#include <juce_core/juce_core.h>

// kelto-host --editor [--set <name>=<text>]... <bundle>: opens the plug-in's
// editor in a window of its own, the way a DAW shows it, after setting the
// named parameters, and keeps it open until "quit" arrives on standard input
// or the input ends. It prints, one line each:
//   Window: <X window id> <width>x<height>   once the window is shown; "none"
//                                            for the id when the host has no
//                                            display (the editor is made but
//                                            has no window to be shown in)
//   Size: <width>x<height>                   whenever the editor's size changes
//   Config: <json>                           whenever the saved state's "ui_web_config" changes
//   Param: <id> = <value>                    whenever a parameter's saved value changes
//   Gesture: <id> begin|end                  when the plug-in begins or ends a host gesture
//   Change: <id> = <normalised value>        when the plug-in announces a parameter change
//   Screenshot: <file>                       after writing one
//   State: <json>                            the saved parameter values by id, on "state"
//   Set: / Feed: on|off / Prepared: <rate>   after the commands below
// and reads the commands "screenshot <file.png>", "set <name>=<text>" (host
// automation), "feed start" and "feed stop" (a looping test programme through
// the audio processing at the pace of real time, on a thread of its own),
// "prepare <sample rate>" (the host changes the rate; feeding stops) and "quit".
namespace kelto_host
{
int runEditorSession(const juce::File& bundle, const juce::StringArray& settings);
} // namespace kelto_host
