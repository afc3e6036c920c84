// Preview mode: outside the plug-in the page answers its own commands from
// the state snapshot, so the interface can be used in any browser.

const clone = (value) => JSON.parse(JSON.stringify(value));
const rangeError = "参数值超出范围";

export function linkedPartner(id) {
  return id === "fet_input" ? "fet_output" : id === "fet_output" ? "fet_input" : undefined;
}

// Moves the other FET dial by the opposite amount while the link is on.
export function moveLinkedPartner(values, id, oldValue, newValue) {
  const partner = linkedPartner(id);
  if (!partner || !(Number(values.in_out_link) > 0.5)) return;
  const other = Number(values[partner]) - (newValue - oldValue);
  values[partner] = Math.min(48, Math.max(0, other));
}

export async function installPreview(app) {
  const response = await fetch("./parameter-schema.json");
  if (!response.ok) throw new Error("parameter-schema.json: " + response.status);
  const snapshot = await response.json();
  const state = clone(snapshot);
  state.ui = { ...(state.ui || {}), theme: "light", language: "en", scale: 1, history: true };
  state.canUndo = false;
  state.canRedo = false;
  state.ab = "A";
  const undo = [];
  const redo = [];
  const slots = { A: clone(state.values), B: clone(state.values) };
  let gestureStart;

  const respond = () => {
    const reply = clone(state);
    reply.canUndo = undo.length > 0;
    reply.canRedo = redo.length > 0;
    return reply;
  };
  const refuse = (zh, en) => {
    throw new Error(state.ui && state.ui.language === "zh" ? zh : en);
  };

  const commands = {
    begin() {
      gestureStart = clone(state.values);
      return true;
    },
    set(data) {
      const entry = state.schema && state.schema[data && data.id];
      const value = data ? data.value : undefined;
      if (!entry || typeof value !== "number" || !Number.isFinite(value) || value < entry.min || value > entry.max)
        throw new Error(rangeError);
      const old = Number(state.values[data.id]);
      state.values[data.id] = value;
      moveLinkedPartner(state.values, data.id, old, value);
      state.dirty = true;
      return respond();
    },
    end() {
      if (gestureStart) {
        if (JSON.stringify(gestureStart) !== JSON.stringify(state.values)) {
          undo.push(gestureStart);
          redo.length = 0;
        }
        gestureStart = undefined;
      }
      return respond();
    },
    ui(data) {
      state.ui = { ...state.ui, ...(data || {}) };
      return respond();
    },
    undo() {
      if (undo.length) {
        redo.push(clone(state.values));
        state.values = undo.pop();
      }
      return respond();
    },
    redo() {
      if (redo.length) {
        undo.push(clone(state.values));
        state.values = redo.pop();
      }
      return respond();
    },
    ab(data) {
      const slot = data && data.slot;
      if (slot === "A" || slot === "B") {
        slots[state.ab] = clone(state.values);
        state.ab = slot;
        state.values = clone(slots[slot]);
      }
      return respond();
    },
    copyAB() {
      slots[state.ab === "A" ? "B" : "A"] = clone(state.values);
      return respond();
    },
    listenStart() {
      refuse("这是界面预览。测算需要插件宿主输入音频。", "UI preview: analysis requires audio from the plugin host.");
    },
    loadPreset() {
      refuse("预设文件操作请在插件中使用。", "Preset file operations are available in the plugin.");
    },
    savePreset() {
      refuse("预设文件操作请在插件中使用。", "Preset file operations are available in the plugin.");
    },
  };

  window.__compPreview = {
    call(command, data) {
      return new Promise((resolve) => {
        const handler = Object.prototype.hasOwnProperty.call(commands, command) ? commands[command] : respond;
        resolve(handler(data));
      });
    },
  };

  window.addEventListener("message", (event) => {
    if (event.origin !== window.location.origin || !event.data || typeof event.data !== "object") return;
    const { kind, value } = event.data;
    if (kind === "theme") window.__keltoComp.preference("theme", value);
    else if (kind === "mode") window.__keltoComp.change("mode", value);
    else if (kind === "fixture") runFixture(app, value);
  });
}

// A drum-like decay every 510 ms, fed straight to the history.
function runFixture(app, on) {
  if (window.__fixtureTimer !== undefined) clearInterval(window.__fixtureTimer);
  window.__fixtureTimer = undefined;
  const now = () => (window.performance ? performance.now() : Date.now());
  if (!on) {
    app.visual.frames = [];
    app.visual.feed({ time: now(), input: -100, output: -100, gr: 0 });
    return;
  }
  window.__fixtureTimer = setInterval(() => {
    const time = now();
    const age = (time % 510) / 1000;
    const level = -21 + 12 * Math.exp(-age / 0.14);
    const gr = 2 + 3 * Math.exp(-age / 0.18);
    app.visual.feed({ time, input: level, output: level - gr + 3, gr });
  }, 33);
}
