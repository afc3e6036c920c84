// Test support for the page inside the module's own browser: an X server of
// the test's own, the test host's editor session with its output lines and
// commands, real X input through xdotool, and the page read back through
// WebKitGTK's remote inspector (the browser's own debugging server on
// loopback), so that what is checked is the real page in the real browser.
import { spawn, execFileSync } from "node:child_process";
import { createServer } from "node:net";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const { ws: WebSocket } = createRequire(path.join(repo, "web", "package.json"))("playwright-core/lib/utilsBundle");

export const hostTool = process.env.KELTO_HOST_TOOL;
export const bundle = process.env.KELTO_VST3_BUNDLE;

export const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls check until it returns something truthy, which it returns.
export async function waitUntil(check, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last: ${last?.stack || JSON.stringify(last)}`);
    await delay(100);
  }
}

// An X server of the test's own. Display numbers start well above 0: a
// process without DISPLAY (JUCE's among them) falls back to ":0".
export async function startXvfb() {
  const first = 200 + (process.pid % 500);
  for (let number = first; number < first + 50; number++) {
    const started = await new Promise((resolve) => {
      const child = spawn("Xvfb", [":" + number, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                          { stdio: ["ignore", "ignore", "ignore", "pipe"] });
      let text = "";
      child.stdio[3].on("data", (data) => {
        text += data;
        if (text.includes("\n")) resolve({ child, display: ":" + text.trim() });
      });
      child.on("error", () => resolve(undefined));
      child.on("exit", () => resolve(undefined));
    });
    if (started) return started;
  }
  throw new Error("no display number free for Xvfb");
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// One connection to the inspector's page target. Every message to the page
// goes through the target multiplexer; a navigation replaces the target.
class Inspector {
  constructor(port) {
    this.port = port;
    this.socket = undefined;
    this.targetId = undefined;
    this.nextId = 1;
    this.calls = new Map();
  }

  async connect() {
    // The server comes up with the browser's process; its front page lists
    // the targets with their socket paths.
    const socketPath = await waitUntil(async () => {
      const response = await fetch(`http://127.0.0.1:${this.port}/`);
      return (await response.text()).match(/\/socket\/\d+\/\d+\/WebPage/)?.[0];
    }, "the browser's inspector", 30000);
    this.socket = new WebSocket(`ws://127.0.0.1:${this.port}${socketPath}`);
    this.socket.on("message", (data) => this.receive(JSON.parse(String(data))));
    await new Promise((resolve, reject) => {
      this.socket.once("open", resolve);
      this.socket.once("error", reject);
    });
    await waitUntil(() => this.targetId, "the page target", 30000);
  }

  receive(message) {
    if (message.method === "Target.targetCreated" && !message.params.targetInfo.isProvisional)
      this.targetId = message.params.targetInfo.targetId;
    else if (message.method === "Target.didCommitProvisionalTarget")
      this.targetId = message.params.newTargetId;
    else if (message.method === "Target.targetDestroyed" && message.params.targetId === this.targetId)
      this.targetId = undefined;
    else if (message.method === "Target.dispatchMessageFromTarget") {
      const inner = JSON.parse(message.params.message);
      const call = this.calls.get(inner.id);
      if (!call) return;
      this.calls.delete(inner.id);
      if (inner.error) call.reject(new Error(inner.error.message));
      else if (inner.result.wasThrown) call.reject(new Error("page: " + inner.result.result.description));
      else call.resolve(inner.result.result.value);
    }
  }

  // The value of a page expression, passed through JSON.
  async evaluate(expression) {
    if (!this.targetId) await waitUntil(() => this.targetId, "the page target");
    const id = this.nextId++;
    const inner = { id, method: "Runtime.evaluate",
                    params: { expression: `JSON.stringify((() => (${expression}))())`, returnByValue: true } };
    const reply = new Promise((resolve, reject) => {
      this.calls.set(id, { resolve, reject });
      setTimeout(() => {
        if (this.calls.delete(id)) reject(new Error("no answer from the page to " + expression));
      }, 5000);
    });
    this.socket.send(JSON.stringify({ id, method: "Target.sendMessageToTarget",
                                      params: { targetId: this.targetId, message: JSON.stringify(inner) } }));
    const text = await reply;
    return text === undefined ? undefined : JSON.parse(text);
  }

  close() {
    this.socket?.close();
  }
}

