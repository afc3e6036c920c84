// The page's application object: state model, request queue, gestures,
// controls, dialogs and tooltips.
import { callNative, isNative, onNativeFrame } from "./bridge.js";
import { translate, tooltip } from "./i18n.js";
import { renderManual } from "./manual.js";
import { setIcon } from "./icons.js";
import { Knob } from "./Knob.js";
import { Visualizer, nextSpan, spanLabel } from "./Visualizer.js";
import { RangeMenu } from "./RangeMenu.js";
import { Toast } from "./Toast.js";
import { installPreview, moveLinkedPartner } from "./preview.js";

const modeNames = ["LEV", "VCA", "FET", "Opto"];
const frameWidth = 1100;
const frameHeight = 750;
const frameHeightWithoutHistory = 444;
const toastMs = 4500;
const tooltipDelayMs = 550;
const autoReleaseMs = 1200;
const dialogIds = ["settings-dialog", "presets-dialog", "save-dialog", "listen-dialog", "help-dialog", "about-dialog"];

// Listening: statuses in which a command runs or a capture is under way, those
// that leave no room for a new start, and those that show a result.
const busyListenStatuses = new Set(["starting", "waiting", "capturing", "analysing", "cancelling", "applying",
                                    "restoring"]);
const captureRunning = new Set(["waiting", "capturing", "analysing", "cancelling"]);
const resultStatuses = new Set(["ready", "applied", "review", "error"]);
const captureSeconds = 5;
const minListenTarget = 0.5;
const maxListenTarget = 24;

const $ = (id) => document.getElementById(id);
const swallow = () => {};
const nextFrame = (fn) => (window.requestAnimationFrame ? window.requestAnimationFrame(fn) : setTimeout(fn, 0));

export class App {
  constructor() {
    this.values = {};
    this.schema = {};
    this.presets = undefined;
    this.state = undefined;
    this.listen = undefined;
    this.ui = { language: "en", theme: "light", history: true, historySpan: 6000, levelRange: 60, grRange: 12,
                layers: { input: true, output: true, gr: true }, tips: "follow" };
    this.pending = 0;
    this.queue = Promise.resolve();
    this.mode = -1;
    this.scale = 1;
    this.lastManualRelease = 150;
    this.gestureActive = false;
    this.pendingSetValues = new Map();
    this.setFlushScheduled = false;
    this.setFlushInFlight = false;
    this.setDrainPromise = Promise.resolve();
    this.controlState = undefined;
    this.listenRequest = undefined;
    this.listenTextKey = undefined;
    this.knobs = [];
    this.visual = undefined;
    this.rangeMenu = undefined;
    this.levelMenu = undefined;
    this.native = isNative();
    this.ready = false;
    this.historyShown = undefined;
    this.toastTimer = undefined;
    this.tipTarget = undefined;
    this.tipTimer = undefined;
  }

  // ---- texts ----

  t(text, language = this.ui.language) {
    return translate(text, language);
  }

  tipLanguage() {
    return this.ui.tips === "zh" ? "zh" : this.ui.tips === "en" ? "en" : this.ui.language;
  }

  // ---- bridge and state ----

  send(command, data = {}) {
    this.pending++;
    const call = this.queue.then(() => callNative(command, data));
    this.queue = call.catch(swallow);
    return call.then((reply) => {
      this.pending--;
      if (reply && typeof reply === "object") {
        if (reply.schema) this.schema = reply.schema;
        if (reply.presets) this.presets = reply.presets;
        if (this.pending === 0 && reply.values) this.sync(reply);
      }
      return reply;
    }, (error) => {
      this.pending--;
      this.notify(error && error.message ? error.message : String(error));
      throw error;
    });
  }

  sync(packet) {
    if (!packet || typeof packet !== "object" || !packet.values || typeof packet.values !== "object") return;
    const key = JSON.stringify([packet.values, packet.ui, packet.preset, packet.dirty, packet.canUndo, packet.canRedo,
                                packet.ab]);
    this.values = { ...packet.values };
    if (packet.ui && typeof packet.ui === "object") this.ui = { ...this.ui, ...packet.ui };
    this.listen = packet.listen;
    this.state = packet;
    if (key !== this.controlState) {
      this.controlState = key;
      this.refresh();
    } else {
      this.updateListen();
    }
  }

