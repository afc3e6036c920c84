// The preview's state snapshot: what the plug-in answers to "initialize" with
// its default state (state object, "schema" and "presets").
//
// The numbers are single-precision on the native side and cross the bridge
// widened to double, so every range figure goes through Math.fround here too.

const f = Math.fround;

// The page's 34 parameters in bridge order: [id, min, max, step, skew, default]
// for numbers, [id, "choice", choices, defaultIndex] and [id, "switch"].
export const pageParameters = [
  ["mode", "choice", ["VOX", "VCA", "FET", "Opto"], 1],
  ["global_bypass", "switch"],
  ["vox_comp", -36, 0, 0.1, 1, 0],
  ["vox_gain", -36, 0, 0.1, 1, 0],
  ["vox_gate", -80, 0, 0.1, 1, -80],
  ["vox_mix", 0, 100, 0.1, 1, 100],
  ["vox_smooth", "switch"],
  ["vca_threshold", -60, 0, 0.1, 1, 0],
  ["vca_ratio", 1, 20, 0.01, 0.4, 2],
  ["vca_attack", 0.01, 300, 0.01, 0.35, 30],
  ["vca_release", 1, 2000, 0.1, 0.35, 150],
  ["vca_makeup", -24, 24, 0.1, 1, 0],
  ["vca_sidechain_hp", 0, 1000, 1, 0.35, 0],
  ["vca_mix", 0, 100, 0.1, 1, 100],
  ["vca_output_trim", -18, 18, 0.1, 1, 0],
  ["vca_stereo_link", 0, 100, 0.1, 1, 100],
  ["fet_input", 0, 48, 0.1, 1, 18],
  ["fet_output", 0, 48, 0.1, 1, 30],
  ["fet_attack", 1, 7, 0.1, 1, 3],
  ["fet_release", 1, 7, 0.1, 1, 4],
  ["fet_ratio", "choice", ["4:1", "8:1", "12:1", "20:1", "All"], 0],
  ["fet_mix", 0, 100, 0.1, 1, 100],
  ["fet_sidechain_hp", 0, 1000, 1, 0.35, 60],
  ["headroom", 4, 28, 1, 1, 16],
  ["in_out_link", "switch"],
  ["fet_output_trim", -18, 18, 0.1, 1, 0],
  ["fet_stereo_link", 0, 100, 0.1, 1, 100],
  ["opto_gain", 0, 100, 0.1, 1, 40],
  ["opto_peak_reduction", 0, 100, 0.1, 1, 50],
  ["opto_is_limit", "switch"],
  ["opto_mix", 0, 100, 0.1, 1, 100],
  ["opto_sidechain_hp", 0, 1000, 1, 0.35, 60],
  ["opto_output_trim", -18, 18, 0.1, 1, 0],
  ["opto_stereo_link", 0, 100, 0.1, 1, 100],
];

// Factory preset names per mode (LEV, VCA, FET, Opto), in table order.
export const factoryPresetNames = [
  ["Default Settings", "Modern Pop In-Your-Face Vocal", "Aggressive Trap / Rap Vocal", "Intimate Acoustic Ballad",
   "Heavy Rock Screamer", "Podcast / Voiceover Leveler", "Smooth R&B Lead Vocal", "Broadcast Dialogue Leveler"],
  ["Default Settings", "Master Bus Glue", "Punchy Drum Bus", "Snare Crack & Body", "Tight Funk Bass",
   "Pop Vocal Consistency", "Parallel Drum Smash", "Acoustic Guitar Glue"],
  ["Default Settings", "Dr. Pepper Snare 4:1", "British All-Buttons Smasher", "Aggressive Vocal 8:1",
   "Slammed Drum Room (20:1)", "Parallel Heavy Crush", "Punchy Bass Attack (8:1)", "Lead Rock Guitar Snap"],
  ["Default Settings", "Classic Smooth Vocal", "Warm Creamy Bass", "Lush Acoustic Strings", "Electric Piano Leveler",
   "Silky Vocal Warmth", "Opto Master Peak Limiter", "Master Bus Velvet Glue"],
];

// Real value of a normalised default, snapped to the range's grid: what the
// parameter shows after a reset.
function snappedDefault(min, max, step, skew, value) {
  const n = Math.min(1, Math.max(0, Math.pow((value - min) / (max - min), skew)));
  let v = f(min + (max - min) * Math.pow(n, 1 / skew));
  // Each step rounded to single precision, as the native range computes it.
  if (step > 0) v = Math.min(max, Math.max(min, f(min + f(step * Math.floor(f(f(v - min) / step) + 0.5)))));
  return v;
}

function schemaEntry(row) {
  const [, kind] = row;
  if (kind === "choice") {
    const [, , choices, index] = row;
    return { min: 0, max: choices.length - 1, step: 1, skew: 1, initial: index, choices: [...choices] };
  }
  if (kind === "switch") return { min: 0, max: 1, step: 1, skew: 1, initial: 0 };
  const [, min, max, step, skew, value] = row;
  const [fMin, fMax, fStep, fSkew] = [f(min), f(max), f(step), f(skew)];
  return { min: fMin, max: fMax, step: fStep, skew: fSkew,
           initial: snappedDefault(fMin, fMax, fStep, fSkew, f(value)) };
}

export function buildSnapshot() {
  const schema = {};
  const values = {};
  for (const row of pageParameters) {
    schema[row[0]] = schemaEntry(row);
    values[row[0]] = schema[row[0]].initial;
  }
  const presets = [];
  factoryPresetNames.forEach((names, mode) => {
    for (const name of names)
      presets.push({ id: "factory:" + presets.length, name, mode, user: false });
  });
  return {
    values,
    ui: { language: "en", theme: "light", history: true, scale: 1, tips: "follow" },
    listen: { status: "idle", progress: 0, seconds: 0, target: 4, hasCapture: false, ready: false,
              applied: false, canRestore: false, message: "" },
    preset: "Default Settings",
    dirty: false,
    canUndo: false,
    canRedo: false,
    ab: "A",
    schema,
    presets,
  };
}
