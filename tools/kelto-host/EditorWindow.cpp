/*
 * Puts a borrowed editor into a natively framed window that takes over its resize limits.
 */
#include "EditorWindow.h"

namespace kelto_host
{
EditorWindow::EditorWindow(juce::AudioProcessorEditor& editor)
    : juce::DocumentWindow("Kelto Comp (kelto-host)", juce::Colours::black, 0, true)
{
    setUsingNativeTitleBar(true);
    // The caller keeps ownership, so the window must go before the editor; "true" makes the window
    // follow the editor's size.
    setContentNonOwned(&editor, true);
    setResizable(editor.isResizable(), false);
    if (auto* constrainer = editor.getConstrainer())
        setResizeLimits(constrainer->getMinimumWidth(), constrainer->getMinimumHeight(),
                        constrainer->getMaximumWidth(), constrainer->getMaximumHeight());
    setTopLeftPosition(0, 0);
    setVisible(true);
}

void EditorWindow::closeButtonPressed()
{
    juce::MessageManager::getInstance()->stopDispatchLoop();
}
} // namespace kelto_host
