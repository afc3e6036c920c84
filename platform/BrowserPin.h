#pragma once

namespace platform
{

// Keeps the embedded browser's code in the process until the process ends.
// Call on the message thread once the browser has been created. The browser's
// libraries start threads of their own when they load, and those outlive
// every browser: unloading that code when the last editor or the module goes
// would leave the threads running in unmapped memory and crash the host.
// Linux: the WebKitGTK libraries that JUCE has opened are marked never to be
// unloaded (RTLD_NODELETE); nothing that is not loaded yet is loaded.
// Windows: the WebView2 loader is linked into this module, so the module pins
// itself (GET_MODULE_HANDLE_EX_FLAG_PIN).
void keepEmbeddedBrowserLoaded() noexcept;

} // namespace platform
