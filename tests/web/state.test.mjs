// Preview mode: undo and redo, A/B, presets and settings.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSession, openPage, appValue, previewState, chooseMode, settle } from "./support/page.mjs";
import { near } from "./support/oracle.mjs";

const session = pageSession();

async function typeValue(page, id, text) {
  await page.fill("#edit-" + id, text);
  await page.press("#edit-" + id, "Enter");
  await settle(page);
}

test("undo and redo by buttons and shortcuts step through the edits", async () => {
  const page = await openPage(session.browser, session.url);
  assert.equal(await page.isDisabled("#undo"), true);
  assert.equal(await page.isDisabled("#redo"), true);
  await typeValue(page, "vca_threshold", "-10");
  await typeValue(page, "vca_threshold", "-20");
  assert.equal(await page.isDisabled("#undo"), false);

  await page.click("#undo");
  await settle(page);
  assert.ok(near(await appValue(page, "vca_threshold"), -10, 1e-4));
  assert.equal(await page.inputValue("#edit-vca_threshold"), "-10.0");
  assert.equal(await page.isDisabled("#redo"), false);

  await page.focus("#knob-vca_ratio");
  await page.keyboard.press("Control+z");
  await settle(page);
  assert.equal(await appValue(page, "vca_threshold"), 0);
  assert.equal(await page.isDisabled("#undo"), true);

  await page.keyboard.press("Control+Shift+z");
  await settle(page);
  assert.ok(near(await appValue(page, "vca_threshold"), -10, 1e-4));
  await page.keyboard.press("Control+y");
  await settle(page);
  assert.ok(near(await appValue(page, "vca_threshold"), -20, 1e-4));
  assert.equal(await page.isDisabled("#redo"), true);
  await page.closeAll();
});

// Shortcuts that must do nothing: [description, set-up, key].
const ignoredShortcuts = [
  ["in the preset search field", async (page) => {
    await page.click("#preset-open");
    await page.focus("#preset-search");
  }, "Control+z"],
  ["with the settings dialog open", async (page) => {
    await page.click("#settings");
  }, "Control+z"],
  ["with Alt held", async () => {}, "Control+Alt+z"],
  ["Ctrl+Shift+Y", async () => {}, "Control+Shift+y"],
  ["in a dial's text field", async (page) => {
    await page.focus("#edit-vca_ratio");
  }, "Control+z"],
];

for (const [name, setUp, key] of ignoredShortcuts) {
  test(`the undo shortcut does nothing ${name}`, async () => {
    const page = await openPage(session.browser, session.url);
    await typeValue(page, "vca_threshold", "-10");
    await page.click("#undo");
    await settle(page);
    await setUp(page);
    await page.keyboard.press(key);
    await page.waitForTimeout(100);
    await settle(page);
    assert.equal(await appValue(page, "vca_threshold"), 0, "value changed");
    assert.equal((await previewState(page)).canRedo, true, "redo was used");
    await page.closeAll();
  });
}

test("A/B: each slot keeps its own settings, copy fills the other slot", async () => {
  const page = await openPage(session.browser, session.url);
  await typeValue(page, "vca_threshold", "-12");
  await page.click('.ab-switch input[value="B"] + span');
  await settle(page);
  assert.equal((await previewState(page)).ab, "B");
  assert.equal(await page.isChecked('.ab-switch input[value="B"]'), true);
  assert.equal(await appValue(page, "vca_threshold"), 0, "B starts from the defaults");
  await typeValue(page, "vca_threshold", "-30");
  await page.click('.ab-switch input[value="A"] + span');
  await settle(page);
  assert.ok(near(await appValue(page, "vca_threshold"), -12, 1e-4));
  await page.click("#copy-ab");
  await settle(page);
  await page.click('.ab-switch input[value="B"] + span');
  await settle(page);
  assert.ok(near(await appValue(page, "vca_threshold"), -12, 1e-4), "copy did not reach B");
  await page.closeAll();
});

