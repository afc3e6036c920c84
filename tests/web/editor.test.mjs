// The page inside the module's own browser: the editor window opened by the
// test host under Xvfb, driven with real X input through xdotool. Where to
// click comes from the same page laid out in chromium.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { pageDir, artefactDir, serve, launch, openPage } from "./support/page.mjs";

const hostTool = process.env.KELTO_HOST_TOOL;
const bundle = process.env.KELTO_VST3_BUNDLE;
const missing = !hostTool || !bundle || !existsSync(hostTool) || !existsSync(bundle) ? "no built module and test host" : false;

let xvfb, display, prefs;

function startXvfb() {
  return new Promise((resolve, reject) => {
    const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                        { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    let text = "";
    child.stdio[3].on("data", (data) => {
      text += data;
      if (text.includes("\n")) resolve({ child, display: ":" + text.trim() });
    });
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error("Xvfb exited with " + code)));
  });
}

// The test host's editor session, with its output lines collected.
function openEditor() {
  const child = spawn(hostTool, ["--editor", bundle], {
    env: { ...process.env, DISPLAY: display, KELTO_TEST_PREFERENCES_DIR: prefs },
    stdio: ["pipe", "pipe", "pipe"],
  });
  const lines = [];
  let buffer = "";
  child.stdout.on("data", (data) => {
    buffer += data;
    const parts = buffer.split("\n");
    buffer = parts.pop();
    lines.push(...parts);
  });
  const waitFor = async (pattern, timeoutMs = 20000) => {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const line = lines.find((l) => pattern.test(l));
      if (line) return line;
      if (Date.now() > end) throw new Error(`no line matching ${pattern}; got:\n${lines.join("\n")}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  const close = () => new Promise((resolve) => {
    child.on("exit", resolve);
    child.stdin.end("quit\n");
    setTimeout(() => child.kill("SIGKILL"), 5000);
  });
  return { child, lines, waitFor, close };
}

const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display } });

async function click(windowId, point) {
  xdotool("mousemove", "--window", windowId, String(Math.round(point.x)), String(Math.round(point.y)));
  await new Promise((r) => setTimeout(r, 150));
  xdotool("click", "1");
  await new Promise((r) => setTimeout(r, 300));
}

// Centres of the controls the test clicks, laid out by chromium at the
// editor's size.
async function controlCentres() {
  const server = await serve(await pageDir());
  const browser = await launch();
  try {
    const page = await openPage(browser, server.url);
    const centre = async (selector) => {
      const box = await page.locator(selector).boundingBox();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    };
    const points = { settings: await centre("#settings") };
    await page.click("#settings");
    points.chinese = await centre('#settings-dialog input[name="language"][value="zh"] + span');
    await page.click('#settings-dialog input[name="language"][value="zh"] + span');
    points.closeSettings = await centre("#settings-dialog .dialog-close");
    await page.click("#settings-dialog .dialog-close");
    points.display = await centre("#visual-toggle"); // with its Chinese label
    return points;
  } finally {
    await browser.close();
    await server.close();
  }
}

before(async () => {
  if (missing) return;
  prefs = await mkdtemp(path.join(os.tmpdir(), "kelto-page-prefs-"));
  ({ child: xvfb, display } = await startXvfb());
});
after(async () => {
  xvfb?.kill();
  if (prefs) await rm(prefs, { recursive: true, force: true });
});

test("in the module's editor, the page's settings reach the native side", { skip: missing }, async () => {
  const points = await controlCentres();
  const editor = openEditor();
  try {
    const windowLine = await editor.waitFor(/^Window: \d+ 1100x750$/);
    const windowId = windowLine.split(" ")[1];
    await editor.waitFor(/^Config: /);
    // The controls are wired once "initialize" has been answered; give the
    // page time to load and start, then switch the language by the settings.
    let switched = false;
    for (let attempt = 0; attempt < 20 && !switched; attempt++) {
      await click(windowId, points.settings);
      await click(windowId, points.chinese);
      switched = editor.lines.some((l) => /^Config: .*"language": ?"zh"/.test(l));
      if (!switched) await new Promise((r) => setTimeout(r, 500));
    }
    assert.ok(switched, "no language change reached the editor:\n" + editor.lines.join("\n"));
    assert.match(editor.lines.find((l) => l.startsWith("Config: ")), /"language": ?"en"/, "the editor did not start in English");
    await click(windowId, points.closeSettings);
    const shot = path.join(await artefactDir(), "editor-webkit-zh.png");
    editor.child.stdin.write("screenshot " + shot + "\n");
    await editor.waitFor(/^Screenshot: /);

    // Hiding the graph asks the native side for the shorter window.
    await click(windowId, points.display);
    await editor.waitFor(/^Config: .*"history": ?false/, 5000);
    await editor.waitFor(/^Size: 1100x444$/);
  } finally {
    await editor.close();
  }
});
