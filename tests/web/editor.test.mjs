// The page inside the module's own browser: the editor window opened by the
// test host under Xvfb, driven with real X input through xdotool, and the
// page read back out of WebKitGTK through its inspector. What the processor
// does is read from the host's lines: its saved state, and the gestures and
// changes that the plug-in announces to the host.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, rm, readdir, readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { artefactDir } from "./support/page.mjs";
import { hostTool, bundle, startXvfb, openEditor, waitUntil, delay } from "./support/editor.mjs";
import { layoutFaults, modes, modeNames, languages, themes } from "./support/layout.mjs";
import { decodePng } from "./support/png.mjs";

const missing = !hostTool || !bundle || !existsSync(hostTool) || !existsSync(bundle) ? "no built module and test host" : false;

let xvfb, display;
const folders = [];

before(async () => {
  if (missing) return;
  ({ child: xvfb, display } = await startXvfb());
});
after(async () => {
  xvfb?.kill();
  for (const folder of folders) await rm(folder, { recursive: true, force: true });
});

// An editor session with preferences and user presets of its own.
async function session(settings = []) {
  const prefs = await mkdtemp(path.join(os.tmpdir(), "kelto-page-prefs-"));
  folders.push(prefs);
  const editor = await openEditor({ display, prefs, settings });
  editor.userPresets = async () => {
    const folder = path.join(prefs, "Kelto Comp", "Presets");
    return existsSync(folder) ? readdir(folder) : [];
  };
  return editor;
}

const text = (selector) => `document.querySelector(${JSON.stringify(selector)}).textContent.trim()`;
const readout = (id) => `Number(document.querySelector("#edit-${id}").value.replace("\u2212", "-"))`;

// Parameters whose saved values differ between two states (the theme aside).
function changed(a, b) {
  return Object.keys(a).filter((id) => id !== "theme" && Math.abs(a[id] - b[id]) > 1e-4);
}

test("the page starts from the processor's state", { skip: missing }, async () => {
  const editor = await session(["Compressor Mode=FET", "FET Input=24.0", "Global Bypass=On"]);
  try {
    const shown = await editor.page.evaluate(`({
      mode: document.querySelector(".instrument").dataset.mode,
      radio: document.querySelector('input[name="mode"]:checked').value,
      input: ${readout("fet_input")},
      bypass: document.querySelector("#bypass").getAttribute("aria-pressed"),
      dials: [...document.querySelectorAll("#controls .knob")].map((k) => k.dataset.parameter),
    })`);
    assert.equal(shown.mode, "fet");
    assert.equal(shown.radio, "2");
    assert.equal(shown.input, 24);
    assert.equal(shown.bypass, "true");
    assert.ok(shown.dials.includes("fet_input"), "no FET dials: " + shown.dials);
  } finally {
    await editor.close();
  }
});

test("a dial dragged with the pointer moves the parameter inside one host gesture", { skip: missing }, async () => {
  const editor = await session();
  try {
    const before = await editor.state();
    const from = editor.lines.length;
    await editor.drag("#knob-vca_threshold", 60);
    await editor.waitFor(/^Gesture: vca_threshold end$/, 10000, from);
    await delay(300); // anything late would show after the end
    const lines = editor.lines.slice(from).filter((l) => /^(Gesture|Change): vca_threshold\b/.test(l));
    assert.equal(lines[0], "Gesture: vca_threshold begin", lines.join("\n"));
    assert.equal(lines.at(-1), "Gesture: vca_threshold end", lines.join("\n"));
    const changes = lines.filter((l) => l.startsWith("Change: "));
    assert.ok(changes.length >= 2, "the drag moved the parameter in steps:\n" + lines.join("\n"));
    assert.equal(lines.filter((l) => l.startsWith("Gesture: ")).length, 2, lines.join("\n"));

    const after = await editor.state();
    assert.deepEqual(changed(before, after), ["vca_threshold"]);
    assert.ok(after.vca_threshold < before.vca_threshold - 1, `dragging down lowers the threshold: ${after.vca_threshold}`);
    assert.equal(await editor.page.evaluate(readout("vca_threshold")), Math.round(after.vca_threshold * 10) / 10);
  } finally {
    await editor.close();
  }
});