  refresh() {
    const mode = Number.isFinite(Number(this.values.mode)) && this.values.mode !== undefined
      ? Math.round(Number(this.values.mode)) : 1;
    if (mode !== this.mode) {
      this.mode = mode;
      this.layout();
      if (this.visual) this.visual.frames = [];
    }
    const root = document.documentElement;
    root.dataset.theme = this.ui.theme === "dark" ? "dark" : "light";
    root.lang = this.ui.language === "zh" ? "zh" : "en";
    const instrument = document.querySelector(".instrument");
    if (instrument) instrument.dataset.mode = (modeNames[mode] || "VCA").toLowerCase();

    this.translatePage();

    const state = this.state || {};
    this.checkRadios("mode", String(mode));
    this.checkRadios("ab", state.ab === "B" ? "B" : "A");
    $("bypass").setAttribute("aria-pressed", String(Number(this.values.global_bypass) > 0.5));
    $("undo").disabled = !state.canUndo;
    $("redo").disabled = !state.canRedo;
    const presetName = typeof state.preset === "string" ? state.preset : "Default Settings";
    if ($("preset-name").textContent !== presetName) $("preset-name").textContent = presetName;
    $("preset-dirty").hidden = !state.dirty;

    this.updateControls();

    this.checkRadios("theme", this.ui.theme);
    this.checkRadios("language", this.ui.language);
    this.checkRadios("tips", this.ui.tips);
    const scale = Number.isFinite(Number(this.ui.scale)) && this.ui.scale !== undefined ? Number(this.ui.scale) : 1;
    for (const radio of document.querySelectorAll('input[name="scale"]'))
      radio.checked = Math.abs(Number(radio.value) - scale) < 0.001;
    $("history-enabled").checked = this.ui.history !== false;
    if (this.rangeMenu) this.rangeMenu.update(Number(this.ui.grRange) > 0 ? Number(this.ui.grRange) : 12);
    if (this.levelMenu) this.levelMenu.update(Number(this.ui.levelRange) === 30 ? 30 : 60);
    const layers = this.ui.layers || {};
    for (const box of document.querySelectorAll(".plot-tools input[type=checkbox]")) {
      box.checked = layers[box.value] !== false;
      box.closest("label").classList.toggle("unchecked", !box.checked);
    }
    const duration = document.querySelector(".history-duration");
    const spanKey = spanLabel(Number(this.ui.historySpan));
    duration.dataset.i18n = spanKey;
    duration.textContent = this.t(spanKey);

    const shown = this.ui.history !== false;
    if (shown !== this.historyShown) {
      this.historyShown = shown;
      this.resize();
    }
    if (this.visual) {
      this.visual.history(shown);
      const pause = $("pause");
      pause.setAttribute("aria-pressed", String(this.visual.paused));
      setIcon(pause, this.visual.paused ? "play" : "pause");
      pause.dataset.tip = this.visual.paused ? "Resume history" : "Freeze history";
      pause.setAttribute("aria-label", this.t(pause.dataset.tip, this.tipLanguage()));
      this.visual.draw();
    }
    this.updateListen();
  }

  checkRadios(name, value) {
    for (const radio of document.querySelectorAll(`input[name="${name}"]`)) radio.checked = radio.value === String(value);
  }

  translatePage() {
    const language = this.ui.language;
    for (const element of document.querySelectorAll("[data-i18n]")) {
      const text = this.t(element.dataset.i18n, language);
      if (element.textContent !== text) element.textContent = text;
    }
    for (const element of document.querySelectorAll("[data-i18n-placeholder]"))
      element.placeholder = this.t(element.dataset.i18nPlaceholder, language);
    const tipLanguage = this.tipLanguage();
    for (const element of document.querySelectorAll("[data-tip]")) {
      const key = element.dataset.tip;
      if (key.startsWith("tip:")) element.setAttribute("aria-description", tooltip(key, tipLanguage) || "");
      else element.setAttribute("aria-label", this.t(key, tipLanguage));
    }
  }

  // ---- parameter writes and gestures ----

  set(id, value) {
    // The controls now show a state of the page's own; whatever the native
    // side answers next is drawn, also when it refused the write.
    this.controlState = undefined;
    const old = Number(this.values[id]);
    this.values[id] = value;
    moveLinkedPartner(this.values, id, old, value);
    if (this.gestureActive) this.queueSet(id, value);
    else this.send("set", { id, value }).catch(swallow);
    this.refresh();
  }

