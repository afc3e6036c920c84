// The history plot and meters, fed by frames.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSession, openPage, settle } from "./support/page.mjs";

const session = pageSession();

// Sends frames the way the page receives them in preview.
const feed = (page, meters) => page.evaluate((list) => {
  for (const meter of list) window.dispatchEvent(new CustomEvent("compPreviewFrame", { detail: { meter } }));
}, meters);
const frames = (page) => page.evaluate(() => window.__keltoComp.visual.frames.map((f) => f.time));
const series = (start, count, step, meter) =>
  Array.from({ length: count }, (_, i) => ({ time: start + i * step, input: -20, output: -22, gr: 3, ...meter }));

test("meters show the latest values, holds and clip marks until peaks are cleared", async () => {
  const page = await openPage(session.browser, session.url);
  await feed(page, [{ time: 100, input: -100, output: -89.9, gr: 0 }]);
  assert.equal(await page.textContent("#meter-input"), "−∞");
  assert.equal(await page.textContent("#meter-output"), "-89.9");
  assert.equal(await page.textContent("#meter-gr"), "0.0");

  await feed(page, [{ time: 133, input: 0.5, output: -6, gr: 30 }, { time: 166, input: -30, output: -30, gr: 2 }]);
  assert.equal(await page.textContent("#meter-input"), "-30.0");
  assert.equal(await page.textContent("#meter-gr"), "-2.0");
  assert.equal(await page.$eval("#meter-input", (e) => e.classList.contains("clipped")), true);
  assert.equal(await page.getAttribute("#meter-input", "title"), "CLIP");
  assert.equal(await page.$eval("#meter-output", (e) => e.classList.contains("clipped")), false);
  assert.equal(await page.getAttribute("#meter-output", "title"), "-6.0 dB");
  // Fills: input at -30 dBFS shows half the bar; GR 2 dB fills 1/12 from the top.
  assert.equal(await page.$eval('[data-meter="input"] .meter-fill', (e) => e.style.clipPath), "inset(50% 0px 0px)");
  assert.equal(await page.$eval('[data-meter="gr"] .meter-fill', (e) => e.style.clipPath), "inset(0px 0px 91.67%)");
  // The GR hold (30 dB) pins its line to the bottom; the output hold at -6 sits at 10 %.
  assert.equal(await page.$eval('[data-meter="gr"] .peak-line', (e) => e.style.top), "100%");
  assert.equal(await page.$eval('[data-meter="output"] .peak-line', (e) => e.style.top), "10%");

  await page.click("#clear-peaks");
  assert.equal(await page.$eval("#meter-input", (e) => e.classList.contains("clipped")), false);
  assert.equal(await page.getAttribute("#meter-input", "title"), "-100.0 dB");
  await page.closeAll();
});

// The GR readout as a release runs out: [gain reduction, readout].
const grReadouts = [[3, "-3.0"], [0.26, "-0.3"], [0.06, "-0.1"], [0.04, "0.0"], [0.0001, "0.0"], [0, "0.0"],
                    [-0.02, "0.0"]];

test("a gain reduction that rounds to 0.0 reads 0.0, never -0.0", async () => {
  const page = await openPage(session.browser, session.url);
  let time = 100;
  for (const [gr, text] of grReadouts) {
    await feed(page, [{ time: (time += 33), input: -20, output: -22, gr }]);
    assert.equal(await page.textContent("#meter-gr"), text, `GR ${gr}`);
  }
  await page.closeAll();
});

test("history: same-time frames replace each other, gaps over 1.5 s restart the curves", async () => {
  const page = await openPage(session.browser, session.url);
  await feed(page, series(1000, 3, 33));
  await feed(page, [{ time: 1066, input: -10, output: -12, gr: 1 }]);
  assert.deepEqual(await frames(page), [1000, 1033, 1066]);
  assert.equal(await page.evaluate(() => window.__keltoComp.visual.frames[2].input), -10);

  await feed(page, [{ time: 1066 + 1400, input: -10, output: -12, gr: 1 }]);
  assert.equal((await frames(page)).length, 4, "a 1.4 s pause must not restart");
  await feed(page, [{ time: 1066 + 1400 + 1600, input: -10, output: -12, gr: 1 }]);
  assert.deepEqual(await frames(page), [1066 + 3000]);
  await feed(page, [{ time: 10, input: -10, output: -12, gr: 1 }]);
  assert.deepEqual(await frames(page), [10], "time running backwards must restart");
  await page.closeAll();
});

test("history keeps one frame older than the span; the span label cycles 6, 10 and 2 s", async () => {
  const page = await openPage(session.browser, session.url);
  await feed(page, series(0, 400, 33));
  const times = await frames(page);
  const newest = 399 * 33;
  assert.ok(times[0] <= newest - 6000 && times[1] > newest - 6000, `${times[0]} ${times[1]}`);

  for (const [label, span] of [["Last 10 s", 10000], ["Last 2 s", 2000], ["Last 6 s", 6000]]) {
    await page.click(".history-duration");
    await settle(page);
    assert.equal(await page.textContent(".history-duration"), label);
    assert.equal(await page.evaluate(() => window.__keltoComp.ui.historySpan), span);
  }
  await page.closeAll();
});