test("keys and the wheel leave the low end of a skewed dial; a text field left unedited shows the readout", { skip: missing }, async () => {
  const editor = await session();
  const field = (id) => editor.page.evaluate(`({
    text: document.querySelector("#edit-${id}").value,
    invalid: document.querySelector('.knob[data-parameter="${id}"]').classList.contains("invalid"),
    focused: document.activeElement === document.querySelector("#edit-${id}"),
  })`);
  const processorReaches = (id, value, what) =>
    waitUntil(async () => Math.abs((await editor.state())[id] - value) < 1e-4, what);
  try {
    // Sidechain HP starts at OFF (0 Hz), where a hundredth of the turn snaps back to 0.
    assert.equal((await editor.state()).vca_sidechain_hp, 0);
    await editor.click("#knob-vca_sidechain_hp");
    await editor.key("Up");
    await processorReaches("vca_sidechain_hp", 1, "1 Hz after Arrow Up");
    await editor.xdotool("click", "4");
    await processorReaches("vca_sidechain_hp", 2, "2 Hz after a wheel notch up");
    await editor.key("Down");
    await editor.key("Down");
    await processorReaches("vca_sidechain_hp", 0, "OFF after two Arrow Down");
    await waitUntil(async () => (await field("vca_sidechain_hp")).text === "OFF", "OFF in the field");

    // Typed and dropped with Escape; refused and left with a click elsewhere.
    await editor.click("#edit-vca_threshold");
    await editor.key("ctrl+a");
    await editor.type("12 dB");
    await editor.key("Escape");
    await waitUntil(async () => !(await field("vca_threshold")).focused, "the field to lose the focus");
    assert.deepEqual(await field("vca_threshold"), { text: "0.0", invalid: false, focused: false });
    await editor.click("#edit-vca_threshold");
    await editor.key("ctrl+a");
    await editor.type("abc");
    await editor.key("Return");
    await waitUntil(async () => (await field("vca_threshold")).invalid, "the refusal");
    await editor.click(".brand");
    await waitUntil(async () => !(await field("vca_threshold")).focused, "the field to lose the focus again");
    assert.deepEqual(await field("vca_threshold"), { text: "0.0", invalid: false, focused: false });
    assert.equal((await editor.state()).vca_threshold, 0);
  } finally {
    await editor.close();
  }
});

test("the meters follow the audio that the host plays", { skip: missing }, async () => {
  const editor = await session(["VCA Threshold=-30.0"]);
  const meters = `({ input: ${text("#meter-input")}, gr: ${text("#meter-gr")}, output: ${text("#meter-output")},
                     fill: document.querySelector('[data-meter="input"] .meter-fill').style.clipPath })`;
  try {
    const silent = await editor.page.evaluate(meters);
    assert.equal(silent.input, "\u2212\u221e");
    await editor.command("feed start", /^Feed: on$/);
    const readings = [];
    await waitUntil(async () => {
      readings.push(await editor.page.evaluate(meters));
      return new Set(readings.map((r) => r.input)).size >= 3 && new Set(readings.map((r) => r.fill)).size >= 3;
    }, "the input meter to move");
    const last = readings.at(-1);
    const level = Number(last.input.replace("\u2212", "-"));
    assert.ok(level > -40 && level <= 0, `input level ${last.input}`);
    await waitUntil(async () => Number((await editor.page.evaluate(text("#meter-gr"))).replace("\u2212", "-")) !== 0,
                    "gain reduction on the meter");
    await editor.command("feed stop", /^Feed: off$/);
    // With the audio stopped, the holds run out and the meters fall back.
    await waitUntil(async () => (await editor.page.evaluate(meters)).input === "\u2212\u221e", "the input meter to fall");
  } finally {
    await editor.close();
  }
});