  queueSet(id, value) {
    this.pendingSetValues.set(id, value);
    this.scheduleDrain();
  }

  scheduleDrain() {
    if (this.setFlushScheduled || this.setFlushInFlight || this.pendingSetValues.size === 0) return;
    this.setFlushScheduled = true;
    nextFrame(() => {
      this.setFlushScheduled = false;
      this.drain();
    });
  }

  drain() {
    if (this.setFlushInFlight || this.pendingSetValues.size === 0) return this.setDrainPromise;
    const batch = Array.from(this.pendingSetValues.entries());
    this.pendingSetValues.clear();
    this.setFlushInFlight = true;
    let chain = Promise.resolve();
    for (const [id, value] of batch) chain = chain.then(() => this.send("set", { id, value }).catch(swallow));
    this.setDrainPromise = chain.then(() => {
      this.setFlushInFlight = false;
      this.scheduleDrain();
    });
    return this.setDrainPromise;
  }

  begin() {
    this.gestureActive = true;
    this.send("begin").catch(swallow);
  }

  end() {
    this.gestureActive = false;
    const finish = async () => {
      while (this.setFlushInFlight || this.pendingSetValues.size > 0) {
        if (!this.setFlushInFlight) this.drain();
        await this.setDrainPromise;
      }
    };
    return finish().then(() => this.send("end")).catch(swallow);
  }

  change(id, value) {
    this.begin();
    this.set(id, value);
    return this.end();
  }

  preference(key, value) {
    this.controlState = undefined;
    this.ui[key] = value;
    this.refresh();
    const refits = key === "scale" || key === "history";
    if (refits) this.resize();
    this.positionDialogs();
    return this.send("ui", { [key]: value }).then(() => {
      if (refits) this.resize();
    }, swallow);
  }

  notify(text) {
    const toast = this.toast();
    toast.show(text, $("app"), this.scale, this.dialogOpen());
    clearTimeout(this.toastTimer);
    this.toastTimer = setTimeout(() => toast.hide(), toastMs);
  }

  toast() {
    if (!this.toastLayer) this.toastLayer = new Toast($("notification"));
    return this.toastLayer;
  }

  // ---- frame and dialogs ----

  resize() {
    const base = this.ui.history === false ? frameHeightWithoutHistory : frameHeight;
    const width = window.innerWidth;
    const height = window.innerHeight;
    const scale = Math.min(width / frameWidth, height / base);
    if (Number.isFinite(scale) && scale > 0) this.scale = scale;
    const app = $("app");
    app.style.transformOrigin = "0 0";
    app.style.transform = `scale(${this.scale})`;
    app.style.left = (width - frameWidth * this.scale) / 2 + "px";
    app.style.top = (height - base * this.scale) / 2 + "px";
    this.positionDialogs();
    this.toast().place(app, this.scale);
    for (const knob of this.knobs) knob.draw();
    if (this.visual) this.visual.draw();
  }

  dialogs() {
    return dialogIds.map($).filter(Boolean);
  }

  mountDialogLayer() {
    for (const dialog of this.dialogs()) document.body.append(dialog);
    this.toast().mount();
  }

  dialogOpen() {
    return this.dialogs().some((dialog) => dialog.open);
  }

  positionDialogs() {
    positionDialogLayer(this.dialogs(), this.scale);
  }

  open(id) {
    this.rangeMenu && this.rangeMenu.close(false);
    this.levelMenu && this.levelMenu.close(false);
    if (id === "help-dialog") renderManual($("manual-content"), this.ui.language, this.mode);
    this.hideTooltip();
    for (const dialog of this.dialogs()) if (dialog.open) dialog.close();
    this.end();
    const dialog = $(id);
    if (!dialog.open) dialog.showModal();
    this.positionDialogs();
    this.toast().raise(true);
  }

  // ---- controls ----

