// Screenshots of every mode in both themes and both languages (written as
// test artefacts), with the mode's dial colours and the theme's page colour.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { stat } from "node:fs/promises";
import path from "node:path";
import { pageSession, artefactDir, openPage, chooseMode, settle, postMessage } from "./support/page.mjs";

const session = pageSession();
let out;
before(async () => {
  out = await artefactDir();
});

const accents = {
  dark: ["#75d1c1", "#abc8d8", "#d4bacc", "#dcc5a6"],
  light: ["#347b74", "#386a84", "#856077", "#866b45"],
};
const pageColour = { dark: "#101218", light: "#f5f6f8" };
const modeNames = ["lev", "vca", "fet", "opto"];

for (const theme of ["light", "dark"]) {
  for (const language of ["en", "zh"]) {
    test(`every mode in the ${theme} theme, ${language}`, async () => {
      const page = await openPage(session.browser, session.url);
      await page.evaluate(([t, l]) => {
        window.__keltoComp.preference("theme", t);
        window.__keltoComp.preference("language", l);
      }, [theme, language]);
      await postMessage(page, { kind: "fixture", value: true });
      for (let mode = 0; mode < 4; mode++) {
        await chooseMode(page, mode);
        await settle(page);
        await page.waitForFunction(() => window.__keltoComp.visual.frames.length > 20);
        const colours = await page.evaluate(() => {
          const knob = getComputedStyle(document.querySelector("#controls .knob"));
          return { accent: knob.getPropertyValue("--knob-accent").trim(),
                   page: getComputedStyle(document.documentElement).getPropertyValue("--page").trim() };
        });
        assert.equal(colours.accent, accents[theme][mode], `${modeNames[mode]} dial accent`);
        assert.equal(colours.page, pageColour[theme]);
        assert.equal(await page.getAttribute("html", "lang"), language);
        const file = path.join(out, `page-${modeNames[mode]}-${theme}-${language}.png`);
        await page.screenshot({ path: file });
        assert.ok((await stat(file)).size > 10000, file);
      }
      assert.deepEqual(page.errors, []);
      await page.closeAll();
    });
  }
}
