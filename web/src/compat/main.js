// Loaded first and synchronously by the page: makes it work on older browser
// engines (down to Safari 13) and reports script errors during loading.
import dialogPolyfill from "dialog-polyfill";
import ResizeObserverPolyfill from "resize-observer-polyfill";
import { installFlexGap } from "./flexGap.js";

installLanguagePolyfills();
if (typeof window.ResizeObserver === "undefined") window.ResizeObserver = ResizeObserverPolyfill;
installDialogs();
installErrorBanner();
window.__keltoCompatibility = { target: "safari13", installed: true };
if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", installFlexGap);
else installFlexGap();

function define(object, name, value) {
  if (object && !(name in object))
    Object.defineProperty(object, name, { value, configurable: true, writable: true, enumerable: false });
}

function installLanguagePolyfills() {
  define(Object, "hasOwn", (object, key) => Object.prototype.hasOwnProperty.call(object, key));
  if (typeof crypto !== "undefined")
    define(crypto, "randomUUID", () => "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, (c) => {
      const bytes = new Uint8Array(1);
      crypto.getRandomValues(bytes);
      const r = bytes[0] & 15;
      return (c === "x" ? r : (r & 3) | 8).toString(16);
    }));
  const replaceChildren = function (...nodes) {
    while (this.lastChild) this.removeChild(this.lastChild);
    for (const node of nodes) this.appendChild(typeof node === "string" ? document.createTextNode(node) : node);
  };
  define(Element.prototype, "replaceChildren", replaceChildren);
  define(DocumentFragment.prototype, "replaceChildren", replaceChildren);
  define(Array.prototype, "at", function (index) {
    const n = Math.trunc(index) || 0;
    const i = n < 0 ? this.length + n : n;
    return i < 0 || i >= this.length ? undefined : this[i];
  });
  define(window, "structuredClone", (value) => JSON.parse(JSON.stringify(value)));
  define(window, "queueMicrotask", (callback) => {
    Promise.resolve().then(callback).catch((error) => setTimeout(() => {
      throw error;
    }, 0));
  });
}

function installDialogs() {
  const register = (dialog) => dialogPolyfill.registerDialog(dialog);
  const registerAll = (root) => {
    if (root.nodeType !== 1) return;
    if (root.tagName === "DIALOG") register(root);
    for (const dialog of root.querySelectorAll("dialog")) register(dialog);
  };
  registerAll(document.documentElement);
  const hasShowModal = typeof HTMLDialogElement !== "undefined" && HTMLDialogElement.prototype &&
                       typeof HTMLDialogElement.prototype.showModal === "function";
  if (hasShowModal) return;
  // The page's dialogs are parsed after this script runs.
  new MutationObserver((records) => {
    for (const record of records) for (const node of record.addedNodes) registerAll(node);
  }).observe(document.documentElement, { childList: true, subtree: true });
}

function installErrorBanner() {
  window.addEventListener("error", (event) => {
    if (!event || !event.message) return;
    document.documentElement.classList.remove("native-loading");
    let banner = document.getElementById("kelto-startup-error");
    if (!banner) {
      banner = document.createElement("p");
      banner.id = "kelto-startup-error";
      banner.setAttribute("role", "alert");
      (document.body || document.documentElement).appendChild(banner);
    }
    banner.textContent = "界面加载异常，请记录此信息并重新打开插件：" + event.message;
  });
}