  layout() {
    for (const knob of this.knobs) knob.dispose();
    this.knobs = [];
    const controls = $("controls");
    const details = $("details");
    controls.textContent = "";
    details.textContent = "";
    const row = document.createElement("div");
    controls.append(row);
    const mode = this.mode;
    const column = (extraClass) => {
      const element = document.createElement("div");
      element.className = "control-column" + (extraClass ? " " + extraClass : "");
      row.append(element);
      return element;
    };
    const buttons = (parent, id, pairs) => {
      const group = document.createElement("div");
      group.className = "quick-values";
      for (const [value, text] of pairs) this.button(group, id, value, text);
      parent.append(group);
      return group;
    };
    const switchGroup = (label, id, pairs) => {
      const group = column("switch-group");
      const caption = document.createElement("span");
      caption.className = "switch-label";
      caption.textContent = label;
      group.append(caption);
      buttons(group, id, pairs).classList.add("switch");
      return group;
    };
    const t = (text) => this.t(text);
    let small = [];
    if (mode === 0) {
      row.className = "lev-layout";
      this.knob(column(), "vox_comp", "huge");
      const smooth = switchGroup(t("Smooth"), "vox_smooth", [[0, t("Off")], [1, t("On")]]);
      const note = document.createElement("p");
      note.id = "smooth-description";
      smooth.append(note);
      this.knob(column(), "vox_gain", "large", ["−36", "0"]);
      small = ["vox_gate", "vox_mix"];
    } else if (mode === 2) {
      row.className = "fet-layout";
      const pair = column("fet-pair");
      this.knob(pair, "fet_input", "large");
      const link = document.createElement("button");
      link.type = "button";
      link.id = "fet-link";
      link.dataset.tip = "tip:in_out_link";
      const linkText = document.createElement("span");
      linkText.textContent = "LINK";
      link.append(linkText);
      setIcon(link, "link");
      link.addEventListener("click", () => this.change("in_out_link", Number(this.values.in_out_link) > 0.5 ? 0 : 1));
      pair.append(link);
      this.knob(pair, "fet_output", "large");
      this.knob(column(), "fet_attack", "large", ["1", "7"]);
      this.knob(column(), "fet_release", "large", ["1", "7"]);
      small = ["headroom", "fet_sidechain_hp", "fet_ratio", "fet_mix", "fet_output_trim"];
    } else if (mode === 3) {
      row.className = "opto-layout";
      this.knob(column(), "opto_gain", "huge", ["0", "100"]);
      switchGroup("MODE", "opto_is_limit", [[0, t("Compress")], [1, t("Limit")]]);
      this.knob(column(), "opto_peak_reduction", "huge", ["0", "100"]);
      small = ["opto_sidechain_hp", "opto_stereo_link", "opto_mix", "opto_output_trim"];
    } else {
      row.className = "vca-layout";
      this.knob(column(), "vca_threshold", "large");
      const ratio = column();
      this.knob(ratio, "vca_ratio");
      buttons(ratio, "vca_ratio", [[2, "2"], [4, "4"], [10, "10"]]);
      const attack = column();
      this.knob(attack, "vca_attack");
      buttons(attack, "vca_attack", [[0.1, ".1"], [1, "1"], [10, "10"], [30, "30"]]);
      const release = column();
      this.knob(release, "vca_release");
      const group = document.createElement("div");
      group.className = "quick-values";
      const auto = document.createElement("button");
      auto.type = "button";
      auto.id = "vca-auto";
      auto.dataset.tip = "tip:vca_release";
      auto.textContent = "AUTO";
      auto.addEventListener("click", () => {
        const release = Number(this.values.vca_release);
        this.change("vca_release", release >= autoReleaseMs ? this.lastManualRelease : 2000);
      });
      group.append(auto);
      release.append(group);
      this.knob(column(), "vca_makeup", "large");
      small = ["vca_sidechain_hp", "vca_stereo_link", "vca_mix", "vca_output_trim"];
    }
    for (const id of small) this.knob(details, id, "small");
    this.translatePage();
  }

  knob(parent, id, size, ends) {
    const knob = new Knob(this, parent, id, size, ends);
    this.knobs.push(knob);
    return knob;
  }

  button(parent, id, value, text) {
    const button = document.createElement("button");
    button.type = "button";
    button.dataset.tip = "tip:" + id;
    button.dataset.setId = id;
    button.dataset.setValue = String(value);
    button.textContent = text;
    button.addEventListener("click", () => this.change(id, value));
    parent.append(button);
    return button;
  }

