// One dial bound to one parameter: drawn on a canvas, moved by pointer,
// wheel and keys, and edited as text.
import { normal, denormal, decimals, dialName, dialUnit, fetRatioNames, isReversed, shownNumber, parseEntry,
         scaleEnds, sameValue, neighbour } from "./values.js";
import { readColour } from "./colours.js";

const fullTurnPx = 240;
const fineTurnPx = 1200;

export class Knob {
  constructor(app, parent, id, size, ends) {
    this.app = app;
    this.id = id;
    this.d = app.schema[id] || { min: 0, max: 1, step: 0, skew: 1, initial: 0 };
    this.reverse = isReversed(id);
    this.pointer = undefined;
    this.y = 0;
    this.drag = 0;
    this.editing = false;
    this.renderKey = undefined;
    this.build(parent, size, ends || scaleEnds(id));
  }

  build(parent, size, ends) {
    const container = document.createElement("div");
    container.className = "knob" + (size ? " " + size : "");
    container.dataset.parameter = this.id;
    container.dataset.tip = "tip:" + this.id;

    const label = document.createElement("label");
    label.className = "knob-label";
    label.htmlFor = "edit-" + this.id;

    const dial = document.createElement("div");
    dial.className = "dial";
    dial.id = "knob-" + this.id;
    dial.setAttribute("role", "slider");
    dial.tabIndex = 0;
    const canvas = document.createElement("canvas");
    dial.append(canvas);

    const endRow = document.createElement("div");
    endRow.className = "scale-ends";
    for (const text of ends) {
      const span = document.createElement("span");
      span.textContent = text;
      endRow.append(span);
    }

    const readout = document.createElement("div");
    readout.className = "knob-readout";
    const input = document.createElement("input");
    input.id = "edit-" + this.id;
    input.type = "text";
    input.inputMode = "decimal";
    input.autocomplete = "off";
    input.spellcheck = false;
    const unit = document.createElement("span");
    unit.className = "knob-unit";
    readout.append(input, unit);

    container.append(label, dial, endRow, readout);
    parent.append(container);
    Object.assign(this, { container, label, dial, canvas, input, unit, readout });

    dial.addEventListener("dblclick", (event) => {
      event.preventDefault();
      this.reset();
    });
    dial.addEventListener("pointerdown", (event) => this.onPointerDown(event));
    dial.addEventListener("pointermove", (event) => this.onPointerMove(event));
    for (const type of ["pointerup", "pointercancel", "lostpointercapture"])
      dial.addEventListener(type, (event) => this.onPointerEnd(event));
    dial.addEventListener("wheel", (event) => this.onWheel(event), { passive: false });
    dial.addEventListener("keydown", (event) => this.onKey(event));
    input.addEventListener("focus", () => this.startEditing());
    input.addEventListener("blur", () => {
      this.editing = false;
      this.container.classList.remove("invalid");
      this.update();
    });
    input.addEventListener("change", () => this.commit());
    input.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        event.preventDefault();
        this.commit();
      } else if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        this.editing = false;
        this.container.classList.remove("invalid");
        input.blur();
      }
    });

    this.observer = new ResizeObserver(() => this.draw());
    this.observer.observe(dial);
  }

  value() {
    const v = Number(this.app.values[this.id]);
    return Number.isFinite(v) ? v : this.d.initial;
  }

  position() {
    const n = normal(this.d, this.value());
    return this.reverse ? 1 - n : n;
  }

  valueAt(position) {
    return denormal(this.d, this.reverse ? 1 - position : position);
  }

  // One undoable step that moves the dial to a position.
  stepTo(position) {
    this.app.begin();
    this.app.set(this.id, this.valueAt(Math.min(1, Math.max(0, position))));
    this.app.end();
  }

  // One wheel notch or arrow key: a position step; where that is finer than
  // the range's grid (the low end of a skewed range, a coarse grid) it would
  // snap back onto the value it started from, so it takes the next grid value
  // in its direction instead.
  stepBy(delta) {
    const from = this.value();
    const position = Math.min(1, Math.max(0, this.position() + delta));
    let to = this.valueAt(position);
    if (sameValue(this.d, to, from)) to = neighbour(this.d, from, Math.sign(delta) * (this.reverse ? -1 : 1));
    this.app.begin();
    this.app.set(this.id, to);
    this.app.end();
  }

  reset() {
    this.app.begin();
    this.app.set(this.id, this.d.initial);
    this.app.end();
  }

  stepSize(fine) {
    if (Array.isArray(this.d.choices)) return 1 / (this.d.max - this.d.min);
    return fine ? 0.002 : 0.01;
  }

  onPointerDown(event) {
    if (event.button !== 0) return;
    if (event.altKey || event.metaKey || event.ctrlKey) {
      event.preventDefault();
      this.reset();
      return;
    }
    event.preventDefault();
    this.dial.focus();
    this.app.begin();
    this.pointer = event.pointerId;
    this.y = event.clientY;
    this.drag = this.position();
    try {
      this.dial.setPointerCapture(event.pointerId);
    } catch {}
    this.dial.classList.add("dragging");
  }

  onPointerMove(event) {
    if (this.pointer === undefined || event.pointerId !== this.pointer) return;
    const k = event.shiftKey ? fineTurnPx : fullTurnPx;
    const delta = (this.y - event.clientY) / (k * (this.app.scale || 1));
    this.y = event.clientY;
    this.drag = Math.min(1, Math.max(0, this.drag + delta));
    this.app.set(this.id, this.valueAt(this.drag));
  }

  onPointerEnd(event) {
    if (this.pointer === undefined || event.pointerId !== this.pointer) return;
    this.pointer = undefined;
    this.dial.classList.remove("dragging");
    this.app.end();
  }

  onWheel(event) {
    event.preventDefault();
    const delta = event.deltaY || event.deltaX;
    if (!delta) return;
    this.stepBy(-Math.sign(delta) * this.stepSize(event.shiftKey));
  }

  onKey(event) {
    const step = this.stepSize(event.shiftKey);
    let position;
    switch (event.key) {
      case "Enter":
        event.preventDefault();
        this.input.focus();
        this.input.select();
        return;
      case "ArrowUp":
      case "ArrowRight":
        event.preventDefault();
        this.stepBy(step);
        return;
      case "ArrowDown":
      case "ArrowLeft":
        event.preventDefault();
        this.stepBy(-step);
        return;
      case "Home":
        position = 0;
        break;
      case "End":
        position = 1;
        break;
      default:
        return;
    }
    event.preventDefault();
    this.stepTo(position);
  }

  startEditing() {
    this.editing = true;
    this.container.classList.remove("invalid");
    // The readout key must record the editing state, or the update at blur
    // would find it unchanged and leave the typed text in the field.
    this.update();
    this.input.value = this.id === "fet_ratio" ? this.ratioName() : shownNumber(this.id, this.value()).toFixed(decimals(this.d));
    this.input.select();
  }

  commit() {
    if (!this.editing) return;
    const value = parseEntry(this.id, this.input.value);
    if (!Number.isFinite(value) || value < this.d.min || value > this.d.max) {
      this.container.classList.add("invalid");
      this.app.notify(this.app.t("Enter a value within the parameter range."));
      return;
    }
    this.editing = false;
    this.app.begin();
    this.app.set(this.id, denormal(this.d, normal(this.d, value)));
    this.app.end();
    this.input.blur();
    this.update();
  }

  ratioName() {
    const index = Math.min(4, Math.max(0, Math.round(this.value())));
    return fetRatioNames[index] || "4:1";
  }

  readoutText() {
    const v = this.value();
    if (this.id === "fet_ratio") return this.ratioName();
    if ((this.id.endsWith("sidechain_hp") && v === 0) || (this.id === "vox_gate" && v === -80)) return "OFF";
    if (this.id === "vca_release" && v >= 1200) return "AUTO";
    return shownNumber(this.id, v).toFixed(decimals(this.d));
  }

  update() {
    const language = this.app.ui.language;
    const key = JSON.stringify([this.value(), language, this.app.ui.theme, this.editing]);
    if (key === this.renderKey) return;
    this.renderKey = key;

    const name = dialName(this.id, language);
    this.label.textContent = name;
    this.dial.setAttribute("aria-label", name);
    this.input.setAttribute("aria-label", name);

    const text = this.readoutText();
    const special = text === "AUTO" || text === "OFF";
    const unit = special ? "" : dialUnit(this.id);
    this.unit.textContent = unit;
    this.readout.classList.toggle("unitless", special || !dialUnit(this.id));
    if (!this.editing) this.input.value = text;

    const lo = this.reverse ? -this.d.max : this.d.min;
    const hi = this.reverse ? -this.d.min : this.d.max;
    this.dial.setAttribute("aria-valuenow", String(shownNumber(this.id, this.value())));
    this.dial.setAttribute("aria-valuetext", unit ? text + " " + unit : text);
    this.dial.setAttribute("aria-valuemin", String(lo));
    this.dial.setAttribute("aria-valuemax", String(hi));
    this.draw();
  }

  draw() {
    drawKnob(this.canvas, this.dial, this.container, this.position(), this.app.scale || 1);
  }

  cancelGesture() {
    if (this.pointer === undefined) return;
    const pointer = this.pointer;
    this.pointer = undefined;
    this.dial.classList.remove("dragging");
    try {
      if (this.dial.hasPointerCapture(pointer)) this.dial.releasePointerCapture(pointer);
    } catch {}
    this.app.end();
  }

  dispose() {
    this.cancelGesture();
    this.observer.disconnect();
  }
}