// The test host's editor session: its lines, its commands, the page in it
// and real pointer and key input on its window.
export async function openEditor({ display, prefs, settings = [] }) {
  // prefs: a folder of the test's own for the preferences and user presets.
  const port = await freePort();
  const args = ["--editor", ...settings.flatMap((s) => ["--set", s]), bundle];
  const child = spawn(hostTool, args, {
    // User presets go to the music folder, the settings of older versions lie
    // in the roaming folder: the test's own folder too.
    env: { ...process.env, DISPLAY: display, KELTO_TEST_PREFERENCES_DIR: prefs, KELTO_TEST_MUSIC_DIR: prefs,
           KELTO_TEST_ROAMING_DIR: prefs, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` },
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
  // The host's error output: its tail goes into time-out messages, all of it
  // to this process's with KELTO_DEBUG_HOST set.
  let errors = "";
  child.stderr.on("data", (data) => {
    if (process.env.KELTO_DEBUG_HOST) process.stderr.write(data);
    errors = (errors + data).split("\n").filter((l) => !l.startsWith("X error (ignored)")).join("\n").slice(-4000);
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));

  const editor = {
    child, lines,
    page: new Inspector(port),
    windowId: undefined,

    // The first line from index `from` on that matches.
    async waitFor(pattern, timeoutMs = 20000, from = 0) {
      return waitUntil(() => lines.slice(from).find((l) => pattern.test(l)),
                       `a line matching ${pattern}; got:\n${lines.slice(from).join("\n")}\nerrors:\n${errors}`,
                       timeoutMs);
    },

    // Sends a command and waits for the answer's line.
    async command(text, answer) {
      const from = lines.length;
      child.stdin.write(text + "\n");
      return editor.waitFor(answer, 10000, from);
    },

    // The processor's saved parameter values by id.
    async state() {
      const line = await editor.command("state", /^State: /);
      return JSON.parse(line.slice("State: ".length));
    },

    xdotool(...args) {
      return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display } }).toString();
    },

    // Centre of an element of the page, in window pixels.
    async centre(selector) {
      const box = await editor.page.evaluate(`(() => {
        const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
        return { x: r.x + r.width / 2, y: r.y + r.height / 2, w: r.width, h: r.height };
      })()`);
      if (!box || !(box.w > 0 && box.h > 0)) throw new Error(`${selector} is not shown`);
      return box;
    },

    async moveTo(point) {
      editor.xdotool("mousemove", "--window", editor.windowId, String(Math.round(point.x)), String(Math.round(point.y)));
      await delay(50);
    },

    async click(selector) {
      await editor.moveTo(await editor.centre(selector));
      editor.xdotool("click", "1");
      await delay(100);
    },

    // Presses on an element, moves by dy pixels in steps and releases.
    async drag(selector, dy, steps = 10) {
      const start = await editor.centre(selector);
      await editor.moveTo(start);
      editor.xdotool("mousedown", "1");
      await delay(50);
      for (let i = 1; i <= steps; i++) await editor.moveTo({ x: start.x, y: start.y + (dy * i) / steps });
      editor.xdotool("mouseup", "1");
      await delay(100);
    },

    async type(text) {
      editor.xdotool("type", "--delay", "50", text);
      await delay(100);
    },

    async key(...keys) {
      editor.xdotool("key", "--clearmodifiers", ...keys);
      await delay(100);
    },

    async close() {
      editor.page.close();
      child.stdin.end("quit\n");
      const killer = setTimeout(() => child.kill("SIGKILL"), 10000);
      await exited;
      clearTimeout(killer);
    },
  };

  try {
    editor.windowId = (await editor.waitFor(/^Window: \d+ /, 60000)).split(" ")[1];
    await editor.page.connect();
    // The page is usable once its "initialize" has been answered and wired.
    await waitUntil(() => editor.page.evaluate("window.__keltoComp?.ready === true"), "the page to start", 30000);
  } catch (error) {
    await editor.close();
    throw error;
  }
  return editor;
}
