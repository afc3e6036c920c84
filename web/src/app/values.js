// Dial value mathematics, names, units and text entry.

const names = {
  vox_comp: ["Compression", "压缩量", "dB"],
  vox_gain: ["Gain", "输出增益", "dB"],
  vox_gate: ["Gate", "门限", "dB"],
  vox_mix: ["Mix", "混合", "%"],
  vca_threshold: ["Threshold", "阈值", "dB"],
  vca_ratio: ["Ratio", "比例", ":1"],
  vca_attack: ["Attack", "启动", "ms"],
  vca_release: ["Release", "释放", "ms"],
  vca_makeup: ["Makeup", "补偿增益", "dB"],
  headroom: ["Headroom", "余量", "dB"],
  fet_input: ["Input", "输入", ""],
  fet_output: ["Output", "输出", ""],
  fet_attack: ["Attack", "启动", ""],
  fet_release: ["Release", "释放", ""],
  fet_ratio: ["Ratio", "压缩比", ""],
  opto_gain: ["Gain", "增益", ""],
  opto_peak_reduction: ["Peak reduction", "压缩量", ""],
};

const endings = [
  ["sidechain_hp", ["Sidechain HP", "侧链高通", "Hz"]],
  ["_mix", ["Mix", "混合", "%"]],
  ["_stereo_link", ["Stereo link", "立体声联动", "%"]],
  ["_output_trim", ["Output trim", "输出微调", "dB"]],
];

function describe(id) {
  if (Object.prototype.hasOwnProperty.call(names, id)) return names[id];
  const match = endings.find(([ending]) => id.endsWith(ending));
  return match ? match[1] : [id, id, ""];
}

export const dialName = (id, language) => describe(id)[language === "zh" ? 1 : 0];
export const dialUnit = (id) => describe(id)[2];

export const fetRatioNames = ["4:1", "8:1", "12:1", "20:1", "ALL"];

const defaultEnds = {
  fet_input: ["48", "0"],
  fet_output: ["48", "0"],
  vox_comp: ["0", "36"],
  fet_attack: ["1", "7"],
  fet_release: ["1", "7"],
  fet_ratio: ["4:1", "ALL"],
};
export const scaleEnds = (id) => defaultEnds[id] || ["", ""];

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const skewOf = (d) => (d.skew > 0 ? d.skew : 1);

// Position 0..1 of a value on the schema entry's range.
export function normal(d, v) {
  const span = d.max - d.min;
  if (!(span > 0)) return 0;
  return Math.pow(clamp((v - d.min) / span, 0, 1), skewOf(d));
}

// Value of a position, snapped to the range's grid (halves upward).
export function denormal(d, n) {
  let v = d.min + (d.max - d.min) * Math.pow(clamp(n, 0, 1), 1 / skewOf(d));
  const step = d.step || 0;
  if (step) v = d.min + Math.floor((v - d.min) / step + 0.5) * step;
  return clamp(v, d.min, d.max);
}

// Two values that the range's grid counts as one.
export function sameValue(d, a, b) {
  const step = d.step || 0;
  return step ? Math.abs(a - b) < step / 2 : a === b;
}

// The grid value next to v in a direction (+1 up, -1 down), within the range;
// v itself on a range without a grid.
export function neighbour(d, v, direction) {
  const step = d.step || 0;
  if (!step || !direction) return v;
  const k = Math.floor((v - d.min) / step + 0.5) + Math.sign(direction);
  return clamp(d.min + k * step, d.min, d.max);
}

export const isReversed = (id) => id === "vox_comp";

// The number a dial shows for a value, and back.
export function shownNumber(id, value) {
  if (id === "vox_comp") return -value;
  if (id === "fet_input" || id === "fet_output") return 48 - value;
  return value;
}
export function valueOfShown(id, number) {
  if (id === "vox_comp") return -number;
  if (id === "fet_input" || id === "fet_output") return 48 - number;
  return number;
}

export function decimals(d) {
  const step = d.step || 0;
  if (step < 0.1) return 2;
  if (step < 1) return 1;
  return 0;
}

export function fetRatioIndex(text) {
  const t = String(text).toUpperCase().replace(/\s+/g, "");
  const table = { "4": 0, "4:1": 0, "8": 1, "8:1": 1, "12": 2, "12:1": 2, "20": 3, "20:1": 3, "ALL": 4 };
  return Object.prototype.hasOwnProperty.call(table, t) ? table[t] : undefined;
}

// Units a dial accepts, with their factor to the dial's own unit.
const acceptedUnits = {
  "Hz": { "hz": 1, "khz": 1000, "赫兹": 1, "千赫兹": 1000 },
  "ms": { "ms": 1, "s": 1000, "毫秒": 1, "秒": 1000 },
  "dB": { "db": 1, "分贝": 1 },
  "%": { "%": 1 },
  ":1": { ":1": 1 },
  "": {},
};

const unitWords = ["khz", "hz", "ms", "s", "db", "%", ":1", "千赫兹", "赫兹", "毫秒", "秒", "分贝"];
const entryPattern = new RegExp("^([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))\\s*(" + unitWords.join("|") + ")?$", "i");

// The value that typed text means for a dial (before range checks), or NaN.
export function parseEntry(id, text) {
  if (id === "fet_ratio") {
    const index = fetRatioIndex(text);
    return index === undefined ? NaN : index;
  }
  const match = entryPattern.exec(String(text).trim());
  if (!match) return NaN;
  let number = Number(match[1]);
  if (match[2] !== undefined) {
    const factors = acceptedUnits[dialUnit(id)] || {};
    const factor = factors[match[2].toLowerCase()];
    if (factor === undefined) return NaN;
    number *= factor;
  }
  return valueOfShown(id, number);
}
