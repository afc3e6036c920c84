// Every mode's dials in preview mode: drag, wheel, keys and typed entry.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { pageSession, readSnapshot, openPage, appValue, previewState, chooseMode, settle } from "./support/page.mjs";
import { position, valueAt, near, stepped } from "./support/oracle.mjs";

const session = pageSession();
let schema;
before(async () => {
  schema = (await readSnapshot()).schema;
});

const modes = [
  [0, ["vox_comp", "vox_gain"], ["vox_gate", "vox_mix"]],
  [1, ["vca_threshold", "vca_ratio", "vca_attack", "vca_release", "vca_makeup"],
   ["vca_sidechain_hp", "vca_stereo_link", "vca_mix", "vca_output_trim"]],
  [2, ["fet_input", "fet_output", "fet_attack", "fet_release"],
   ["headroom", "fet_sidechain_hp", "fet_ratio", "fet_mix", "fet_output_trim"]],
  [3, ["opto_gain", "opto_peak_reduction"], ["opto_sidechain_hp", "opto_stereo_link", "opto_mix", "opto_output_trim"]],
];

// The dial position as the page shows it (vox_comp runs the other way).
const shownPosition = (id, d, v) => (id === "vox_comp" ? 1 - position(d, v) : position(d, v));
const valueOfPosition = (id, d, p) => valueAt(d, id === "vox_comp" ? 1 - p : p);

