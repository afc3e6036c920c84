// The listening dialog: target entry, progress, result, apply and restore,
// against a stand-in for the native side that reports listen objects; and in
// preview mode, where no audio can arrive.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { pageDir, serve, launch, openPage, settle } from "./support/page.mjs";
import { fakeNativeScript } from "./support/fakeNative.mjs";

let server, browser, snapshot;
before(async () => {
  const dir = await pageDir();
  snapshot = JSON.parse(await readFile(dir + "/parameter-schema.json", "utf8"));
  server = await serve(dir);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const openNative = (init = []) => openPage(browser, server.url, { init: [fakeNativeScript(snapshot), ...init] });
const listenCalls = (page) =>
  page.evaluate(() => window.__nativeCalls.filter(([command]) => command.startsWith("listen")));
const text = (page, selector) => page.evaluate((s) => document.querySelector(s).textContent, selector);
const resultLines = (page) =>
  page.evaluate(() => [...document.querySelector("#listen-result").children].map((child) => child.textContent));

// Replaces fields of the native state and sends frames with it until the page
// has taken one (a frame that meets a request in flight is not drawn).
async function nativeFrame(page, listen, ui = {}) {
  await page.evaluate(([l, u]) => {
    window.__nativeState.listen = { ...window.__nativeState.listen, ...l };
    window.__nativeState.ui = { ...window.__nativeState.ui, ...u };
  }, [listen, ui]);
  await page.waitForFunction(() => {
    const app = window.__keltoComp;
    const taken = () => JSON.stringify([app.listen, app.ui.language]) ===
                        JSON.stringify([window.__nativeState.listen, window.__nativeState.ui.language]);
    if (!taken() && app.pending === 0) window.__emitFrame(window.__nativeState);
    return taken();
  });
  await settle(page);
}
const nativeListen = (page, fields) => nativeFrame(page, fields);

async function openDialog(page) {
  await page.click("#listen");
  await page.waitForSelector("#listen-dialog[open]");
}

async function enterTarget(page, value) {
  await page.fill("#listen-target", value);
  await page.click("#listen-start");
  await settle(page);
}

test("targets outside 0.5 to 24 dB are refused on the page and never sent", async () => {
  const page = await openNative();
  await openDialog(page);
  assert.equal(await page.inputValue("#listen-target"), "4.0");
  for (const value of ["0.4", "25", "abc", "", "24.01"]) {
    await enterTarget(page, value);
    assert.equal(await text(page, "#listen-error"), "Target must be between 0.5 and 24 dB.", value);
  }
  assert.deepEqual(await listenCalls(page), []);

  await enterTarget(page, " 24 ");
  assert.equal(await text(page, "#listen-error"), "");
  await page.fill("#listen-target", "0.5");
  await page.press("#listen-target", "Enter");
  await settle(page);
  assert.deepEqual(await listenCalls(page), [["listenStart", { target: 24, reuse: false }],
                                             ["listenStart", { target: 0.5, reuse: false }]]);
  await page.closeAll();
});

test("opening the dialog shows the stored target and the current compressor", async () => {
  const page = await openNative();
  await nativeListen(page, { target: 7.25 });
  await openDialog(page);
  assert.equal(await page.inputValue("#listen-target"), "7.3");
  assert.equal(await text(page, "#listen-intro"), "Current compressor · VCA");
  assert.equal(await page.isVisible("#listen-preview"), false);
  await nativeListen(page, { target: 0 });
  await page.click("#listen-dialog .dialog-close");
  await openDialog(page);
  assert.equal(await page.inputValue("#listen-target"), "4.0");
  await page.closeAll();
});

test("the capture counts down and Analyse now becomes active at one second", async () => {
  const page = await openNative();
  await openDialog(page);
  await nativeListen(page, { status: "waiting", seconds: 0, progress: 0 });
  assert.equal(await text(page, "#listen .listen-label"), "Waiting for input");
  assert.equal(await text(page, ".listen-progress-text"), "Play audio in your DAW. Capture begins when input arrives.");
  assert.equal(await page.evaluate(() => document.querySelector("#listen-progress progress").value), 0);
  assert.equal(await page.isVisible("#listen-stop"), false);
  assert.equal(await page.isVisible("#listen-start"), false);
  assert.equal(await page.isVisible("#listen-cancel"), true);
  assert.equal(await page.isDisabled("#listen-target"), true);

  await nativeListen(page, { status: "capturing", seconds: 0, progress: 0 });
  assert.equal(await text(page, "#listen .listen-label"), "5.0 s");
  assert.equal(await page.isVisible("#listen-stop"), true);
  assert.equal(await page.isDisabled("#listen-stop"), true);

  await nativeListen(page, { seconds: 1.0, progress: 0.2 });
  assert.equal(await page.isDisabled("#listen-stop"), false);
  await nativeListen(page, { seconds: 2.34, progress: 0.468 });
  assert.equal(await text(page, "#listen .listen-label"), "2.7 s");
  assert.equal(await text(page, ".listen-progress-text"), "Capturing · 2.3 / 5.0 s");
  assert.ok(Math.abs(await page.evaluate(() => document.querySelector("#listen-progress progress").value) - 0.468) < 1e-6);
  assert.equal(await page.evaluate(() => document.querySelector("#listen").classList.contains("active")), true);

  await page.click("#listen-stop");
  await settle(page);
  assert.deepEqual((await listenCalls(page)).at(-1), ["listenStop", {}]);
  await nativeListen(page, { status: "analysing" });
  assert.equal(await text(page, "#listen .listen-label"), "ANALYZE…");
  assert.equal(await page.evaluate(() => document.querySelector("#listen-progress progress").hasAttribute("value")), false);
  assert.equal(await text(page, ".listen-progress-text"), "Measuring target compression…");
  await page.closeAll();
});

test("reuse needs a kept capture", async () => {
  const page = await openNative();
  await openDialog(page);
  assert.equal(await page.isDisabled("#listen-reuse"), true);
  assert.equal(await page.isDisabled("#listen-start"), false);
  await nativeListen(page, { hasCapture: true });
  assert.equal(await page.isDisabled("#listen-reuse"), false);
  await page.click("#listen-reuse");
  await settle(page);
  assert.deepEqual(await listenCalls(page), [["listenStart", { target: 4, reuse: true }]]);
  await page.closeAll();
});

test("an applied result is marked until it is touched, then offered again", async () => {
  const page = await openNative();
  await openDialog(page);
  await nativeListen(page, { status: "applied", ready: true, applied: true, canRestore: true, hasCapture: true,
                             mode: 1, gr: 4.04, level: -0.04, target: 4, message: "VCA / 手动目标" });
  assert.equal(await text(page, "#listen .listen-label"), "ANALYZE ✓");
  assert.equal(await page.evaluate(() => document.querySelector("#listen").classList.contains("active")), true);
  assert.deepEqual(await resultLines(page), ["Applied · VCA · GR 4.0 dB · Δ -0.0 dB"]);
  assert.equal(await page.isVisible("#listen-apply"), false);
  assert.equal(await page.isVisible("#listen-restore"), true);
  assert.equal(await page.isVisible("#listen-progress"), false);

  await nativeListen(page, { status: "ready", applied: false });
  assert.equal(await text(page, "#listen .listen-label"), "ANALYZE");
  assert.equal(await page.evaluate(() => document.querySelector("#listen").classList.contains("active")), false);
  assert.deepEqual(await resultLines(page), [
    "Ready to apply · VCA · GR 4.0 dB · Δ -0.0 dB",
    "Parameters changed during measurement; your settings were preserved.",
  ]);
  assert.equal(await page.isVisible("#listen-apply"), true);

  await page.click("#listen-apply");
  await settle(page);
  await page.click("#listen-restore");
  await settle(page);
  assert.deepEqual((await listenCalls(page)).map(([c]) => c), ["listenApply", "listenRestore"]);
  await page.closeAll();
});

test("without a result English shows a short hint and Chinese the native message", async () => {
  const page = await openNative();
  await openDialog(page);
  await nativeListen(page, { status: "review", ready: false, mode: 1, gr: 2, level: -3,
                             message: "VCA / 手动目标\n当前片段未得到合理起点，尚未应用。" });
  assert.equal(await page.isVisible("#listen-result"), true);
  assert.deepEqual(await resultLines(page), ["Try another passage"]);
  assert.equal(await page.isVisible("#listen-apply"), false);

  await nativeFrame(page, {}, { language: "zh" });
  assert.deepEqual(await resultLines(page), ["VCA / 手动目标", "当前片段未得到合理起点，尚未应用。"]);
  assert.equal(await text(page, "#listen-intro"), "当前压缩器 · VCA");

  // An analysis that failed has no result, only its message.
  await nativeListen(page, { status: "error", message: "测算未完成，原参数已保留。" });
  assert.equal(await page.isVisible("#listen-result"), true);
  assert.deepEqual(await resultLines(page), ["测算未完成，原参数已保留。"]);
  assert.equal(await page.isVisible("#listen-apply"), false);
  assert.equal(await page.isVisible("#listen-start"), true);

  await nativeListen(page, { status: "idle" });
  assert.equal(await page.isVisible("#listen-result"), false);
  await page.closeAll();
});

test("a command under way shows the page's own status until its reply", async () => {
  const page = await openNative([() => {
    window.__release = undefined;
    window.__nativeHandler = (command, payload) => {
      if (command !== "listenApply") return window.__defaultHandler(command, payload);
      return new Promise((resolve) => {
        window.__release = () => resolve(window.__defaultHandler(command, payload));
      });
    };
  }]);
  await openDialog(page);
  await nativeListen(page, { status: "ready", ready: true, applied: false, mode: 2, gr: 3, level: 0.1 });
  await page.click("#listen-apply");
  await page.waitForFunction(() => typeof window.__release === "function");
  assert.equal(await page.isVisible("#listen-progress"), true);
  assert.equal(await text(page, ".listen-progress-text"), "Measuring target compression…");
  assert.equal(await page.isVisible("#listen-cancel"), true);
  assert.equal(await page.isDisabled("#listen-cancel"), true);
  // A second command is ignored while one runs.
  await page.evaluate(() => window.__keltoComp.listenCommand("listenRestore", {}, "restoring"));
  await page.evaluate(() => window.__release());
  await settle(page);
  assert.deepEqual((await listenCalls(page)).map(([c]) => c), ["listenApply"]);
  assert.equal(await page.isVisible("#listen-progress"), false);
  await page.closeAll();
});

test("a native refusal shows its text in the dialog and as a toast", async () => {
  const refusal = "请先播放至少 1 秒有效素材";
  const page = await openNative([`window.__nativeHandler = (command, payload) => command === "listenStop"
      ? { error: ${JSON.stringify(refusal)} } : window.__defaultHandler(command, payload);`]);
  await openDialog(page);
  await nativeListen(page, { status: "capturing", seconds: 1.2, progress: 0.24 });
  await page.click("#listen-stop");
  await settle(page);
  await page.waitForFunction(() => document.querySelector("#listen-error").textContent !== "");
  const [dialogText, toastText] = await page.evaluate(() =>
    [document.querySelector("#listen-error").textContent, document.querySelector("#notification").textContent]);
  assert.equal(dialogText, refusal);
  assert.equal(toastText, refusal);
  assert.equal(await text(page, "#listen .listen-label"), "3.8 s");
  await page.closeAll();
});

test("in preview both start buttons are inactive and the note is shown", async () => {
  const page = await openPage(browser, server.url);
  await openDialog(page);
  assert.equal(await page.isVisible("#listen-preview"), true);
  assert.equal(await page.isDisabled("#listen-start"), true);
  assert.equal(await page.isDisabled("#listen-reuse"), true);
  await page.fill("#listen-target", "4");
  await page.press("#listen-target", "Enter");
  await settle(page);
  assert.equal(await text(page, "#listen-error"), "");
  assert.deepEqual(page.errors, []);
  await page.closeAll();
});
