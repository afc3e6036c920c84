import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { pageDir, serve, launch } from "./support/page.mjs";
import { fakeNativeScript } from "./support/fakeNative.mjs";

let server, browser;
before(async () => {
  server = await serve(await pageDir());
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

test("the page sends initialize through the native function and shows the reply", async () => {
  const page = await browser.newPage();
  await page.addInitScript(fakeNativeScript());
  await page.addInitScript(() => {
    window.__nativeHandler = (command) => (command === "initialize" ? { preset: "Native state" } : null);
  });
  await page.goto(server.url);
  await page.waitForFunction(() => document.getElementById("reply").textContent.includes("Native state"));
  const calls = await page.evaluate(() => window.__nativeCalls);
  assert.deepEqual(calls[0], ["initialize", {}]);
  await page.close();
});

test("a native error reply shows the native text", async () => {
  const page = await browser.newPage();
  await page.addInitScript(fakeNativeScript());
  await page.addInitScript(() => {
    window.__nativeHandler = () => ({ error: "未知请求" });
  });
  await page.goto(server.url);
  await page.waitForFunction(() => document.getElementById("reply").textContent === "未知请求");
  await page.close();
});
