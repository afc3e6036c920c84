// Builds the editor page into one folder: node web/build.mjs <outdir>
// Writes index.html, app.js, comp.css, shared/reverb.css, kelto-compat.js,
// kelto-compat.css, kelto-dialog-base.css and parameter-schema.json. The output
// depends only on the sources and the locked packages, so repeated builds are
// byte-identical.
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const src = path.join(here, "src");

// The engine the compatibility script declares; both bundles are lowered to it.
export const target = "safari13";

export const pageFiles = [
  "index.html",
  "app.js",
  "comp.css",
  "shared/reverb.css",
  "kelto-compat.js",
  "kelto-compat.css",
  "kelto-dialog-base.css",
  "parameter-schema.json",
];

// The document with every character outside ASCII written as a character
// reference, for the same reason as the scripts' ASCII output.
export function asciiMarkup(text) {
  return text.replace(/[^\x00-\x7f]/gu, (c) => "&#x" + c.codePointAt(0).toString(16) + ";");
}

async function loadEsbuild() {
  if (!existsSync(path.join(here, "node_modules", "esbuild")))
    throw new Error("web/node_modules is missing: run `npm ci --prefix web` (scripts/setup.sh does)");
  return import("esbuild");
}

async function bundle(esbuild, entry) {
  const result = await esbuild.build({
    entryPoints: [path.join(src, entry)],
    absWorkingDir: here,
    bundle: true,
    format: "iife",
    target: [target],
    // esbuild counts destructuring as missing before Safari 14 because of an
    // edge case with default values; Safari 13 runs the plain forms.
    supported: { destructuring: true },
    platform: "browser",
    // ASCII output (other characters as \u escapes) reads the same whatever
    // encoding the embedded browser decodes the script with.
    charset: "ascii",
    legalComments: "inline",
    minify: false,
    sourcemap: false,
    write: false,
    logLevel: "silent",
  });
  return result.outputFiles[0].contents;
}

export async function buildPage(outDir) {
  const esbuild = await loadEsbuild();
  const { buildSnapshot } = await import("./src/snapshot/snapshot.mjs");
  const { paletteSheet } = await import("./src/styles/palette.mjs");

  const outputs = new Map();
  outputs.set("index.html", asciiMarkup(await readFile(path.join(src, "index.html"), "utf8")));
  outputs.set("app.js", await bundle(esbuild, "app/main.js"));
  outputs.set("kelto-compat.js", await bundle(esbuild, "compat/main.js"));
  outputs.set("comp.css", await readFile(path.join(src, "styles", "comp.css")));
  outputs.set("shared/reverb.css",
              paletteSheet() + (await readFile(path.join(src, "styles", "shared", "reverb.css"), "utf8")));
  outputs.set("kelto-compat.css", await readFile(path.join(src, "styles", "kelto-compat.css")));
  outputs.set("kelto-dialog-base.css",
              await readFile(path.join(here, "node_modules", "dialog-polyfill", "dialog-polyfill.css")));
  outputs.set("parameter-schema.json", JSON.stringify(buildSnapshot(), null, 2) + "\n");

  for (const name of pageFiles) {
    const file = path.join(outDir, name);
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, outputs.get(name));
  }
  return pageFiles.map((name) => path.join(outDir, name));
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const outDir = process.argv[2];
  if (!outDir) {
    console.error("usage: node web/build.mjs <outdir>");
    process.exit(2);
  }
  buildPage(path.resolve(outDir)).catch((error) => {
    console.error(error.message || error);
    process.exit(1);
  });
}
