// The compatibility script: the page still works without the engine features
// it can replace, and script errors show the banner.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { pageSession, openPage, appValue, settle, chooseMode } from "./support/page.mjs";

// A copy of the page whose script throws while loading.
const brokenPage = async (dir) => {
  const index = await readFile(dir + "/index.html", "utf8");
  return { "/broken.html": index.replace('<script src="app.js" defer></script>',
                                         '<script>window.__brokenPage = true; undefinedFunctionCall();</script>') };
};
const session = pageSession(brokenPage);

// The space between the first two visible mode buttons is the gap.
const modeGapIs = (gap) => {
  const [a, b] = Array.from(document.querySelectorAll(".modes label")).filter((l) => !l.hidden);
  return Math.abs(b.getBoundingClientRect().left - a.getBoundingClientRect().right - gap) < 0.6;
};

const removeFeatures = () => {
  delete HTMLDialogElement.prototype.showModal;
  delete window.ResizeObserver;
  window.__KELTO_FORCE_LEGACY_FLEX_GAP = true;
};

test("without showModal and ResizeObserver, with forced flex-gap emulation, the page works", async () => {
  const page = await openPage(session.browser, session.url, { init: [removeFeatures] });
  assert.deepEqual(await page.evaluate(() => window.__keltoCompatibility), { target: "safari13", installed: true });
  assert.equal(await page.evaluate(() => typeof window.ResizeObserver), "function");
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains("kelto-legacy-flex-gap")), true);

  // Dialogs open through the polyfill and close again.
  await page.click("#settings");
  assert.equal(await page.evaluate(() => document.getElementById("settings-dialog").open), true);
  assert.equal(await page.isVisible("#settings-dialog"), true);
  await page.check('#settings-dialog input[name="theme"][value="dark"]');
  await settle(page);
  assert.equal(await page.getAttribute("html", "data-theme"), "dark");
  await page.click("#settings-dialog .dialog-close");
  assert.equal(await page.isHidden("#settings-dialog"), true);

  // Dials draw (through the polyfilled observer) and take input.
  await page.fill("#edit-vca_threshold", "-15");
  await page.press("#edit-vca_threshold", "Enter");
  await settle(page);
  assert.ok(Math.abs((await appValue(page, "vca_threshold")) + 15) < 1e-4);
  assert.ok(await page.$eval("#knob-vca_threshold canvas", (c) => c.width > 0));

  // Gaps became margins: the mode buttons stand 6 px apart once the
  // emulation's next run has followed the start-up changes.
  await page.waitForFunction(modeGapIs, 6);
  const margin = await page.$eval(".modes label:nth-child(2)", (l) => l.style.marginLeft);
  assert.match(margin, /calc/);
  assert.deepEqual(page.errors, []);
  await page.closeAll();
});

test("flex-gap emulation leaves automatic margins alone and follows hidden children", async () => {
  const page = await openPage(session.browser, session.url, { init: [removeFeatures] });
  // #visual-toggle is pushed right by an automatic margin.
  assert.equal(await page.$eval("#visual-toggle", (b) => b.style.marginLeft), "");
  await page.waitForFunction(modeGapIs, 6);
  await page.evaluate(() => { document.querySelector(".modes label:nth-child(2)").hidden = true; });
  // The next run gives the hidden child its own margin back.
  await page.waitForFunction(() => document.querySelector(".modes label:nth-child(2)").style.marginLeft === "");
  await page.waitForFunction(modeGapIs, 6);
  await page.closeAll();
});

test("in a current engine nothing is emulated", async () => {
  const page = await openPage(session.browser, session.url);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains("kelto-legacy-flex-gap")), false);
  assert.equal(await page.$eval(".modes label:nth-child(2)", (l) => l.style.marginLeft), "");
  await page.closeAll();
});

