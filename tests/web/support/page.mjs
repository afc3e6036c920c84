// Test support for the page: serves a built page folder on loopback and opens
// it in Debian's chromium through playwright-core.
import { before, after } from "node:test";
import { createServer } from "node:http";
import { readFile, mkdir } from "node:fs/promises";
import { existsSync, accessSync, constants } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const requireFromWeb = createRequire(path.join(repo, "web", "package.json"));
const { chromium } = requireFromWeb("playwright-core");

const mimeTypes = { html: "text/html", css: "text/css", js: "text/javascript", json: "application/json",
                    png: "image/png" };

// The folder holding the built page: KELTO_PAGE_DIR, else a fresh build.
export async function pageDir() {
  if (process.env.KELTO_PAGE_DIR) return path.resolve(process.env.KELTO_PAGE_DIR);
  const dir = path.join(repo, "build", "web-page");
  const { buildPage } = await import(path.join(repo, "web", "build.mjs"));
  await buildPage(dir);
  return dir;
}

// Where screenshots go: KELTO_PAGE_ARTEFACTS, else build/web-artefacts.
export async function artefactDir() {
  const dir = path.resolve(process.env.KELTO_PAGE_ARTEFACTS || path.join(repo, "build", "web-artefacts"));
  await mkdir(dir, { recursive: true });
  return dir;
}

// A static server for one folder on 127.0.0.1; extra routes map a path to
// bytes (used to serve test fixtures beside the page).
export async function serve(root, extra = {}) {
  const server = createServer(async (request, response) => {
    let name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    if (name === "/") name = "/index.html";
    if (name in extra) {
      response.writeHead(200, { "content-type": "text/html" });
      response.end(extra[name]);
      return;
    }
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      const ext = name.slice(name.lastIndexOf(".") + 1);
      response.writeHead(200, { "content-type": mimeTypes[ext] || "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((resolve) => server.close(resolve)) };
}

function findChromium() {
  const candidates = [];
  if (process.env.KELTO_CHROMIUM) candidates.push(process.env.KELTO_CHROMIUM);
  for (const dir of (process.env.PATH || "").split(path.delimiter))
    for (const name of ["chromium", "chromium-browser"]) candidates.push(path.join(dir, name));
  for (const file of candidates) {
    try {
      accessSync(file, constants.X_OK);
      return file;
    } catch {}
  }
  throw new Error("chromium not found on PATH (set KELTO_CHROMIUM)");
}

// Headless chromium without background traffic; the sandbox is turned off
// only when running as root, where chromium refuses to start with it.
export async function launch() {
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--font-render-hinting=none"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: findChromium(), headless: true, args });
}

export { existsSync };

// Opens the page and waits until start-up has finished. Options: viewport,
// init (functions or script strings run before the page's own scripts),
// ready (false: do not wait for start-up).
export async function openPage(browser, url, options = {}) {
  const context = await browser.newContext({ viewport: options.viewport || { width: 1100, height: 750 } });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (error) => page.errors.push(error.message));
  for (const script of options.init || []) await page.addInitScript(script);
  await page.goto(url);
  if (options.ready !== false) await page.waitForFunction(() => window.__keltoComp && window.__keltoComp.ready);
  page.closeAll = () => context.close();
  return page;
}

// Preview helpers: the page's model and the preview's own state.
export const appValue = (page, id) => page.evaluate((key) => window.__keltoComp.values[key], id);
export const previewState = (page) => page.evaluate(() => window.__compPreview.call("state", {}));
export const postMessage = (page, message) =>
  page.evaluate((m) => window.postMessage(m, window.location.origin), message);

// Switches the mode as a user would, by the mode radio.
export async function chooseMode(page, mode) {
  await page.click(`.modes input[value="${mode}"] + span`);
  await page.waitForFunction((m) => window.__keltoComp.mode === m && window.__keltoComp.pending === 0, mode);
}

// Waits until no request is queued or in flight.
export const settle = (page) =>
  page.waitForFunction(() => window.__keltoComp.pending === 0 && !window.__keltoComp.setFlushInFlight &&
                             window.__keltoComp.pendingSetValues.size === 0);

// One served page and one browser for a whole test file: registers the
// file's set-up and tear-down hooks. routes(dir) may add extra served paths.
export function pageSession(routes) {
  const session = { dir: undefined, server: undefined, browser: undefined };
  before(async () => {
    session.dir = await pageDir();
    session.server = await serve(session.dir, routes ? await routes(session.dir) : {});
    session.browser = await launch();
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  Object.defineProperty(session, "url", { get: () => session.server.url });
  return session;
}

// The built page's state snapshot.
export async function readSnapshot() {
  return JSON.parse(await readFile(path.join(await pageDir(), "parameter-schema.json"), "utf8"));
}