test("bypass and mode are one undoable change each", async () => {
  const page = await openPage(session.browser, session.url);
  await page.click("#bypass");
  await settle(page);
  assert.equal(await page.getAttribute("#bypass", "aria-pressed"), "true");
  assert.equal((await previewState(page)).values.global_bypass, 1);
  await chooseMode(page, 3);
  assert.equal(await page.getAttribute(".instrument", "data-mode"), "opto");
  await page.click("#undo");
  await settle(page);
  assert.equal(await page.evaluate(() => window.__keltoComp.mode), 1);
  assert.equal(await page.getAttribute(".instrument", "data-mode"), "vca");
  assert.equal(await page.getAttribute("#bypass", "aria-pressed"), "true");
  await page.closeAll();
});

test("presets: the browser lists the mode's factory presets and filters by search", async () => {
  const page = await openPage(session.browser, session.url);
  const snapshot = await page.evaluate(() => fetch("parameter-schema.json").then((r) => r.json()));
  for (const mode of [1, 2]) {
    await chooseMode(page, mode);
    await page.click("#preset-open");
    const names = await page.$$eval("#preset-list .preset-item", (b) => b.map((x) => x.textContent));
    assert.deepEqual(names, snapshot.presets.filter((p) => p.mode === mode).map((p) => p.name));
    assert.equal(await page.textContent("#preset-list h3"), "Factory presets");
    await page.fill("#preset-search", "drum");
    const filtered = await page.$$eval("#preset-list .preset-item", (b) => b.map((x) => x.textContent));
    assert.deepEqual(filtered, names.filter((n) => n.toLowerCase().includes("drum")));
    await page.fill("#preset-search", "no such preset");
    assert.equal(await page.textContent("#preset-list"), "No matching presets");
    await page.fill("#preset-search", "");
    await page.click("#presets-dialog .dialog-close");
  }

  // Loading is refused in preview; the dialog stays open and shows why.
  await page.click("#preset-open");
  await page.click("#preset-list .preset-item >> nth=1");
  await page.waitForFunction(() => !document.getElementById("notification").hidden);
  assert.equal(await page.textContent("#notification"), "Preset file operations are available in the plugin.");
  assert.equal(await page.evaluate(() => document.getElementById("presets-dialog").open), true);
  await page.closeAll();
});

test("preset arrows cycle the mode's factory presets", async () => {
  const page = await openPage(session.browser, session.url);
  // Record what the arrows ask for; the preview refuses the load itself.
  await page.evaluate(() => {
    window.__loads = [];
    const call = window.__compPreview.call;
    window.__compPreview.call = (command, data) => {
      if (command === "loadPreset") window.__loads.push(data.id);
      return call(command, data);
    };
  });
  const ids = await page.evaluate(() => window.__keltoComp.presets.filter((p) => p.mode === 1 && !p.user).map((p) => p.id));
  await page.click("#preset-next");
  await settle(page);
  await page.click("#preset-prev");
  await settle(page);
  // "Default Settings" is the first VCA preset: next is the second, previous wraps to the last.
  assert.deepEqual(await page.evaluate(() => window.__loads), [ids[1], ids[ids.length - 1]]);

  // A name that matches none: next loads the first, previous the second-to-last.
  await page.evaluate(() => {
    window.__keltoComp.state.preset = "ANALYZE / VCA";
    window.__loads = [];
  });
  await page.click("#preset-next");
  await settle(page);
  await page.click("#preset-prev");
  await settle(page);
  assert.deepEqual(await page.evaluate(() => window.__loads), [ids[0], ids[ids.length - 2]]);
  await page.closeAll();
});

test("save: the field starts with the preset name; a refusal shows under the field and keeps the dialog", async () => {
  const page = await openPage(session.browser, session.url);
  await page.click("#preset-save");
  assert.equal(await page.inputValue("#save-name"), "Default Settings");
  await page.fill("#save-name", "My vocal");
  await page.click("#save-form button[type=submit]");
  await page.waitForFunction(() => document.getElementById("save-error").textContent !== "");
  assert.equal(await page.textContent("#save-error"), "Preset file operations are available in the plugin.");
  assert.equal(await page.evaluate(() => document.getElementById("save-dialog").open), true);

  // The Chinese interface gets the Chinese refusal.
  await page.click("#save-dialog .dialog-close");
  await page.evaluate(() => window.__keltoComp.preference("language", "zh"));
  await settle(page);
  await page.click("#preset-save");
  await page.click("#save-form button[type=submit]");
  await page.waitForFunction(() => document.getElementById("save-error").textContent !== "");
  assert.equal(await page.textContent("#save-error"), "预设文件操作请在插件中使用。");
  await page.closeAll();
});

