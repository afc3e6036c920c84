// A stand-in for the browser component's page-side object, installed before
// the page loads. Native calls go to window.__nativeHandler(command, payload),
// which may return a reply, a promise of one, or window.__NO_REPLY to never
// answer; the default handler keeps a small state like the plug-in's.
// window.__nativeCalls records every call, window.__emitFrame(object) sends a
// keltoFrame.
export function fakeNativeScript(snapshot) {
  const install = (initial) => {
    const listeners = new Map();
    const emitByBackend = (eventId, object) => {
      for (const fn of listeners.get(eventId) || []) fn(JSON.parse(JSON.stringify(object)));
    };
    const state = JSON.parse(JSON.stringify(initial));
    delete state.schema;
    delete state.presets;
    window.__nativeState = state;
    window.__NO_REPLY = "__no_reply__";
    window.__nativeCalls = [];
    window.__defaultHandler = (command, payload) => {
      const reply = () => JSON.parse(JSON.stringify(state));
      if (command === "initialize") return { ...reply(), schema: initial.schema, presets: initial.presets };
      if (command === "begin") return true;
      if (command === "set") {
        if (!(payload.id in initial.schema)) return { error: "参数值超出范围" };
        const old = state.values[payload.id];
        state.values[payload.id] = payload.value;
        const partner = { fet_input: "fet_output", fet_output: "fet_input" }[payload.id];
        if (partner && state.values.in_out_link > 0.5)
          state.values[partner] = Math.min(48, Math.max(0, state.values[partner] - (payload.value - old)));
      }
      if (command === "ui") Object.assign(state.ui, payload);
      return reply();
    };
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
          const handler = window.__nativeHandler || window.__defaultHandler;
          Promise.resolve(handler(command, payload)).then((result) => {
            if (result !== window.__NO_REPLY)
              setTimeout(() => emitByBackend("__juce__complete", { promiseId: object.resultId, result }), 0);
          });
        },
      },
    };
    window.__emitFrame = (object) => emitByBackend("keltoFrame", object);
  };
  return `(${install})(${JSON.stringify(snapshot)});`;
}