  updateControls() {
    for (const knob of this.knobs) knob.update();
    for (const button of document.querySelectorAll("#controls [data-set-id]")) {
      const value = Number(this.values[button.dataset.setId]);
      button.setAttribute("aria-pressed", String(Math.abs(value - Number(button.dataset.setValue)) < 0.005));
    }
    const release = Number(this.values.vca_release);
    const auto = $("vca-auto");
    if (auto) {
      auto.setAttribute("aria-pressed", String(release >= autoReleaseMs));
      if (release < autoReleaseMs) this.lastManualRelease = release;
    }
    const link = $("fet-link");
    if (link) link.setAttribute("aria-pressed", String(Number(this.values.in_out_link) > 0.5));
    const smooth = $("smooth-description");
    if (smooth) {
      const text = this.t(Number(this.values.vox_smooth) > 0.5 ? "12 ms · smoother gain transitions" : "Zero latency");
      if (smooth.textContent !== text) smooth.textContent = text;
    }
  }

  // ---- presets ----

  modeFactoryPresets() {
    return (this.presets || []).filter((p) => !p.user && p.mode === this.mode);
  }

  stepPreset(step) {
    const list = this.modeFactoryPresets();
    if (!list.length) return;
    const name = this.state ? this.state.preset : undefined;
    const position = list.findIndex((p) => p.name === name);
    const preset = list[(position + step + list.length) % list.length];
    this.send("loadPreset", { id: preset.id }).catch(swallow);
  }

  showPresets() {
    const list = $("preset-list");
    const filter = $("preset-search").value.toLowerCase();
    list.textContent = "";
    const matches = (this.presets || []).filter((p) => (p.mode === this.mode || p.mode < 0) &&
                                                       String(p.name).toLowerCase().includes(filter));
    const groups = [["Factory presets", matches.filter((p) => !p.user)], ["User presets", matches.filter((p) => p.user)]];
    for (const [title, presets] of groups) {
      if (!presets.length) continue;
      const heading = document.createElement("h3");
      heading.textContent = this.t(title);
      list.append(heading);
      for (const preset of presets) {
        const button = document.createElement("button");
        button.type = "button";
        button.className = "preset-item";
        button.dataset.presetId = preset.id;
        button.textContent = preset.name;
        button.addEventListener("click", () => {
          this.send("loadPreset", { id: preset.id }).then(() => $("presets-dialog").close(), swallow);
        });
        list.append(button);
      }
    }
    if (!matches.length) {
      const empty = document.createElement("p");
      empty.className = "preset-empty";
      empty.textContent = this.t("No matching presets");
      list.append(empty);
    }
  }

  // ---- tooltips ----

  hideTooltip() {
    clearTimeout(this.tipTimer);
    this.tipTarget = undefined;
    const tip = $("tooltip");
    if (tip) tip.hidden = true;
  }

  onTipMove(event) {
    const target = event.target && event.target.closest ? event.target.closest("[data-tip]") : null;
    if (!target || this.ui.tips === "off" || target === this.tipTarget) return;
    this.hideTooltip();
    this.tipTarget = target;
    this.tipTimer = setTimeout(() => this.showTooltip(target), tooltipDelayMs);
  }

  showTooltip(target) {
    if (!document.contains(target) || this.ui.tips === "off") return;
    const tip = $("tooltip");
    const host = target.closest("dialog") || $("app");
    if (tip.parentElement !== host) host.append(tip);
    tip.textContent = this.t(target.dataset.tip, this.tipLanguage());
    tip.hidden = false;
    const b = target.getBoundingClientRect();
    const a = host.getBoundingClientRect();
    const t = tip.getBoundingClientRect();
    const left = Math.max(a.left + 8, Math.min(a.right - t.width - 8, b.left));
    const below = b.bottom + 8 + t.height < Math.min(a.bottom, window.innerHeight);
    const top = below ? b.bottom + 8 : b.top - t.height - 8;
    const scale = host.id === "app" ? this.scale : dialogScale(host, this.scale);
    tip.style.left = (left - a.left) / scale + "px";
    tip.style.top = Math.max(4, (top - a.top) / scale) + "px";
  }

  // ---- listening ----

  // The page's own status while one of its listening commands runs, else the native one.
  listenStatus() {
    return this.listenRequest || (this.listen && this.listen.status) || "idle";
  }

  openListen() {
    const target = Number(this.listen && this.listen.target);
    $("listen-target").value = (Number.isFinite(target) && target !== 0 ? target : 4).toFixed(1);
    $("listen-error").textContent = "";
    this.open("listen-dialog");
    this.updateListen();
  }

