// The level history (input, output, gain reduction) and the three meters.
import { readColour, withOpacity } from "./colours.js";

const gapMs = 1500;
const smoothingMs = 45;
const spans = [6000, 10000, 2000];

export const nextSpan = (span) => {
  const index = spans.indexOf(span);
  return index < 0 ? 6000 : spans[(index + 1) % spans.length];
};
export const spanLabel = (span) => ({ 2000: "Last 2 s", 10000: "Last 10 s" })[span] || "Last 6 s";

const isFiniteNumber = (v) => typeof v === "number" && Number.isFinite(v);
const minus = "−";

function formatSeconds(seconds) {
  return Number.isInteger(seconds) ? String(seconds) : seconds.toFixed(1);
}

// The GR readout: the reduction negated, one decimal; a release that has not
// quite reached 0 would otherwise read "-0.0".
function grText(gr) {
  const text = (-gr).toFixed(1);
  return Number(text) === 0 ? "0.0" : text;
}

export class Visualizer {
  constructor(app) {
    this.app = app;
    this.latest = { time: 0, input: -100, output: -100, gr: 0 };
    this.frames = [];
    this.paused = false;
    this.holds = { input: -100, output: -100, gr: 0 };
    this.clips = { input: false, output: false };
    this.enabled = undefined;
    this.hover = undefined;
    this.scheduled = undefined;
    this.canvas = document.getElementById("history");
    this.point = document.getElementById("history-point");
    this.meters = {};
    for (const key of ["input", "gr", "output"]) {
      const bar = document.querySelector(`[data-meter="${key}"]`);
      this.meters[key] = { bar, fill: bar && bar.querySelector(".meter-fill"),
                           peak: bar && bar.querySelector(".peak-line"),
                           readout: document.getElementById("meter-" + key) };
    }
    if (this.canvas) {
      this.canvas.addEventListener("pointermove", (event) => {
        const box = this.canvas.getBoundingClientRect();
        this.hover = box.width > 0 ? (event.clientX - box.left) / box.width : undefined;
        this.draw();
      });
      this.canvas.addEventListener("pointerleave", () => {
        this.hover = undefined;
        if (this.point) this.point.hidden = true;
        this.draw();
      });
      new ResizeObserver(() => this.draw()).observe(this.canvas);
    }
  }

  span() {
    const span = Number(this.app.ui.historySpan);
    return span > 0 ? span : 6000;
  }
  levelRange() {
    return Number(this.app.ui.levelRange) === 30 ? 30 : 60;
  }
  grRange() {
    const range = Number(this.app.ui.grRange);
    return range > 0 ? range : 12;
  }
  layerOn(key) {
    const layers = this.app.ui.layers;
    return !(layers && layers[key] === false);
  }

  feed(meter) {
    if (!meter || !["time", "input", "output", "gr"].every((k) => isFiniteNumber(meter[k]))) return;
    const m = { time: meter.time, input: meter.input, output: meter.output, gr: meter.gr };
    if (!this.paused && (m.time - this.latest.time > gapMs || m.time < this.latest.time)) this.frames = [];
    this.latest = m;
    if (this.enabled && !this.paused) {
      const last = this.frames[this.frames.length - 1];
      if (last && last.time === m.time) this.frames.pop();
      const previous = this.frames[this.frames.length - 1];
      const alpha = previous ? 1 - Math.exp(-(m.time - previous.time) / smoothingMs) : 1;
      const display = {};
      for (const key of ["input", "output", "gr"]) {
        const target = key === "gr" ? Math.max(0, m[key]) : Math.min(0, Math.max(-60, m[key]));
        const old = previous ? previous.display[key] : target;
        display[key] = Math.abs(target - old) < 0.015 ? target : old + (target - old) * alpha;
      }
      this.frames.push({ ...m, display });
      const start = m.time - this.span();
      while (this.frames.length > 2 && this.frames[1].time <= start) this.frames.shift();
    }
    for (const key of ["input", "output", "gr"]) this.holds[key] = Math.max(this.holds[key], m[key]);
    if (m.input >= 0) this.clips.input = true;
    if (m.output >= 0) this.clips.output = true;
    this.updateMeters();
    if (!this.paused) this.draw();
  }