function colourOf(style, names) {
  for (const name of names) {
    const colour = readColour(style, name);
    if (colour) return colour;
  }
  return "transparent";
}

export function drawKnob(canvas, dial, container, position, scale) {
  const size = dial.clientWidth;
  if (!size) return;
  const ratio = Math.min(3, (window.devicePixelRatio || 1) * scale);
  const pixels = Math.round(size * ratio);
  if (canvas.width !== pixels || canvas.height !== pixels) {
    canvas.width = pixels;
    canvas.height = pixels;
  }
  canvas.style.width = size + "px";
  canvas.style.height = size + "px";
  const g = canvas.getContext("2d");
  if (!g) return;
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, size, size);

  const style = getComputedStyle(container);
  const track = colourOf(style, ["--knob-track", "--track"]);
  const accent = colourOf(style, ["--knob-accent", "--accent"]);
  const tick = colourOf(style, ["--knob-tick", "--tick"]);
  const pointer = colourOf(style, ["--knob-pointer", "--pointer"]);
  const shadow = colourOf(style, ["--knob-shadow"]);
  const top = colourOf(style, ["--knob-top"]);
  const bottom = colourOf(style, ["--knob-bottom"]);
  const edge = colourOf(style, ["--knob-edge"]);
  const shine = colourOf(style, ["--knob-shine"]);

  const c = size / 2;
  const body = 0.335 * size;
  const ring = 0.43 * size;
  const start = 0.75 * Math.PI;
  const sweep = 1.5 * Math.PI;
  const angle = start + Math.min(1, Math.max(0, position)) * sweep;

  g.lineCap = "round";
  g.strokeStyle = track;
  g.lineWidth = 1.5;
  g.beginPath();
  g.arc(c, c, ring, start, start + sweep);
  g.stroke();
  if (angle - start > 0.001) {
    g.strokeStyle = accent;
    g.lineWidth = 1.6;
    g.beginPath();
    g.arc(c, c, ring, start, angle);
    g.stroke();
  }

  g.strokeStyle = tick;
  g.lineWidth = 1;
  for (let i = 0; i <= 8; i++) {
    const a = start + (sweep * i) / 8;
    const outer = ring + (i % 4 === 0 ? 7 : 5.5);
    g.beginPath();
    g.moveTo(c + Math.cos(a) * (ring + 4), c + Math.sin(a) * (ring + 4));
    g.lineTo(c + Math.cos(a) * outer, c + Math.sin(a) * outer);
    g.stroke();
  }

  g.save();
  const fill = g.createLinearGradient(0, c - body, size, c + body);
  fill.addColorStop(0, top);
  fill.addColorStop(1, bottom);
  g.shadowColor = shadow;
  g.shadowBlur = 5;
  g.shadowOffsetY = 2;
  g.fillStyle = fill;
  g.beginPath();
  g.arc(c, c, body, 0, 2 * Math.PI);
  g.fill();
  g.restore();
  g.strokeStyle = edge;
  g.lineWidth = 0.8;
  g.beginPath();
  g.arc(c, c, body, 0, 2 * Math.PI);
  g.stroke();

  g.strokeStyle = shine;
  g.lineWidth = 0.7;
  g.beginPath();
  g.arc(c, c, body - 2.5, 1.1 * Math.PI, 1.8 * Math.PI);
  g.stroke();

  g.strokeStyle = pointer;
  g.lineWidth = size > 90 ? 2.5 : 2;
  g.beginPath();
  g.moveTo(c + Math.cos(angle) * body * 0.52, c + Math.sin(angle) * body * 0.52);
  g.lineTo(c + Math.cos(angle) * body * 0.86, c + Math.sin(angle) * body * 0.86);
  g.stroke();
}