  startListen(reuse) {
    const native = this.listen && this.listen.status;
    if (!this.native || this.listenRequest || captureRunning.has(native)) return;
    const text = $("listen-target").value.trim();
    const target = text === "" ? NaN : Number(text);
    if (!Number.isFinite(target) || target < minListenTarget || target > maxListenTarget) {
      $("listen-error").textContent = this.t("Target must be between 0.5 and 24 dB.");
      this.positionDialogs();
      return;
    }
    this.listenCommand("listenStart", { target, reuse }, "starting");
  }

  listenCommand(command, data, pageStatus) {
    if (this.listenRequest) return Promise.resolve();
    this.listenRequest = pageStatus;
    $("listen-error").textContent = "";
    this.updateListen();
    return this.send(command, data).then(swallow, (error) => {
      $("listen-error").textContent = error && error.message ? error.message : String(error);
    }).finally(() => {
      this.listenRequest = undefined;
      this.updateListen();
      this.positionDialogs();
    });
  }

  updateListen() {
    const listen = this.listen;
    if (!listen || typeof listen !== "object") return;
    const status = this.listenStatus();
    const busy = busyListenStatuses.has(status);
    const seconds = Number(listen.seconds) || 0;
    const applied = listen.applied === true;
    const ready = listen.ready === true;

    const button = $("listen");
    button.classList.toggle("active", busy || applied);
    const analyse = this.t("ANALYZE");
    let label = analyse + (applied ? " ✓" : "");
    if (status === "starting") label = this.t("Starting…");
    else if (status === "waiting") label = this.t("Waiting for input");
    else if (status === "capturing") label = Math.max(0, captureSeconds - seconds).toFixed(1) + " s";
    else if (status === "analysing") label = analyse + "…";
    const labelElement = button.querySelector(".listen-label");
    if (labelElement.textContent !== label) labelElement.textContent = label;

    $("listen-intro").textContent = this.t("Current compressor") + " · " + (modeNames[this.mode] || "VCA");
    $("listen-preview").hidden = this.native;

    const progress = $("listen-progress");
    progress.hidden = !busy;
    const bar = progress.querySelector("progress");
    if (status === "capturing") bar.value = Math.min(1, Math.max(0, Number(listen.progress) || 0));
    else if (status === "waiting") bar.value = 0;
    else bar.removeAttribute("value");
    let line = this.t("Measuring target compression…");
    if (status === "starting") line = this.t("Starting…");
    else if (status === "waiting") line = this.t("Play audio in your DAW. Capture begins when input arrives.");
    else if (status === "capturing")
      line = this.t("Capturing") + " · " + seconds.toFixed(1) + " / " + captureSeconds.toFixed(1) + " s";
    else if (status === "cancelling") line = this.t("Cancelling…");
    progress.querySelector(".listen-progress-text").textContent = line;

    const show = (id, visible, enabled = true) => {
      $(id).hidden = !visible;
      $(id).disabled = !enabled;
    };
    show("listen-start", !busy, this.native);
    show("listen-reuse", !busy, this.native && listen.hasCapture === true);
    show("listen-stop", status === "capturing", seconds >= 1);
    show("listen-cancel", busy, !this.listenRequest && status !== "cancelling");
    show("listen-apply", !busy && ready && !applied);
    show("listen-restore", !busy && listen.canRestore === true);
    $("listen-target").disabled = busy;

    const result = $("listen-result");
    result.hidden = !resultStatuses.has(status);
    const lines = [];
    if (ready) {
      const number = (v) => (Number(v) || 0).toFixed(1);
      lines.push(this.t(applied ? "Applied" : "Ready to apply") + " · " + (modeNames[listen.mode] || "") + " · GR " +
                 number(listen.gr) + " dB · Δ " + number(listen.level) + " dB");
      if (!applied) lines.push(this.t("Parameters changed during measurement; your settings were preserved."));
    } else if (this.ui.language === "zh") {
      lines.push(...(typeof listen.message === "string" ? listen.message.split("\n") : []));
    } else {
      lines.push(this.t("Try another passage"));
    }
    const shown = [...result.children].map((child) => child.textContent);
    if (JSON.stringify(shown) !== JSON.stringify(lines)) {
      result.replaceChildren(...lines.map((text) => {
        const element = document.createElement("div");
        element.textContent = text;
        return element;
      }));
    }

    // The dialog's size may have changed.
    const key = JSON.stringify([status, this.ui.language, ready, listen.canRestore, this.native]);
    if (key !== this.listenTextKey) {
      this.listenTextKey = key;
      this.positionDialogs();
    }
  }