  history(enabled) {
    const changed = enabled !== this.enabled;
    if (changed) {
      this.frames = [];
      this.enabled = enabled;
      this.paused = false;
    }
    const app = document.getElementById("app");
    const instrument = document.querySelector(".instrument");
    const section = document.querySelector(".sound-section");
    const meters = document.querySelector(".comp-meters");
    const workspace = document.querySelector(".comp-workspace");
    if (this.canvas) this.canvas.hidden = !enabled;
    if (section) section.hidden = !enabled;
    app && app.classList.toggle("history-hidden", !enabled);
    instrument && instrument.classList.toggle("history-hidden", !enabled);
    if (meters) {
      const home = enabled ? section : workspace;
      if (home && meters.parentElement !== home) home.append(meters);
    }
    const toggle = document.getElementById("visual-toggle");
    if (toggle) toggle.setAttribute("aria-pressed", String(Boolean(enabled)));
    const pause = document.getElementById("pause");
    if (pause) pause.disabled = !enabled;
    if (changed) this.draw();
  }

  pause() {
    this.paused = !this.paused;
    if (!this.paused) this.frames = [];
    this.draw();
  }

  clear() {
    this.holds = { input: -100, output: -100, gr: 0 };
    this.clips = { input: false, output: false };
    this.updateMeters();
  }

  updateMeters() {
    for (const key of ["input", "gr", "output"]) {
      const meter = this.meters[key];
      if (!meter.bar) continue;
      const value = this.latest[key];
      const isGr = key === "gr";
      const fraction = Math.min(1, Math.max(0, isGr ? value / 24 : (value + 60) / 60));
      const hidden = ((1 - fraction) * 100).toFixed(2) + "%";
      if (meter.fill) meter.fill.style.clipPath = isGr ? `inset(0 0 ${hidden} 0)` : `inset(${hidden} 0 0 0)`;
      meter.bar.setAttribute("role", "meter");
      meter.bar.setAttribute("aria-label", key);
      meter.bar.setAttribute("aria-valuemin", isGr ? "0" : "-60");
      meter.bar.setAttribute("aria-valuemax", isGr ? "24" : "0");
      meter.bar.setAttribute("aria-valuenow", String(value));
      const hold = this.holds[key];
      const peak = Math.min(100, Math.max(0, isGr ? (hold / 24) * 100 : (-hold / 60) * 100));
      if (meter.peak) meter.peak.style.top = peak.toFixed(2) + "%";
      if (meter.readout) {
        const text = isGr ? grText(value) : value <= -90 ? minus + "∞" : value.toFixed(1);
        if (meter.readout.textContent !== text) meter.readout.textContent = text;
        const clipped = !isGr && this.clips[key];
        meter.readout.classList.toggle("clipped", clipped);
        meter.readout.title = clipped ? "CLIP" : hold.toFixed(1) + " dB";
      }
    }
  }

  draw() {
    if (this.scheduled !== undefined) return;
    const frame = window.requestAnimationFrame || ((fn) => setTimeout(fn, 16));
    this.scheduled = frame(() => {
      this.scheduled = undefined;
      this.paint();
    });
  }

  visibleFrames() {
    const frames = this.frames.slice();
    if (frames.length >= 2) {
      const start = frames[frames.length - 1].time - this.span();
      const [a, b] = frames;
      if (a.time < start && b.time > start) {
        const t = (start - a.time) / (b.time - a.time);
        const mix = (x, y) => x + (y - x) * t;
        frames[0] = { time: start, input: mix(a.input, b.input), output: mix(a.output, b.output), gr: mix(a.gr, b.gr),
                      display: { input: mix(a.display.input, b.display.input),
                                 output: mix(a.display.output, b.display.output),
                                 gr: mix(a.display.gr, b.display.gr) } };
      }
    }
    return frames;
  }

