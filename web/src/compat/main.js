// Loaded first and synchronously: lets the page run on older engines.
import dialogPolyfill from "dialog-polyfill";
import ResizeObserverPolyfill from "resize-observer-polyfill";

if (typeof window.ResizeObserver === "undefined") window.ResizeObserver = ResizeObserverPolyfill;
window.__keltoDialogPolyfill = dialogPolyfill;
window.__keltoCompatibility = { target: "safari13", installed: true };
