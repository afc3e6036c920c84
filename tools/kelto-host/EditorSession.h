#pragma once

#include <juce_core/juce_core.h>

// kelto-host --editor: opens the plug-in's editor in a window of its own, the
// way a DAW shows it, and keeps it open until "quit" arrives on standard input
// or the input ends. It prints, one line each:
//   Window: <X window id> <width>x<height>   once the window is shown
//   Size: <width>x<height>                   whenever the editor's size changes
//   Config: <json>                           whenever the saved state's "ui_web_config" changes
//   Param: <id> = <value>                    whenever a parameter's saved value changes
//   Screenshot: <file>                       after writing one
// and reads the commands "screenshot <file.png>" and "quit".
namespace kelto_host
{
int runEditorSession(const juce::File& bundle);
} // namespace kelto_host
