// The frame holds its controls in every mode, language and theme, with the
// graph shown and hidden, at the default window size and at the smallest one
// the host may set.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { pageSession, openPage, chooseMode, settle, artefactDir } from "./support/page.mjs";
import { layoutFaults, modes, modeNames, languages, themes } from "./support/layout.mjs";

const session = pageSession();
let out;
before(async () => {
  out = await artefactDir();
});

// Window sizes by graph shown: the default and the smallest.
const sizes = [
  { history: true, name: "default", width: 1100, height: 750 },
  { history: true, name: "smallest", width: 935, height: 638 },
  { history: false, name: "default", width: 1100, height: 444 },
  { history: false, name: "smallest", width: 935, height: 377 },
];

for (const size of sizes) {
  const graph = size.history ? "shown" : "hidden";
  test(`graph ${graph}, ${size.name} window ${size.width}x${size.height}: everything inside the frame, no label wraps`, async () => {
    const page = await openPage(session.browser, session.url, { viewport: { width: size.width, height: size.height } });
    await page.evaluate((h) => window.__keltoComp.preference("history", h), size.history);
    await settle(page);
    const faults = [];
    for (const language of languages) {
      await page.evaluate((l) => window.__keltoComp.preference("language", l), language);
      for (const theme of themes) {
        await page.evaluate((t) => window.__keltoComp.preference("theme", t), theme);
        for (const mode of modes) {
          await chooseMode(page, mode);
          await settle(page);
          const frameHeight = await page.$eval(".instrument", (e) => e.getBoundingClientRect().height /
                                                                    window.__keltoComp.scale);
          assert.equal(Math.round(frameHeight), size.history ? 734 : 428);
          for (const fault of await page.evaluate(layoutFaults))
            faults.push(`${modeNames[mode]} ${language} ${theme}: ${fault}`);
          if (!size.history && size.name === "default" && theme === "light" && mode === 2)
            await page.screenshot({ path: path.join(out, `page-fet-graph-hidden-${language}.png`) });
        }
      }
    }
    assert.deepEqual(faults, []);
    assert.deepEqual(page.errors, []);
    await page.closeAll();
  });
}
