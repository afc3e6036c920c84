// A stand-in for the browser component's page-side object, installed before
// the page loads: native calls go to window.__nativeHandler(command, payload)
// (which may return a value, a promise, or window.__NO_REPLY to never answer),
// and window.__emitFrame(object) delivers a keltoFrame.
export function fakeNativeScript() {
  const install = () => {
    const listeners = new Map();
    const emitByBackend = (eventId, object) => {
      for (const fn of listeners.get(eventId) || []) fn(JSON.parse(JSON.stringify(object)));
    };
    window.__NO_REPLY = Symbol("no reply");
    window.__nativeCalls = [];
    window.__JUCE__ = {
      initialisationData: { __juce__functions: ["kelto"], keltoComp: [true] },
      backend: {
        addEventListener(eventId, fn) {
          if (!listeners.has(eventId)) listeners.set(eventId, []);
          listeners.get(eventId).push(fn);
          return [eventId, listeners.get(eventId).length - 1];
        },
        removeEventListener() {},
        emitEvent(eventId, object) {
          if (eventId !== "__juce__invoke") return;
          const [command, payload] = object.params;
          window.__nativeCalls.push([command, payload]);
          Promise.resolve(window.__nativeHandler ? window.__nativeHandler(command, payload) : null).then((result) => {
            if (result !== window.__NO_REPLY)
              setTimeout(() => emitByBackend("__juce__complete", { promiseId: object.resultId, result }), 0);
          });
        },
      },
    };
    window.__emitFrame = (object) => emitByBackend("keltoFrame", object);
  };
  return `(${install})();`;
}
