// The colour custom properties of both themes and the four mode accents.
// Every colour is written with its -r, -g, -b and -a parts beside it, so
// that sheets and canvases can apply their own opacity.

// property: [dark, light]
const palette = {
  "--page": ["#101218", "#f5f6f8"],
  "--panel": ["#292d36", "#fff"],
  "--panel-low": ["#20252f", "#f7f8fa"],
  "--text": ["#f4f4f6", "#2c303a"],
  "--muted": ["#b6c1ce", "#606573"],
  "--line": ["#91b8c72a", "#444b6115"],
  "--hover": ["#ffffff12", "#ffffffa3"],
  "--field": ["#20232c55", "#fffffff0"],
  "--focus": ["#d8d0f2", "#70618c"],
  "--danger": ["#ffc0c4", "#a03b4c"],
  "--glass-top": ["#ffffff26", "#ffffffeb"],
  "--glass-bottom": ["#ffffff16", "#ffffffd9"],
  "--glass-edge": ["#d6dfeb2e", "#91a0b036"],
  "--glass-rim": ["#ffffff15", "#fff"],
  "--glass-shadow": ["#03071138", "#26374b0d"],
  "--control-face": ["#ffffff07", "#ffffffcf"],
  "--control-edge": ["#f0f2ff19", "#7e8aa524"],
  "--control-shadow": ["#10152220", "#3542650d"],
  "--float-top": ["#252b386e", "#fffffff2"],
  "--float-bottom": ["#1a202a8c", "#ffffffe0"],
  "--float-shadow": ["#070a1433", "#4855781c"],
  "--knob-top": ["#77808d2e", "#ffffffdc"],
  "--knob-bottom": ["#4f596718", "#e8eef02e"],
  "--knob-edge": ["#8b9aa8a8", "#86a4a761"],
  "--knob-shine": ["#d3d9e2a0", "#7a8d9b"],
  "--knob-shadow": ["#02060d48", "#416d7021"],
  "--meter-track": ["#a5d4c217", "#557a701a"],
  "--meter-low": ["#739e96c7", "#78a59bc7"],
  "--meter-mid": ["#b5d8c7c7", "#86aa9ec7"],
  "--meter-high": ["#ddd5a4c7", "#aaa277c7"],
  "--trace-in": ["#86bbae", "#558f86"],
  "--trace-out": ["#dbc38e", "#a08747"],
  "--trace-gr": ["#d49cac", "#af6b82"],
  "--ambient-mint": ["#76e0c114", "#45b59a0f"],
  "--ambient-sky": ["#87c2f512", "#5897d10d"],
  "--ambient-pearl": ["#dfabe00d", "#bf7dbd0a"],
  // Dial colours outside any mode (never seen inside the frame).
  "--knob-accent": ["#abc8d8", "#386a84"],
  "--knob-pointer": ["#c9dfe9", "#325e75"],
  "--knob-tick": ["#9bbbd1", "#5d8196"],
  "--knob-track": ["#87aabd55", "#6f97ad3b"],
};

// tone: [dark rgb, light rgb, dark text, light text]
const tones = {
  mint: ["118 224 193", "69 181 154", "#ddfbf2", "#24594d"],
  blue: ["135 194 245", "88 151 209", "#e4f2ff", "#2f5377"],
  rose: ["223 171 224", "191 125 189", "#fff0ff", "#693e66"],
  amber: ["246 197 125", "202 147 64", "#fff0d5", "#654916"],
};

const modeTones = { lev: "mint", vca: "blue", fet: "rose", opto: "amber" };

// mode: property -> [dark, light]
const dials = {
  lev: { "--knob-accent": ["#75d1c1", "#347b74"], "--knob-pointer": ["#b9f0e2", "#305b58"],
         "--knob-tick": ["#70b9bb", "#6d898b"], "--knob-track": ["#74c0c055", "#617c803b"] },
  vca: { "--knob-accent": ["#abc8d8", "#386a84"], "--knob-pointer": ["#c9dfe9", "#325e75"],
         "--knob-tick": ["#9bbbd1", "#5d8196"], "--knob-track": ["#87aabd55", "#6f97ad3b"] },
  fet: { "--knob-accent": ["#d4bacc", "#856077"], "--knob-pointer": ["#e6ccdf", "#76536a"],
         "--knob-tick": ["#bca8e1", "#9c83bc"], "--knob-track": ["#b297df55", "#9d8cac55"] },
  opto: { "--knob-accent": ["#dcc5a6", "#866b45"], "--knob-pointer": ["#e9d9c1", "#765d3d"],
          "--knob-tick": ["#c7b186", "#967b53"], "--knob-track": ["#bca77e55", "#aa8c5d3b"] },
};

function parts(hex) {
  let h = hex.slice(1);
  if (h.length <= 4) h = h.split("").map((c) => c + c).join("");
  const byte = (i) => parseInt(h.slice(i, i + 2), 16);
  const alpha = h.length === 8 ? Math.round((byte(6) / 255) * 1000) / 1000 : 1;
  return [byte(0), byte(2), byte(4), alpha];
}

function declare(name, hex) {
  const [r, g, b, a] = parts(hex);
  return `  ${name}: ${hex};\n  ${name}-r: ${r};\n  ${name}-g: ${g};\n  ${name}-b: ${b};\n  ${name}-a: ${a};\n`;
}

function rule(selector, entries) {
  return `${selector} {\n${entries.join("")}}\n`;
}

export function paletteSheet() {
  const theme = (index) => Object.entries(palette).map(([name, values]) => declare(name, values[index]));
  const toneEntries = (index) => Object.entries(tones).flatMap(([tone, values]) => [
    `  --tone-${tone}-rgb: ${values[index].split(" ").join(", ")};\n`,
    `  --tone-${tone}-text: ${values[index + 2]};\n`,
  ]);
  let css = "/* Palette: the dark theme by default, the light one by data-theme. */\n";
  css += rule(":root", [...theme(0), ...toneEntries(0)]);
  css += rule(':root[data-theme="light"]', [...theme(1), ...toneEntries(1)]);
  for (const [mode, tone] of Object.entries(modeTones)) {
    const family = [`  --family-rgb: var(--tone-${tone}-rgb);\n`, `  --family-text: var(--tone-${tone}-text);\n`];
    const dial = (index) => Object.entries(dials[mode]).map(([name, values]) => declare(name, values[index]));
    css += rule(`.instrument[data-mode="${mode}"]`, [...family, ...dial(0)]);
    css += rule(`:root[data-theme="light"] .instrument[data-mode="${mode}"]`, dial(1));
    css += rule(`.mode-${mode}`, family);
  }
  return css + "\n";
}