  paint() {
    const canvas = this.canvas;
    if (!canvas || !this.enabled) return;
    const w = canvas.clientWidth;
    const h = canvas.clientHeight;
    if (!w || !h) return;
    const box = canvas.getBoundingClientRect();
    const ratio = Math.min(3, (window.devicePixelRatio || 1) * (box.width / w));
    const pw = Math.round(w * ratio);
    const ph = Math.round(h * ratio);
    if (canvas.width !== pw || canvas.height !== ph) {
      canvas.width = pw;
      canvas.height = ph;
    }
    const g = canvas.getContext("2d");
    if (!g) return;
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, w, h);

    const style = getComputedStyle(document.querySelector(".instrument") || document.documentElement);
    const t = (text) => this.app.t(text);
    const zh = this.app.ui.language === "zh";
    const muted = readColour(style, "--muted");
    const line = readColour(style, "--line");
    const x0 = 40;
    const x1 = w - 16;
    const gr = { top: 16, height: 82, max: this.grRange() };
    const level = { top: 122, height: 126, max: this.levelRange() };
    const span = this.span();
    const font = (px) => `${px}px -apple-system, BlinkMacSystemFont, "PingFang SC", sans-serif`;

    g.lineWidth = 0.6;
    g.font = font(9);
    for (const [strip, caption] of [[gr, "GR dB"], [level, "dBFS"]]) {
      g.fillStyle = muted;
      g.textAlign = "right";
      g.fillText(caption, x0 - 8, strip.top - 7);
      for (const v of [0, strip.max / 3, (2 * strip.max) / 3, strip.max]) {
        const y = strip.top + (v / strip.max) * strip.height;
        g.strokeStyle = line;
        g.beginPath();
        g.moveTo(x0, y);
        g.lineTo(x1, y);
        g.stroke();
        g.fillStyle = muted;
        g.fillText(v === 0 ? "0" : minus + Math.round(v * 10) / 10, x0 - 8, y + 3);
      }
    }
    g.font = font(8);
    g.textAlign = "left";
    g.globalAlpha = 0.85;
    g.fillStyle = readColour(style, "--trace-gr");
    g.fillText(zh ? "GR · 压缩衰减幅度" : "GR · ATTENUATION", x0 + 3, gr.top - 7);
    g.globalAlpha = 1;
    g.fillStyle = muted;
    g.fillText(zh ? "OUT 输出包络  ·  IN 原始电平参照" : "OUT ENVELOPE  ·  IN REFERENCE", x0 + 3, level.top - 7);

    const frames = this.visibleFrames();
    const now = frames.length ? frames[frames.length - 1].time : this.latest.time;
    const xOf = (f) => x1 - ((now - f.time) / span) * (x1 - x0);
    const grY = (v) => gr.top + (Math.min(gr.max, Math.max(0, v)) / gr.max) * gr.height;
    const levelY = (v) => level.top + (Math.min(level.max, Math.max(0, -v)) / level.max) * level.height;
    const show = { input: this.layerOn("input"), output: this.layerOn("output"), gr: this.layerOn("gr") };
    const yOf = { input: (f) => levelY(f.display.input), output: (f) => levelY(f.display.output),
                  gr: (f) => grY(f.display.gr) };

    const tracePath = (key) => {
      frames.forEach((f, i) => (i ? g.lineTo(xOf(f), yOf[key](f)) : g.moveTo(xOf(f), yOf[key](f))));
    };
    if (frames.length) {
      const bottom = level.top + level.height;
      const area = (key, colour, opacity, close) => {
        g.fillStyle = withOpacity(style, colour, opacity);
        g.beginPath();
        tracePath(key);
        close();
        g.closePath();
        g.fill();
      };
      const down = (y) => () => {
        g.lineTo(xOf(frames[frames.length - 1]), y);
        g.lineTo(xOf(frames[0]), y);
      };
      if (show.input) area("input", "--trace-in", 0.038, down(bottom));
      if (show.input && show.output) {
        g.fillStyle = withOpacity(style, "--trace-out", 0.1);
        g.beginPath();
        tracePath("input");
        for (let i = frames.length - 1; i >= 0; i--) g.lineTo(xOf(frames[i]), yOf.output(frames[i]));
        g.closePath();
        g.fill();
      }
      if (show.output) area("output", "--trace-out", 0.12, down(bottom));
      if (show.gr) area("gr", "--trace-gr", 0.18, down(gr.top));

      const curves = [["input", "--trace-in", 1.1, 0.42], ["output", "--trace-out", 2.2, 0.98],
                      ["gr", "--trace-gr", 1.85, 0.96]];
      g.lineJoin = "round";
      g.lineCap = "butt";
      for (const [key, colour, width, opacity] of curves) {
        if (!show[key]) continue;
        g.strokeStyle = withOpacity(style, colour, opacity);
        g.lineWidth = width;
        g.setLineDash(key === "input" ? [3, 3] : []);
        g.beginPath();
        tracePath(key);
        g.stroke();
      }
      g.setLineDash([]);
      const newest = frames[frames.length - 1];
      const dot = (x, y, r, colour) => {
        g.fillStyle = colour;
        g.beginPath();
        g.arc(x, y, r, 0, 2 * Math.PI);
        g.fill();
      };
      if (show.output && newest.display.output > -59.5)
        dot(xOf(newest), yOf.output(newest), 2.6, readColour(style, "--trace-out"));
      if (show.gr && newest.display.gr > 0.05) dot(xOf(newest), yOf.gr(newest), 2.6, readColour(style, "--trace-gr"));
    }

