// The toast stands above the frame and above an open dialog with its
// backdrop, centred on the frame 15 px (scaled) above its bottom edge, with
// native dialogs, with the dialog polyfill, and with the polyfill in an engine
// without popovers.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSession, openPage, settle } from "./support/page.mjs";
import { decodePng } from "./support/png.mjs";

const session = pageSession();

const engines = {
  "native dialogs": () => {},
  "the dialog polyfill": () => {
    delete HTMLDialogElement.prototype.showModal;
  },
  "the dialog polyfill without popovers": () => {
    delete HTMLDialogElement.prototype.showModal;
    delete HTMLElement.prototype.showPopover;
    delete HTMLElement.prototype.hidePopover;
  },
};
const sizes = [{ width: 1100, height: 750, scale: 1 }, { width: 935, height: 638, scale: 0.85 }];

const refusal = "Preset file operations are available in the plugin.";

// Where the toast is, and its own background colour.
const toastView = () => {
  const toast = document.getElementById("notification");
  const r = toast.getBoundingClientRect();
  const frame = document.getElementById("app").getBoundingClientRect();
  return {
    box: { left: r.left, top: r.top, width: r.width, height: r.height },
    background: getComputedStyle(toast).backgroundColor.match(/\d+/g).slice(0, 3).map(Number),
    centre: r.left + r.width / 2 - (frame.left + frame.width / 2),
    bottomGap: frame.bottom - r.bottom,
    scale: r.height / toast.offsetHeight,
  };
};

async function expectToast(page, scale, what) {
  await page.waitForFunction((t) => !document.getElementById("notification").hidden &&
                                    document.getElementById("notification").textContent === t, refusal);
  const view = await page.evaluate(toastView);
  // What the screen shows in the toast's top padding, left to right: its own
  // background, undimmed by any backdrop. (Under a native modal dialog the
  // rest of the page is inert, so no hit test can tell.)
  const shot = decodePng(await page.screenshot());
  const { left, top, width } = view.box;
  for (const x of [left + width * 0.2, left + width * 0.5, left + width * 0.8]) {
    const seen = shot.at(x, top + 4);
    assert.ok(seen.every((v, i) => Math.abs(v - view.background[i]) <= 3),
              `${what}: the toast shows ${seen} where its background is ${view.background}`);
  }
  assert.ok(Math.abs(view.centre) < 1, `${what}: off centre by ${view.centre}`);
  assert.ok(Math.abs(view.bottomGap - 15 * scale) < 1, `${what}: ${view.bottomGap} px above the frame's bottom`);
  assert.ok(Math.abs(view.scale - scale) < 0.01, `${what}: scale ${view.scale}`);
}

const hideToast = (page) => page.evaluate(() => {
  clearTimeout(window.__keltoComp.toastTimer);
  document.getElementById("notification").hidden = true;
});

for (const [engine, init] of Object.entries(engines)) {
  for (const size of sizes) {
    test(`with ${engine} at ${size.width}x${size.height} the toast shows above the frame and any dialog`, async () => {
      const page = await openPage(session.browser, session.url, { init: [init], viewport: size });
      assert.ok(Math.abs((await page.evaluate(() => window.__keltoComp.scale)) - size.scale) < 1e-6);

      // No dialog: a refused preset step.
      await page.click("#preset-next");
      await expectToast(page, size.scale, "over the frame");
      await hideToast(page);

      // A refusal inside the open preset browser.
      await page.click("#preset-open");
      await page.click("#preset-list .preset-item >> nth=1");
      await expectToast(page, size.scale, "over the preset browser");
      assert.equal(await page.evaluate(() => document.getElementById("presets-dialog").open), true);
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => !document.getElementById("presets-dialog").open);
      await hideToast(page);

      // A dialog opened while the toast is showing goes under it.
      await page.click("#preset-next");
      await page.waitForFunction(() => !document.getElementById("notification").hidden);
      await page.click("#settings");
      await settle(page);
      assert.equal(await page.evaluate(() => document.getElementById("settings-dialog").open), true);
      await expectToast(page, size.scale, "over the settings opened after it");
      assert.deepEqual(page.errors, []);
      await page.closeAll();
    });
  }
}