  wireListen() {
    $("listen").addEventListener("click", () => this.openListen());
    $("listen-start").addEventListener("click", () => this.startListen(false));
    $("listen-reuse").addEventListener("click", () => this.startListen(true));
    $("listen-target").addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      event.preventDefault();
      event.stopPropagation();
      this.startListen(false);
    });
    $("listen-stop").addEventListener("click", () => this.listenCommand("listenStop", {}, "analysing"));
    $("listen-cancel").addEventListener("click", () => this.listenCommand("listenCancel", {}, "cancelling"));
    $("listen-apply").addEventListener("click", () => this.listenCommand("listenApply", {}, "applying"));
    $("listen-restore").addEventListener("click", () => this.listenCommand("listenRestore", {}, "restoring"));
  }

  // ---- start-up ----

  async init() {
    this.mountDialogLayer();
    for (const element of document.querySelectorAll("[data-icon]")) setIcon(element, element.dataset.icon);
    if (!this.native) await installPreview(this);
    this.visual = new Visualizer(this);
    this.rangeMenu = new RangeMenu(this, "grRange", "gr-range", (v) => "GR " + v + " dB");
    this.levelMenu = new RangeMenu(this, "levelRange", "level-range", (v) => "IN/OUT ×" + 60 / v);
    await this.send("initialize");
    this.ready = true;
    document.documentElement.classList.remove("native-loading");
    window.addEventListener("resize", () => this.resize());
    this.resize();
    this.wire();
    window.addEventListener("blur", () => {
      this.hideTooltip();
      for (const knob of this.knobs) knob.cancelGesture();
      this.end();
    });
    window.addEventListener("pagehide", () => this.end());
    onNativeFrame((packet) => {
      if (!packet || typeof packet !== "object") return;
      if (packet.meter) this.visual.feed(packet.meter);
      if (this.pending === 0) this.sync(packet);
    });
  }

  wire() {
    for (const radio of document.querySelectorAll('input[name="mode"]'))
      radio.addEventListener("change", () => this.change("mode", Number(radio.value)));
    for (const radio of document.querySelectorAll('input[name="ab"]'))
      radio.addEventListener("change", () => this.send("ab", { slot: radio.value }).catch(swallow));
    $("copy-ab").addEventListener("click", () => this.send("copyAB").catch(swallow));
    $("undo").addEventListener("click", () => this.send("undo").catch(swallow));
    $("redo").addEventListener("click", () => this.send("redo").catch(swallow));
    $("bypass").addEventListener("click", () =>
      this.change("global_bypass", Number(this.values.global_bypass) > 0.5 ? 0 : 1));
    $("visual-toggle").addEventListener("click", () => this.preference("history", this.ui.history === false));
    document.addEventListener("keydown", (event) => this.onShortcut(event));

    this.wireSettings();
    this.wirePresets();
    this.wireHistory();
    this.wireListen();

    for (const dialog of this.dialogs()) {
      dialog.addEventListener("click", (event) => {
        if (event.target !== dialog) return;
        const box = dialog.getBoundingClientRect();
        const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top &&
                       event.clientY <= box.bottom;
        if (!inside) dialog.close();
      });
      dialog.addEventListener("close", () => {
        this.hideTooltip();
        this.toast().raise(this.dialogOpen());
      });
      for (const close of dialog.querySelectorAll(".dialog-close")) close.addEventListener("click", () => dialog.close());
    }

    document.addEventListener("pointermove", (event) => this.onTipMove(event));
    document.addEventListener("pointerout", (event) => {
      if (this.tipTarget && !(event.relatedTarget && this.tipTarget.contains(event.relatedTarget)) &&
          this.tipTarget.contains(event.target))
        this.hideTooltip();
    });
    document.addEventListener("pointerdown", () => this.hideTooltip(), true);
  }

  onShortcut(event) {
    if (!(event.metaKey || event.ctrlKey) || event.altKey) return;
    if (this.dialogOpen()) return;
    const tag = event.target && event.target.tagName;
    if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT") return;
    const key = event.key.toLowerCase();
    if (key === "z") {
      event.preventDefault();
      this.send(event.shiftKey ? "redo" : "undo").catch(swallow);
    } else if (event.key === "y" && !event.shiftKey) {
      event.preventDefault();
      this.send("redo").catch(swallow);
    }
  }

  wireSettings() {
    $("settings").addEventListener("click", () => this.open("settings-dialog"));
    for (const name of ["theme", "language", "tips", "scale"])
      for (const radio of document.querySelectorAll(`#settings-dialog input[name="${name}"]`))
        radio.addEventListener("change", () => {
          if (!radio.checked) return;
          this.hideTooltip();
          this.preference(name, name === "scale" ? Number(radio.value) : radio.value);
          if (name === "language") {
            this.layout();
            this.refresh();
          }
        });
    $("reset-window").addEventListener("click", () => this.preference("scale", 1));
    $("history-enabled").addEventListener("change", () => this.preference("history", $("history-enabled").checked));
    $("help").addEventListener("click", () => this.open("help-dialog"));
    $("about").addEventListener("click", () => this.open("about-dialog"));
    for (const back of document.querySelectorAll(".back-to-settings"))
      back.addEventListener("click", () => this.open("settings-dialog"));
  }

  wirePresets() {
    $("preset-open").addEventListener("click", () => {
      this.showPresets();
      $("preset-search").placeholder = this.t("Search presets");
      this.open("presets-dialog");
    });
    $("preset-search").addEventListener("input", () => this.showPresets());
    $("preset-prev").addEventListener("click", () => this.stepPreset(-1));
    $("preset-next").addEventListener("click", () => this.stepPreset(1));
    $("preset-save").addEventListener("click", () => {
      const name = $("save-name");
      name.value = this.state && typeof this.state.preset === "string" ? this.state.preset : "";
      $("save-error").textContent = "";
      this.open("save-dialog");
      name.select();
    });
    $("save-form").addEventListener("submit", (event) => {
      event.preventDefault();
      this.send("savePreset", { name: $("save-name").value }).then(() => $("save-dialog").close(), (error) => {
        $("save-error").textContent = error && error.message ? error.message : String(error);
        this.positionDialogs();
      });
    });
  }

  wireHistory() {
    for (const box of document.querySelectorAll(".plot-tools input[type=checkbox]"))
      box.addEventListener("change", () => {
        const layers = { input: true, output: true, gr: true, ...(this.ui.layers || {}) };
        layers[box.value] = box.checked;
        this.preference("layers", layers);
      });
    // The span is the page's own setting: the native side keeps no copy.
    document.querySelector(".history-duration").addEventListener("click", () => {
      this.ui.historySpan = nextSpan(Number(this.ui.historySpan));
      this.refresh();
    });
    $("pause").addEventListener("click", () => {
      this.visual.pause();
      this.refresh();
    });
    $("clear-peaks").addEventListener("click", () => this.visual.clear());
  }
}