test("undo, redo, the A/B switch and a factory preset show on the page", { skip: missing }, async () => {
  const editor = await session();
  const shown = () => editor.page.evaluate(readout("vca_threshold"));
  try {
    const start = await editor.state();
    await editor.drag("#knob-vca_threshold", 60);
    const moved = await editor.state();
    assert.ok(moved.vca_threshold < start.vca_threshold - 1);
    const movedShown = await shown();

    await editor.key("ctrl+z");
    await waitUntil(async () => (await shown()) === start.vca_threshold, "the undone threshold on the page");
    assert.deepEqual(changed(start, await editor.state()), []);
    assert.equal(await editor.page.evaluate(`document.querySelector("#redo").disabled`), false);

    await editor.click("#redo");
    await waitUntil(async () => (await shown()) === movedShown, "the redone threshold on the page");
    assert.equal((await editor.state()).vca_threshold, moved.vca_threshold);

    // B starts from the defaults; A keeps the edit.
    await editor.click('input[name="ab"][value="B"] + span');
    await waitUntil(async () => (await shown()) === start.vca_threshold, "slot B on the page");
    assert.equal(await editor.page.evaluate(`document.querySelector('input[name="ab"]:checked').value`), "B");
    assert.equal((await editor.state()).vca_threshold, start.vca_threshold);
    await editor.click('input[name="ab"][value="A"] + span');
    await waitUntil(async () => (await shown()) === movedShown, "slot A on the page");
    assert.equal((await editor.state()).vca_threshold, moved.vca_threshold);

    // The next factory preset: its name on the page, its values in the processor and on the dials.
    const beforePreset = await editor.state();
    const expected = await editor.page.evaluate(`(() => {
      const list = __keltoComp.modeFactoryPresets();
      const at = list.findIndex((p) => p.name === __keltoComp.state.preset);
      return list[(at + 1) % list.length].name;
    })()`);
    await editor.click("#preset-next");
    await waitUntil(async () => (await editor.page.evaluate(text("#preset-name"))) === expected,
                    `"${expected}" on the page`);
    const loaded = await editor.state();
    assert.notDeepEqual(changed(beforePreset, loaded), [], "the preset changed no parameter");
    const dials = await editor.page.evaluate(`Object.fromEntries([...document.querySelectorAll("#controls .knob")]
      .map((k) => [k.dataset.parameter, Number(k.querySelector("input").value.replace("\u2212", "-"))]))`);
    for (const [id, value] of Object.entries(dials))
      if (Number.isFinite(value))
        assert.ok(Math.abs(value - loaded[id]) < 0.051, `${id}: page ${value}, processor ${loaded[id]}`);
  } finally {
    await editor.close();
  }
});

