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
    window.__JUCE__.backend.emitEvent("__juce__invoke", { name: "kelto", params: [command, data], resultId: id });
  });
}

// Frames: natively the event keltoFrame, in preview the window event
// "compPreviewFrame".
export function onNativeFrame(listener) {
  if (isNative()) window.__JUCE__.backend.addEventListener("keltoFrame", listener);
  else window.addEventListener("compPreviewFrame", (event) => listener(event.detail));
}