test("language polyfills fill only what is missing", async () => {
  const page = await openPage(session.browser, session.url, { init: [() => {
    delete Object.hasOwn;
    delete Array.prototype.at;
    delete window.structuredClone;
    delete Element.prototype.replaceChildren;
    delete crypto.randomUUID;
  }] });
  const results = await page.evaluate(() => {
    const div = document.createElement("div");
    div.append(document.createElement("span"));
    div.replaceChildren("text", document.createElement("b"));
    return {
      hasOwn: [Object.hasOwn({ a: 1 }, "a"), Object.hasOwn({}, "toString")],
      at: [[1, 2, 3].at(-1), [1, 2, 3].at(5)],
      clone: structuredClone({ a: [1, { b: 2 }] }),
      children: div.childNodes.length + ":" + div.textContent,
      uuid: crypto.randomUUID(),
    };
  });
  assert.deepEqual(results.hasOwn, [true, false]);
  assert.deepEqual(results.at, [3, undefined]);
  assert.deepEqual(results.clone, { a: [1, { b: 2 }] });
  assert.equal(results.children, "2:text");
  assert.match(results.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  await page.closeAll();
});

test("a script error while loading shows the banner with its message", async () => {
  const page = await openPage(session.browser, session.url + "broken.html", { ready: false });
  await page.waitForSelector("#kelto-startup-error");
  const text = await page.textContent("#kelto-startup-error");
  assert.ok(text.startsWith("界面加载异常，请记录此信息并重新打开插件："), text);
  assert.match(text, /undefinedFunctionCall/);
  assert.equal(await page.getAttribute("#kelto-startup-error", "role"), "alert");
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains("native-loading")), false);
  const style = await page.$eval("#kelto-startup-error", (e) => getComputedStyle(e).position);
  assert.equal(style, "fixed");
  await page.closeAll();
});

test("a snapshot that cannot be read stops start-up with a toast", async () => {
  const context = await session.browser.newContext();
  const page = await context.newPage();
  await page.route("**/parameter-schema.json", (route) => route.fulfill({ status: 200, body: "{not json" }));
  await page.goto(session.url);
  await page.waitForFunction(() => !document.getElementById("notification").hidden);
  assert.notEqual(await page.textContent("#notification"), "");
  assert.equal(await page.$$eval("#controls .knob", (k) => k.length), 0);
  await context.close();
});

// Boxes of every shown element of the frame, rounded to half pixels.
const frameBoxes = () => Array.from(document.querySelectorAll(".instrument *"))
  .filter((e) => e.getClientRects().length > 0)
  .map((e) => {
    const r = e.getBoundingClientRect();
    const where = e.id ? "#" + e.id : e.tagName.toLowerCase() + "." + Array.from(e.classList).join(".");
    return where + " " + [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 2) / 2).join(",");
  });

test("under flex-gap emulation every mode lays out as with native gaps, graph shown and hidden", async () => {
  const native = await openPage(session.browser, session.url);
  const emulated = await openPage(session.browser, session.url, { init: [removeFeatures] });
  await emulated.evaluate(`window.__frameBoxes = ${frameBoxes}`);
  for (const history of [true, false]) {
    for (const page of [native, emulated]) {
      await page.setViewportSize({ width: 1100, height: history ? 750 : 444 });
      await page.evaluate((h) => window.__keltoComp.preference("history", h), history);
    }
    for (let mode = 0; mode < 4; mode++) {
      for (const page of [native, emulated]) {
        await chooseMode(page, mode);
        await settle(page);
      }
      const expected = await native.evaluate(frameBoxes);
      // The emulation follows the rebuilt layout on its next animation frame.
      await emulated.waitForFunction((want) => {
        const boxes = window.__frameBoxes();
        return boxes.length === want.length && boxes.every((b, i) => b === want[i]);
      }, expected, { timeout: 5000 }).catch(() => {});
      const got = await emulated.evaluate(frameBoxes);
      assert.equal(got.length, expected.length);
      const differ = got.map((b, i) => [b, expected[i]]).filter(([b, e]) => b !== e).slice(0, 5);
      assert.deepEqual(differ, [], `mode ${mode}, graph ${history ? "shown" : "hidden"}`);
    }
  }
  await native.closeAll();
  await emulated.closeAll();
});

test("flex-gap emulation follows a control shown in the same frame right after one of its runs", async () => {
  const page = await openPage(session.browser, session.url, { init: [removeFeatures] });
  await page.waitForFunction(modeGapIs, 6);
  const second = ".modes label:nth-child(2)";
  await page.evaluate((s) => { document.querySelector(s).hidden = true; }, second);
  await page.waitForFunction((s) => document.querySelector(s).style.marginLeft === "", second);
  await page.waitForFunction(modeGapIs, 6);
  await page.evaluate(async (s) => {
    // A class change queues a run for the next frame; a frame callback
    // queued after it shows the label once the run has written its margins.
    document.querySelector(".modebar").classList.add("moved");
    await Promise.resolve();
    await new Promise((resolve) => requestAnimationFrame(() => {
      document.querySelector(s).hidden = false;
      resolve();
    }));
  }, second);
  await page.waitForFunction(modeGapIs, 6, { timeout: 5000 });
  assert.match(await page.$eval(second, (l) => l.style.marginLeft), /calc/);
  await page.closeAll();
});