async function dialCentre(page, id) {
  const box = await page.locator("#knob-" + id).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function expectValue(page, id, expected) {
  await settle(page);
  const shown = await appValue(page, id);
  const native = (await previewState(page)).values[id];
  assert.ok(near(shown, expected, 1e-4), `${id}: page has ${shown}, expected ${expected}`);
  assert.ok(near(native, expected, 1e-4), `${id}: preview state has ${native}, expected ${expected}`);
}

for (const [mode, main, small] of modes) {
  test(`mode ${mode}: every dial follows drag, wheel, keys and typed entry`, async () => {
    const page = await openPage(session.browser, session.url);
    await chooseMode(page, mode);
    const shownIds = await page.$$eval("#controls .knob, #details .knob", (nodes) => nodes.map((n) => n.dataset.parameter));
    assert.deepEqual(shownIds, [...main, ...small]);

    for (const id of [...main, ...small]) {
      const d = schema[id];
      const choice = Array.isArray(d.choices);
      const start = await appValue(page, id);

      // Drag up by 24 px: a tenth of a turn (choices move by whole steps).
      const c = await dialCentre(page, id);
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      for (let i = 1; i <= 6; i++) await page.mouse.move(c.x, c.y - 4 * i);
      await page.mouse.up();
      const p0 = shownPosition(id, d, start);
      const dragged = valueOfPosition(id, d, Math.min(1, p0 + 0.1));
      await expectValue(page, id, dragged);

      // One wheel notch down: one choice, or a hundredth of the turn.
      await page.mouse.move(c.x, c.y);
      await page.mouse.wheel(0, 100);
      const notch = choice ? 1 / (d.max - d.min) : 0.01;
      const wheeled = stepped(d, dragged, -notch, id === "vox_comp");
      await expectValue(page, id, wheeled);

      // Keys on the focused dial: End and Home reach the ends of the turn.
      await page.focus("#knob-" + id);
      await page.keyboard.press("End");
      await expectValue(page, id, valueOfPosition(id, d, 1));
      await page.keyboard.press("Home");
      await expectValue(page, id, valueOfPosition(id, d, 0));
      await page.keyboard.press("ArrowUp");
      await expectValue(page, id, stepped(d, valueOfPosition(id, d, 0), notch, id === "vox_comp"));

      // Typed entry: the middle of the range in the dial's own numbers.
      const mid = Number(valueAt(d, position(d, (d.min + d.max) / 2)).toFixed(4));
      const typed = id === "vox_comp" ? String(-mid) : id === "fet_input" || id === "fet_output" ? String(48 - mid)
                  : id === "fet_ratio" ? "12:1" : String(mid);
      await page.fill("#edit-" + id, typed);
      await page.press("#edit-" + id, "Enter");
      await expectValue(page, id, id === "fet_ratio" ? 2 : valueAt(d, position(d, mid)));
    }
    assert.deepEqual(page.errors, []);
    await page.closeAll();
  });
}

// Text entry: [id, typed text, expected value or null for a refusal].
const entries = [
  ["vca_attack", "0.2 s", 200],
  ["vca_attack", "30ms", 30],
  ["vca_sidechain_hp", "1.5 kHz", null],
  ["vca_sidechain_hp", "0.4 kHz", 400],
  ["vca_sidechain_hp", "250 赫兹", 250],
  ["vca_mix", "5 dB", null],
  ["vca_mix", "55 %", 55],
  ["vca_release", "AUTO", null],
  ["vca_release", "1e3", null],
  ["vca_ratio", "4:1", 4],
  ["vca_threshold", "-12.34", -12.3],
  ["vca_threshold", "+5", null],
  ["vox_comp", "40", null],
  ["vox_comp", "12", -12],
  ["fet_input", "50", null],
  ["fet_input", "40", 8],
  ["fet_ratio", "all", 4],
  ["fet_ratio", "20", 3],
  ["fet_ratio", "20:1", 3],
  ["fet_ratio", "8 : 1", 1],
  ["fet_ratio", "3:1", null],
  ["opto_gain", "50 dB", null],
];

test("typed entries are read with their units, and refusals keep the field open", async () => {
  const page = await openPage(session.browser, session.url);
  const modeOf = (id) => (id.startsWith("vox") ? 0 : id.startsWith("vca") ? 1 : id.startsWith("fet") ? 2 : 3);
  for (const [id, text, expected] of entries) {
    await chooseMode(page, modeOf(id));
    const before = await appValue(page, id);
    await page.fill("#edit-" + id, text);
    await page.press("#edit-" + id, "Enter");
    await settle(page);
    const invalid = await page.$eval(`.knob[data-parameter="${id}"]`, (n) => n.classList.contains("invalid"));
    if (expected === null) {
      assert.equal(invalid, true, `${id} "${text}" should be refused`);
      assert.equal(await appValue(page, id), before, `${id} "${text}" changed the value`);
      assert.equal(await page.evaluate(() => document.activeElement.id), "edit-" + id);
      assert.equal(await page.textContent("#notification"), "Enter a value within the parameter range.");
      await page.press("#edit-" + id, "Escape");
      assert.equal(await page.$eval(`.knob[data-parameter="${id}"]`, (n) => n.classList.contains("invalid")), false);
    } else {
      assert.equal(invalid, false, `${id} "${text}" refused`);
      assert.ok(near(await appValue(page, id), expected, 1e-4), `${id} "${text}" gave ${await appValue(page, id)}`);
    }
  }
  await page.closeAll();
});

test("readouts: OFF, AUTO and the AUTO button's return to the last manual release", async () => {
  const page = await openPage(session.browser, session.url);
  await chooseMode(page, 1);
  assert.equal(await page.inputValue("#edit-vca_sidechain_hp"), "OFF");
  assert.equal(await page.textContent(`.knob[data-parameter="vca_sidechain_hp"] .knob-unit`), "");
  await page.fill("#edit-vca_release", "300");
  await page.press("#edit-vca_release", "Enter");
  await settle(page);
  await page.click("#vca-auto");
  await settle(page);
  assert.equal(await appValue(page, "vca_release"), 2000);
  assert.equal(await page.inputValue("#edit-vca_release"), "AUTO");
  assert.equal(await page.getAttribute("#vca-auto", "aria-pressed"), "true");
  await page.click("#vca-auto");
  await settle(page);
  assert.ok(near(await appValue(page, "vca_release"), 300, 1e-4));
  assert.equal(await page.getAttribute("#vca-auto", "aria-pressed"), "false");

  // Quick values press the button whose value the parameter holds.
  await page.click('#controls [data-set-id="vca_ratio"][data-set-value="10"]');
  await settle(page);
  assert.equal(await appValue(page, "vca_ratio"), 10);
  assert.deepEqual(await page.$$eval('[data-set-id="vca_ratio"]', (b) => b.map((x) => x.getAttribute("aria-pressed"))),
                   ["false", "false", "true"]);

  await chooseMode(page, 0);
  assert.equal(await page.inputValue("#edit-vox_gate"), "OFF");
  await page.focus("#knob-vox_comp");
  await page.keyboard.press("End");
  await settle(page);
  assert.equal(await page.inputValue("#edit-vox_comp"), "36.0");
  assert.equal(await appValue(page, "vox_comp"), -36);
  await page.click('[data-set-id="vox_smooth"][data-set-value="1"]');
  await settle(page);
  assert.equal(await page.textContent("#smooth-description"), "12 ms · smoother gain transitions");
  await page.closeAll();
});

test("FET link moves the partner the opposite way, on the page and in the state", async () => {
  const page = await openPage(session.browser, session.url);
  await chooseMode(page, 2);
  await page.click("#fet-link");
  await settle(page);
  assert.equal(await page.getAttribute("#fet-link", "aria-pressed"), "true");
  const input = await appValue(page, "fet_input");
  const output = await appValue(page, "fet_output");
  await page.fill("#edit-fet_input", "40"); // shown 40 = value 8
  await page.press("#edit-fet_input", "Enter");
  await settle(page);
  const moved = 8 - input;
  assert.ok(near(await appValue(page, "fet_output"), Math.min(48, Math.max(0, output - moved))));
  assert.ok(near((await previewState(page)).values.fet_output, Math.min(48, Math.max(0, output - moved))));
  await page.closeAll();
});

test("a wheel step on a choice dial moves one choice, with or without Shift", async () => {
  const page = await openPage(session.browser, session.url);
  await chooseMode(page, 2);
  const c = await dialCentre(page, "fet_ratio");
  await page.mouse.move(c.x, c.y);
  await page.mouse.wheel(0, -100);
  await settle(page);
  assert.equal(await appValue(page, "fet_ratio"), 1);
  await page.keyboard.down("Shift");
  await page.mouse.wheel(0, -100);
  await page.keyboard.up("Shift");
  await settle(page);
  assert.equal(await appValue(page, "fet_ratio"), 2);
  assert.equal(await page.inputValue("#edit-fet_ratio"), "12:1");
  await page.closeAll();
});

test("double click and Ctrl-click reset a dial to its default", async () => {
  const page = await openPage(session.browser, session.url);
  await chooseMode(page, 1);
  await page.fill("#edit-vca_threshold", "-30");
  await page.press("#edit-vca_threshold", "Enter");
  await settle(page);
  assert.ok(near(await appValue(page, "vca_threshold"), -30, 1e-4));
  await page.dblclick("#knob-vca_threshold");
  await settle(page);
  assert.equal(await appValue(page, "vca_threshold"), schema.vca_threshold.initial);
  await page.fill("#edit-vca_makeup", "6");
  await page.press("#edit-vca_makeup", "Enter");
  await page.click("#knob-vca_makeup", { modifiers: ["Control"] });
  await settle(page);
  assert.equal(await appValue(page, "vca_makeup"), schema.vca_makeup.initial);
  await page.closeAll();
});

// One step from each end of every dial's turn: [id, from Home, from End, the
// same two with Shift]. Each reaches the next value that the range holds in
// its direction, also where the step is finer than the grid: the low end of
// the skewed ranges, headroom's whole decibels, FET timing with Shift.
const endSteps = [
  ["vox_comp", -0.4, -35.6, -0.1, -35.9],
  ["vox_gain", -35.6, -0.4, -35.9, -0.1],
  ["vox_gate", -79.2, -0.8, -79.8, -0.2],
  ["vox_mix", 1, 99, 0.2, 99.8],
  ["vca_threshold", -59.4, -0.6, -59.9, -0.1],
  ["vca_ratio", 1.01, 19.53, 1.01, 19.91],
  ["vca_attack", 0.02, 291.51, 0.02, 298.29],
  ["vca_release", 1.1, 1943.4, 1.1, 1988.6],
  ["vca_makeup", -23.5, 23.5, -23.9, 23.9],
  ["vca_sidechain_hp", 1, 972, 1, 994],
  ["vca_stereo_link", 1, 99, 0.2, 99.8],
  ["vca_mix", 1, 99, 0.2, 99.8],
  ["vca_output_trim", -17.6, 17.6, -17.9, 17.9],
  ["fet_input", 0.5, 47.5, 0.1, 47.9],
  ["fet_output", 0.5, 47.5, 0.1, 47.9],
  ["fet_attack", 1.1, 6.9, 1.1, 6.9],
  ["fet_release", 1.1, 6.9, 1.1, 6.9],
  ["headroom", 5, 27, 5, 27],
  ["fet_sidechain_hp", 1, 972, 1, 994],
  ["fet_ratio", 1, 3, 1, 3],
  ["fet_mix", 1, 99, 0.2, 99.8],
  ["fet_output_trim", -17.6, 17.6, -17.9, 17.9],
  ["opto_gain", 1, 99, 0.2, 99.8],
  ["opto_peak_reduction", 1, 99, 0.2, 99.8],
  ["opto_sidechain_hp", 1, 972, 1, 994],
  ["opto_stereo_link", 1, 99, 0.2, 99.8],
  ["opto_mix", 1, 99, 0.2, 99.8],
  ["opto_output_trim", -17.6, 17.6, -17.9, 17.9],
];

// Ways to step a dial by one notch, up (+1) or down (-1) its turn.
const stepInputs = [
  ["wheel", async (page, id, direction, fine) => {
    const c = await dialCentre(page, id);
    await page.mouse.move(c.x, c.y);
    if (fine) await page.keyboard.down("Shift");
    await page.mouse.wheel(0, direction > 0 ? -100 : 100);
    if (fine) await page.keyboard.up("Shift");
  }],
  ["Arrow Up / Down", async (page, id, direction, fine) => {
    await page.focus("#knob-" + id);
    await page.keyboard.press((fine ? "Shift+" : "") + (direction > 0 ? "ArrowUp" : "ArrowDown"));
  }],
  ["Arrow Right / Left", async (page, id, direction, fine) => {
    await page.focus("#knob-" + id);
    await page.keyboard.press((fine ? "Shift+" : "") + (direction > 0 ? "ArrowRight" : "ArrowLeft"));
  }],
];

// The value on the page and in the preview's state, in one look.
const values = (page, id) => page.evaluate(async (key) => ({
  page: window.__keltoComp.values[key],
  preview: (await window.__compPreview.call("state", {})).values[key],
}), id);

test("a wheel notch or arrow key from either end of every dial reaches the next value in its direction", async () => {
  const page = await openPage(session.browser, session.url);
  for (const [mode, main, small] of modes) {
    await chooseMode(page, mode);
    for (const id of [...main, ...small]) {
      const row = endSteps.find(([rowId]) => rowId === id);
      assert.ok(row, `${id} has no row`);
      const [, fromHome, fromEnd, fineFromHome, fineFromEnd] = row;
      const d = schema[id];
      const ends = { Home: valueOfPosition(id, d, 0), End: valueOfPosition(id, d, 1) };
      const cases = [["Home", +1, false, fromHome], ["End", -1, false, fromEnd],
                     ["Home", +1, true, fineFromHome], ["End", -1, true, fineFromEnd]];
      for (const [name, move] of stepInputs) {
        for (const [end, direction, fine, expected] of cases) {
          const what = `${id} ${name}${fine ? " with Shift" : ""} from ${end}`;
          await page.focus("#knob-" + id);
          await page.keyboard.press(end);
          await move(page, id, direction, fine);
          await settle(page);
          const moved = await values(page, id);
          assert.ok(near(moved.page, expected, 1e-4), `${what}: ${moved.page}, expected ${expected}`);
          assert.ok(near(moved.preview, expected, 1e-4), `${what}: preview state ${moved.preview}`);

          // Past the end the step has nowhere to go.
          if (fine) continue;
          await page.focus("#knob-" + id);
          await page.keyboard.press(end);
          await move(page, id, -direction, fine);
          await settle(page);
          const stayed = await values(page, id);
          assert.ok(near(stayed.page, ends[end], 1e-4) && near(stayed.preview, ends[end], 1e-4),
                    `${what}: moved past the end to ${JSON.stringify(stayed)}`);
        }
      }
    }
  }
  assert.deepEqual(page.errors, []);
  await page.closeAll();
});

// Leaving a text field without a committed change: [id, typed text, how the
// field is left, the readout it shows then]. Escape, a click elsewhere after a
// refusal, Tab after a refusal, and Enter on the value the dial already has.
const isInvalid = (page, id) => page.$eval(`.knob[data-parameter="${id}"]`, (n) => n.classList.contains("invalid"));
const leaveClick = (page) => page.click(".brand");
const leavings = [
  ["vca_threshold", "-30 dB", (page, id) => page.press("#edit-" + id, "Escape"), "0.0"],
  ["vca_attack", "5 ms", (page, id) => page.press("#edit-" + id, "Escape"), "30.00"],
  ["vca_mix", "abc", async (page, id) => {
    await page.press("#edit-" + id, "Enter");
    assert.equal(await isInvalid(page, id), true, "abc was not refused");
    await leaveClick(page);
  }, "100.0"],
  ["vca_ratio", "30", async (page, id) => page.press("#edit-" + id, "Tab"), "2.00"],
  ["vca_sidechain_hp", "0 Hz", (page, id) => page.press("#edit-" + id, "Enter"), "OFF"],
  ["vca_release", "150 ms", (page, id) => page.press("#edit-" + id, "Enter"), "150.0"],
  ["vox_gate", "-80", (page, id) => page.press("#edit-" + id, "Enter"), "OFF"],
  ["fet_ratio", "3:1", async (page, id) => {
    await page.press("#edit-" + id, "Enter");
    await leaveClick(page);
  }, "4:1"],
  ["fet_input", "30", (page, id) => page.press("#edit-" + id, "Enter"), "30.0"],
  ["fet_input", "31", (page, id) => page.press("#edit-" + id, "Escape"), "30.0"],
];

test("outside editing a text field shows the dial's readout, with no error mark", async () => {
  const page = await openPage(session.browser, session.url);
  const modeOf = (id) => (id.startsWith("vox") ? 0 : id.startsWith("vca") ? 1 : id.startsWith("fet") ? 2 : 3);
  for (const [id, typed, leave, readout] of leavings) {
    await chooseMode(page, modeOf(id));
    const before = await appValue(page, id);
    await page.click("#edit-" + id);
    await page.keyboard.press("Control+a");
    await page.keyboard.type(typed);
    await leave(page, id);
    await settle(page);
    const what = `${id} "${typed}"`;
    assert.notEqual(await page.evaluate(() => document.activeElement.id), "edit-" + id, what + ": still focused");
    assert.equal(await page.inputValue("#edit-" + id), readout, what);
    assert.equal(await isInvalid(page, id), false, what + ": error mark left on");
    assert.ok(near(await appValue(page, id), before, 1e-4), what + ": the value changed");
  }
  assert.deepEqual(page.errors, []);
  await page.closeAll();
});