test("settings: theme, language, tips, scale and history follow the radios and reach the state", async () => {
  const page = await openPage(session.browser, session.url);
  await page.click("#settings");
  await page.check('#settings-dialog input[name="theme"][value="dark"]');
  await settle(page);
  assert.equal(await page.getAttribute("html", "data-theme"), "dark");
  assert.equal((await previewState(page)).ui.theme, "dark");

  await page.check('#settings-dialog input[name="language"][value="zh"]');
  await settle(page);
  assert.equal(await page.getAttribute("html", "lang"), "zh");
  assert.equal(await page.textContent("#settings-title"), "设置");
  assert.equal(await page.textContent(`.knob[data-parameter="vca_threshold"] .knob-label`), "阈值");
  assert.equal(await page.getAttribute("#undo", "aria-label"), "撤销");

  // Tips in English while the interface stays Chinese.
  await page.check('#settings-dialog input[name="tips"][value="en"]');
  await settle(page);
  assert.equal(await page.getAttribute(`.knob[data-parameter="vca_threshold"]`, "aria-description"),
               "Lower the threshold for more compression.");
  assert.equal(await page.getAttribute(`.knob[data-parameter="vca_mix"]`, "aria-description"),
               "Blend original and compressed sound; 100% is fully compressed.");
  assert.equal(await page.textContent("#settings-title"), "设置");

  await page.check('#settings-dialog input[name="scale"][value="1.25"]');
  await settle(page);
  assert.equal((await previewState(page)).ui.scale, 1.25);
  assert.equal(await page.isChecked('#settings-dialog input[name="scale"][value="1.25"]'), true);
  await page.click("#reset-window");
  await settle(page);
  assert.equal((await previewState(page)).ui.scale, 1);

  await page.uncheck("#history-enabled");
  await settle(page);
  assert.equal((await previewState(page)).ui.history, false);
  assert.equal(await page.getAttribute("#visual-toggle", "aria-pressed"), "false");
  assert.equal(await page.isHidden(".sound-section"), true);
  const frame = await page.$eval("#app", (a) => ({ height: a.offsetHeight, transform: a.style.transform }));
  assert.equal(frame.height, 444);
  assert.equal(await page.$eval(".comp-meters", (m) => m.parentElement.className), "comp-workspace");
  await page.closeAll();
});

test("the frame scales to the window and centres", async () => {
  const page = await openPage(session.browser, session.url, { viewport: { width: 880, height: 900 } });
  const box = await page.locator("#app").boundingBox();
  assert.ok(near(box.width, 880, 0.5), `width ${box.width}`);
  assert.ok(near(box.height, 600, 0.5), `height ${box.height}`);
  assert.ok(near(box.y, 150, 0.5), `top ${box.y}`);
  assert.ok(near(await page.evaluate(() => window.__keltoComp.scale), 0.8));
  await page.closeAll();
});

test("the help manual opens the shared and current mode's sections; tooltips appear after a pause", async () => {
  const page = await openPage(session.browser, session.url);
  await chooseMode(page, 2);
  await page.click("#settings");
  await page.click("#help");
  assert.equal(await page.evaluate(() => document.getElementById("settings-dialog").open), false);
  const open = await page.$$eval("#manual-content details", (d) => d.map((x) => [x.dataset.manual, x.open]));
  assert.deepEqual(open, [["common", true], ["lev", false], ["vca", false], ["fet", true], ["opto", false]]);
  await page.click("#help-dialog .back-to-settings");
  assert.equal(await page.evaluate(() => document.getElementById("settings-dialog").open), true);
  await page.click("#settings-dialog .dialog-close");

  await page.hover("#knob-fet_ratio");
  await page.waitForSelector("#tooltip:not([hidden])");
  assert.equal(await page.textContent("#tooltip"), "Higher ratios compress harder; ALL is the most aggressive.");
  await page.mouse.move(5, 5);
  assert.equal(await page.isHidden("#tooltip"), true);

  await page.evaluate(() => window.__keltoComp.preference("tips", "off"));
  await settle(page);
  await page.hover("#knob-fet_attack");
  await page.waitForTimeout(800);
  assert.equal(await page.isHidden("#tooltip"), true);
  await page.closeAll();
});