test("freezing keeps the plotted frames while meters go on; resuming starts afresh", async () => {
  const page = await openPage(session.browser, session.url);
  await feed(page, series(0, 10, 33));
  await page.click("#pause");
  assert.equal(await page.getAttribute("#pause", "aria-pressed"), "true");
  assert.equal(await page.getAttribute("#pause", "aria-label"), "Resume history");
  assert.equal(await page.getAttribute("#pause svg", "data-icon-name"), "play");
  await feed(page, [{ time: 330, input: -3, output: -4, gr: 6 }]);
  assert.equal((await frames(page)).length, 10);
  assert.equal(await page.textContent("#meter-input"), "-3.0");
  await page.click("#pause");
  assert.equal(await page.getAttribute("#pause svg", "data-icon-name"), "pause");
  assert.deepEqual(await frames(page), []);
  await page.closeAll();
});

test("range menus: keyboard opens, moves with wrap-around, chooses and returns the focus", async () => {
  const page = await openPage(session.browser, session.url);
  await page.focus("#gr-range");
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.isVisible("#gr-range-menu"), true);
  assert.equal(await page.getAttribute("#gr-range", "aria-expanded"), "true");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.value), "12");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.value), "6", "no wrap-around");
  await page.keyboard.press("End");
  await page.keyboard.press("Enter");
  await settle(page);
  assert.equal(await page.textContent("#gr-range"), "GR 24 dB");
  assert.equal(await page.evaluate(() => document.activeElement.id), "gr-range");
  assert.equal(await page.evaluate(() => window.__compPreview.call("state").then((s) => s.ui.grRange)), 24);

  await page.click("#level-range");
  await page.keyboard.press("Escape");
  assert.equal(await page.isHidden("#level-range-menu"), true);
  await page.click("#level-range");
  await page.click('#level-range-menu [data-value="30"]');
  await settle(page);
  assert.equal(await page.textContent("#level-range"), "IN/OUT ×2");
  await page.click("#level-range");
  await page.mouse.click(500, 650);
  assert.equal(await page.isHidden("#level-range-menu"), true, "a press outside must close the menu");
  await page.closeAll();
});

test("layer boxes go to the interface settings; hovering the plot reads the nearest frame", async () => {
  const page = await openPage(session.browser, session.url);
  await page.uncheck('.plot-tools input[value="gr"]');
  await settle(page);
  assert.deepEqual(await page.evaluate(() => window.__compPreview.call("state").then((s) => s.ui.layers)),
                   { input: true, output: true, gr: false });
  assert.equal(await page.$eval('.layer-gr', (l) => l.classList.contains("unchecked")), true);

  const now = await page.evaluate(() => performance.now());
  await feed(page, series(now - 990, 31, 33, { input: -18.25, output: -20.5, gr: 4.25 }));
  const box = await page.locator("#history").boundingBox();
  await page.mouse.move(box.x + box.width - 16, box.y + 100);
  await page.waitForSelector("#history-point:not([hidden])");
  assert.equal(await page.textContent("#history-point"), "0.00 s   IN -18.3   OUT -20.5 dBFS   GR −4.3 dB");
  await page.mouse.move(box.x + box.width / 2, box.y - 60);
  assert.equal(await page.isHidden("#history-point"), true);
  await page.closeAll();
});

test("hiding the graph moves the meters beside the controls; they keep moving and keep their holds", async () => {
  const page = await openPage(session.browser, session.url);
  await feed(page, [{ time: 100, input: -6, output: -8, gr: 5 }]);
  await page.click("#visual-toggle");
  await settle(page);
  assert.equal(await page.isHidden("#history"), true);
  assert.equal(await page.$eval(".comp-meters", (m) => m.parentElement.classList.contains("comp-workspace")), true);
  assert.equal(await page.$eval(".instrument", (m) => m.offsetHeight), 428);
  const meters = await page.locator(".comp-meters").boundingBox();
  assert.ok(meters.width > 100 && meters.y > 100, JSON.stringify(meters));
  await feed(page, [{ time: 133, input: -12, output: -14, gr: 1 }]);
  assert.equal(await page.textContent("#meter-input"), "-12.0");
  assert.equal(await page.getAttribute("#meter-input", "title"), "-6.0 dB");
  await page.click("#visual-toggle");
  await settle(page);
  assert.equal(await page.$eval(".comp-meters", (m) => m.parentElement.classList.contains("sound-section")), true);
  await page.closeAll();
});

test("the preview fixture draws a decaying curve and stops on request", async () => {
  const page = await openPage(session.browser, session.url);
  await page.evaluate(() => window.postMessage({ kind: "fixture", value: true }, location.origin));
  await page.waitForFunction(() => window.__keltoComp.visual.frames.length > 10);
  const grs = await page.evaluate(() => window.__keltoComp.visual.frames.map((f) => f.gr));
  assert.ok(grs.every((g) => g > 2 && g <= 5), JSON.stringify(grs));
  await page.evaluate(() => window.postMessage({ kind: "fixture", value: false }, location.origin));
  await page.waitForFunction(() => window.__fixtureTimer === undefined);
  assert.equal(await page.textContent("#meter-input"), "−∞");
  await page.closeAll();
});