function dialogScale(dialog, fallback) {
  const s = Number(dialog.dataset.scale);
  return s > 0 ? s : fallback;
}

// Places every open dialog for the frame's scale: the settings at the top
// right, the others centred.
export function positionDialogLayer(dialogs, scale) {
  const s = Number.isFinite(scale) && scale > 0 ? scale : 1;
  for (const dialog of dialogs) {
    if (!dialog.open) continue;
    const style = dialog.style;
    style.position = "fixed";
    style.transformOrigin = "0 0";
    style.transform = `scale(${s})`;
    style.margin = "0";
    style.right = "auto";
    style.bottom = "auto";
    style.maxHeight = Math.max(64, window.innerHeight / s - 24) + "px";
    style.maxWidth = Math.max(64, window.innerWidth / s - 32) + "px";
    dialog.dataset.scale = String(s);
    const w = dialog.offsetWidth * s;
    const h = dialog.offsetHeight * s;
    if (dialog.id === "settings-dialog") {
      style.left = Math.max(8, window.innerWidth - w - 16 * s) + "px";
      style.top = Math.max(8, 12 * s) + "px";
    } else {
      style.left = Math.max(8, (window.innerWidth - w) / 2) + "px";
      style.top = Math.max(8, (window.innerHeight - h) / 2) + "px";
    }
  }
}