test("a preset saved under a name in Chinese reaches the processor and the page", { skip: missing }, async () => {
  const editor = await session();
  try {
    await editor.click("#preset-save");
    await waitUntil(() => editor.page.evaluate(`document.querySelector("#save-dialog").open`), "the save dialog");
    // An empty name: the browser refuses it, so the native side never sees it
    // (its refusal would show under the field and stay there).
    await editor.key("ctrl+a", "BackSpace");
    await editor.click('#save-form button[type="submit"]');
    assert.equal(await editor.page.evaluate(`document.querySelector("#save-name").validity.valueMissing`), true);
    await editor.click("#save-name");
    await editor.type("人声 A");
    assert.equal(await editor.page.evaluate(`document.querySelector("#save-name").value`), "人声 A");
    await editor.click('#save-form button[type="submit"]');
    await waitUntil(async () => (await editor.page.evaluate(text("#preset-name"))) === "人声 A", "the saved name on the page");
    assert.deepEqual(await editor.userPresets(), ["人声 A.comppreset"]);
    assert.equal(await editor.page.evaluate(`document.querySelector("#save-dialog").open`), false);
    assert.equal(await editor.page.evaluate(text("#save-error")), "", "the empty name was sent");
    assert.equal(await editor.page.evaluate(`document.querySelector("#notification").hidden`), true);

    // Saving again under the same name: the native refusal, in Chinese, under the field.
    await editor.click("#preset-save");
    await waitUntil(() => editor.page.evaluate(`document.querySelector("#save-dialog").open`), "the save dialog again");
    await editor.click('#save-form button[type="submit"]');
    await waitUntil(async () => (await editor.page.evaluate(text("#save-error"))) === "同名预设已存在，请更换名称",
                    "the refusal under the field");

    // The toast repeats it above the dialog's backdrop: the window shows the
    // toast's own background, undimmed.
    const toast = await editor.page.evaluate(`(() => {
      const toast = document.querySelector("#notification");
      const r = toast.getBoundingClientRect();
      return { shown: !toast.hidden, text: toast.textContent, left: r.left, top: r.top, width: r.width,
               background: getComputedStyle(toast).backgroundColor.match(/\\d+/g).slice(0, 3).map(Number) };
    })()`);
    assert.equal(toast.shown, true);
    assert.equal(toast.text, "同名预设已存在，请更换名称");
    const shot = path.join(await artefactDir(), "editor-webkit-toast-over-dialog.png");
    await editor.command("screenshot " + shot, /^Screenshot: /);
    const pixels = decodePng(await readFile(shot));
    for (const x of [toast.left + toast.width * 0.2, toast.left + toast.width * 0.5, toast.left + toast.width * 0.8]) {
      const seen = pixels.at(x, toast.top + 4);
      assert.ok(seen.every((v, i) => Math.abs(v - toast.background[i]) <= 3),
                `the toast shows ${seen} where its background is ${toast.background}`);
    }
  } finally {
    await editor.close();
  }
});

test("the page's settings reach the native side and switch the page's language", { skip: missing }, async () => {
  const editor = await session();
  const texts = () => editor.page.evaluate(`({
    lang: document.documentElement.lang,
    peaks: ${text("#clear-peaks")},
    listen: ${text("#listen")},
    span: ${text(".history-duration")},
    threshold: ${text('.knob[data-parameter="vca_threshold"] .knob-label')},
  })`);
  try {
    assert.deepEqual(await texts(), { lang: "en", peaks: "Clear peaks", listen: "ANALYZE", span: "Last 6 s",
                                      threshold: "Threshold" });
    assert.match(await editor.waitFor(/^Config: /), /"language": ?"en"/);
    await editor.click("#settings");
    await editor.click('#settings-dialog input[name="language"][value="zh"] + span');
    await editor.waitFor(/^Config: .*"language": ?"zh"/, 5000);
    await waitUntil(async () => (await texts()).lang === "zh", "the Chinese page");
    assert.deepEqual(await texts(), { lang: "zh", peaks: "清除峰值", listen: "测算", span: "最近 6 秒",
                                      threshold: "阈值" });
    await editor.click("#settings-dialog .dialog-close");
    const shot = path.join(await artefactDir(), "editor-webkit-zh.png");
    await editor.command("screenshot " + shot, /^Screenshot: /);

    // Hiding the graph asks the native side for the shorter window.
    await editor.click("#visual-toggle");
    await editor.waitFor(/^Config: .*"history": ?false/, 5000);
    await editor.waitFor(/^Size: 1100x444$/);
  } finally {
    await editor.close();
  }
});