    g.font = font(9);
    g.fillStyle = muted;
    for (let i = 0; i <= 4; i++) {
      const x = x0 + ((x1 - x0) * i) / 4;
      g.textAlign = i === 0 ? "left" : i === 4 ? "right" : "center";
      const text = i === 4 ? t("Now") : minus + formatSeconds((span * (1 - i / 4)) / 1000) + " s";
      g.fillText(text, x, h - 6);
    }

    if (!this.frames.length) {
      g.textAlign = "center";
      g.font = font(11);
      g.fillText(t(this.app.native ? "Waiting for curve data" : "Enable the curve demo above to preview GR zoom."),
                 (x0 + x1) / 2, level.top + level.height / 2);
    }
    g.font = font(9);
    g.textAlign = "right";
    if (this.paused) {
      g.fillStyle = muted;
      g.fillText(t("Frozen"), x1, 9);
    }
    const outside = this.frames.some((f) => ["input", "output"].some((key) => show[key] &&
        (f[key] > 0 || (f[key] > -90 && f[key] < -level.max))));
    if (outside) {
      g.fillStyle = muted;
      g.fillText(zh ? "IN/OUT 超出显示范围" : "IN/OUT outside view", x1, 115);
    }
    if (this.frames.some((f) => f.gr > gr.max)) {
      g.fillStyle = readColour(style, "--trace-gr");
      g.fillText("> " + gr.max + " dB", x1, 28);
    }

    this.paintHover(g, frames, { x0, x1, w, now, span, xOf, yOf, show, gr, level, muted, style });
  }

  paintHover(g, frames, geometry) {
    const { x0, x1, w, now, span, xOf, yOf, show, gr, level, muted, style } = geometry;
    if (this.hover === undefined || !frames.length) {
      if (this.point) this.point.hidden = true;
      return;
    }
    const time = now - ((x1 - this.hover * w) / (x1 - x0)) * span;
    let best = frames[0];
    for (const f of frames) if (Math.abs(f.time - time) <= Math.abs(best.time - time)) best = f;
    const x = xOf(best);
    g.strokeStyle = muted;
    g.lineWidth = 0.6;
    g.beginPath();
    g.moveTo(x, gr.top);
    g.lineTo(x, level.top + level.height);
    g.stroke();
    const dots = [["input", "--trace-in", 2.2, 0.75], ["output", "--trace-out", 3, 1], ["gr", "--trace-gr", 3, 1]];
    for (const [key, colour, r, opacity] of dots) {
      if (!show[key]) continue;
      g.fillStyle = withOpacity(style, colour, opacity);
      g.beginPath();
      g.arc(x, yOf[key](best), r, 0, 2 * Math.PI);
      g.fill();
    }
    if (this.point) {
      const age = ((best.time - now) / 1000).toFixed(2);
      this.point.textContent = `${age} s   IN ${best.input.toFixed(1)}   OUT ` +
        `${best.output.toFixed(1)} dBFS   GR ${minus}${best.gr.toFixed(1)} dB`;
      this.point.hidden = false;
    }
  }
}
