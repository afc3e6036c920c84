// The compatibility script: the page still works without the engine features
// it can replace, and script errors show the banner.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { pageSession, openPage, appValue, settle } from "./support/page.mjs";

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