test("the listen dialog measures the host's audio, applies, restores and shows native refusals", { skip: missing }, async () => {
  const editor = await session();
  const dialog = () => editor.page.evaluate(`({
    open: document.querySelector("#listen-dialog").open,
    button: ${text("#listen")},
    result: document.querySelector("#listen-result").hidden ? null : ${text("#listen-result")},
    error: ${text("#listen-error")},
    preset: ${text("#preset-name")},
  })`);
  const waitForDialog = (check, what) => waitUntil(async () => {
    const d = await dialog();
    return check(d) && d;
  }, what, 20000);
  try {
    const original = await editor.state();
    await editor.command("feed start", /^Feed: on$/);
    await editor.click("#listen");
    await waitForDialog((d) => d.open, "the dialog to open");
    await editor.click("#listen-start");
    await waitForDialog((d) => /^\d\.\d s$/.test(d.button), "the capture countdown");
    await waitUntil(() => editor.page.evaluate(`!document.querySelector("#listen-stop").disabled
                                                && __keltoComp.listen.seconds >= 1.2`), "a second of capture");
    await editor.click("#listen-stop");

    // Nothing was touched during the measurement, so the result applies itself.
    const applied = await waitForDialog((d) => d.result?.startsWith("Applied"), "the applied result");
    assert.match(applied.result, /^Applied · VCA · GR \d+\.\d dB · Δ −?\d+\.\d dB$/);
    assert.equal(applied.button, "ANALYZE ✓");
    assert.equal(applied.preset, "ANALYZE / VCA");
    const suggested = await editor.state();
    assert.notDeepEqual(changed(original, suggested), [], "applying changed no parameter");

    await editor.click("#listen-restore");
    await waitForDialog((d) => d.result?.startsWith("Ready to apply"), "the restored settings");
    assert.deepEqual(changed(original, await editor.state()), []);

    await editor.click("#listen-apply");
    await waitForDialog((d) => d.result?.startsWith("Applied"), "the result applied again");
    assert.deepEqual(changed(suggested, await editor.state()), []);
    await editor.click("#listen-restore");
    await waitForDialog((d) => d.result?.startsWith("Ready to apply"), "the settings restored again");
    assert.deepEqual(changed(original, await editor.state()), []);

    // The host moves to another sample rate: the native side refuses the result.
    await editor.command("prepare 44100", /^Prepared: 44100/);
    await editor.click("#listen-apply");
    const refused = await waitForDialog((d) => d.error, "the refusal");
    assert.equal(refused.error, "请在当前采样率下重新测算");
    assert.ok(refused.result?.startsWith("Ready to apply"), refused.result);
    assert.deepEqual(changed(original, await editor.state()), []);
  } finally {
    await editor.close();
  }
});

test("the frame holds its controls in every mode, language and theme, graph shown and hidden, default and smallest window", { skip: missing }, async () => {
  const editor = await session();
  const sizes = [
    { scale: 1, history: true, width: 1100, height: 750 },
    { scale: 1, history: false, width: 1100, height: 444 },
    { scale: 0.85, history: false, width: 935, height: 377 },
    { scale: 0.85, history: true, width: 935, height: 638 },
  ];
  const settled = "__keltoComp.pending === 0 && !__keltoComp.setFlushInFlight && __keltoComp.pendingSetValues.size === 0";
  const faults = [];
  try {
    for (const size of sizes) {
      await editor.page.evaluate(`(__keltoComp.preference("scale", ${size.scale}),
                                   __keltoComp.preference("history", ${size.history}), true)`);
      await waitUntil(() => editor.page.evaluate(`${settled} && innerWidth === ${size.width} &&
                                                  innerHeight === ${size.height}`),
                      `the ${size.width}x${size.height} window`);
      for (const language of languages) {
        await editor.page.evaluate(`(__keltoComp.preference("language", "${language}"), true)`);
        for (const theme of themes) {
          await editor.page.evaluate(`(__keltoComp.preference("theme", "${theme}"), true)`);
          for (const mode of modes) {
            await editor.page.evaluate(`(__keltoComp.change("mode", ${mode}), true)`);
            await waitUntil(() => editor.page.evaluate(`${settled} && __keltoComp.mode === ${mode} &&
              document.querySelector(".instrument").dataset.mode === "${modeNames[mode]}" &&
              document.documentElement.lang === "${language}"`), `${modeNames[mode]} in ${language}`);
            for (const fault of await editor.page.evaluate(layoutFaults))
              faults.push(`${size.width}x${size.height} ${modeNames[mode]} ${language} ${theme}: ${fault}`);
          }
        }
      }
    }
    assert.deepEqual(faults, []);
  } finally {
    await editor.close();
  }
});
