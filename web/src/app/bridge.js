// The bridge to the native function `kelto`, through the browser component's
// event protocol: "__juce__invoke" out, "__juce__complete" back.

const callTimeoutMs = 5000;
const timeoutText = "插件连接超时，请重新打开窗口。";

// The page runs natively when the component's initialisation data carries the
// item keltoComp (the component hands every item over as an array of values).
export function isNative() {
  const juce = window.__JUCE__;
  const item = juce && juce.initialisationData ? juce.initialisationData.keltoComp : undefined;
  const present = Array.isArray(item) ? item.some(Boolean) : Boolean(item);
  return present && Boolean(juce.backend);
}

// The native side reads every message with JUCE's JSON reader before any of
// the editor's code sees it, and that reader recurses once per array or
// object: a message beyond the limits that the native side sets for every
// JSON text from outside (32 KB, nesting 64 deep) is never sent.
const maxMessageBytes = 32768;
const maxMessageDepth = 64;
const refusedText = "无效请求";

function isWithinLimits(json) {
  if (json.length > maxMessageBytes) return false;
  let depth = 0;
  let inString = false;
  for (let i = 0; i < json.length; ++i) {
    const c = json[i];
    if (inString) {
      if (c === "\\") ++i;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === "[" || c === "{") {
      if (++depth > maxMessageDepth) return false;
    } else if (c === "]" || c === "}") --depth;
  }
  return true;
}

// The call as the component's page-side object sends it, but with every
// character outside ASCII written as a \u escape: JUCE's Linux browser frames
// each message by its count of characters rather than bytes, so a message
// with any other text (a preset name in Chinese) would be cut short and lost.
// The native JSON reader turns the escapes back into the text. False when the
// message is beyond the limits and was not sent (the escaped text is at least
// as long as the text in UTF-8, so its length bounds both ways of sending).
function emitInvoke(payload) {
  const juce = window.__JUCE__;
  const json = JSON.stringify({ eventId: "__juce__invoke", payload })
    .replace(/[\u007f-\uffff]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
  if (!isWithinLimits(json)) return false;
  if (typeof juce.postMessage !== "function") juce.backend.emitEvent("__juce__invoke", payload);
  else juce.postMessage(json);
  return true;
}

let nextCallId = 0;
const calls = new Map();
let listening = false;

function listenForCompletions() {
  if (listening) return;
  listening = true;
  window.__JUCE__.backend.addEventListener("__juce__complete", (payload) => {
    const call = payload ? calls.get(payload.promiseId) : undefined;
    if (!call) return; // timed out already
    clearTimeout(call.timer);
    calls.delete(payload.promiseId);
    const result = payload.result;
    if (result && result.error) call.reject(new Error(String(result.error)));
    else call.resolve(result);
  });
}

// One native call; the promise settles with the reply, or fails with the
// native error text or the time-out text.
export function callNative(command, data = {}) {
  if (!isNative()) return window.__compPreview.call(command, data);
  listenForCompletions();
  const id = nextCallId++;
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      calls.delete(id);
      reject(new Error(timeoutText));
    }, callTimeoutMs);
    calls.set(id, { resolve, reject, timer });
    if (!emitInvoke({ name: "kelto", params: [command, data], resultId: id })) {
      clearTimeout(timer);
      calls.delete(id);
      reject(new Error(refusedText));
    }
  });
}

// Frames: natively the event keltoFrame, in preview the window event
// "compPreviewFrame".
export function onNativeFrame(listener) {
  if (isNative()) window.__JUCE__.backend.addEventListener("keltoFrame", listener);
  else window.addEventListener("compPreviewFrame", (event) => listener(event.detail));
}
