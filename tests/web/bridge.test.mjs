// The page inside a native host: the bridge, the request queue, frames and
// gestures, against a stand-in for the browser component's page-side object.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { pageSession, readSnapshot, openPage, appValue, settle } from "./support/page.mjs";
import { fakeNativeScript } from "./support/fakeNative.mjs";

const session = pageSession();
let snapshot;
before(async () => {
  snapshot = await readSnapshot();
});

const openNative = (init = [], options = {}) =>
  openPage(session.browser, session.url, { ...options, init: [fakeNativeScript(snapshot), ...init] });
const calls = (page) => page.evaluate(() => window.__nativeCalls);
const commands = async (page) => (await calls(page)).map(([command]) => command);

test("initialize goes through the native function and fills the page from its reply", async () => {
  const page = await openNative([() => {
    window.__nativeHandler = (command, payload) => {
      const reply = window.__defaultHandler(command, payload);
      if (command === "initialize") {
        reply.values.mode = 2;
        reply.values.fet_input = 30;
        reply.preset = "Native preset";
        reply.ui.language = "zh";
      }
      return reply;
    };
  }]);
  assert.deepEqual((await calls(page))[0], ["initialize", {}]);
  assert.equal(await page.evaluate(() => typeof window.__compPreview), "undefined", "preview installed natively");
  assert.equal(await page.getAttribute(".instrument", "data-mode"), "fet");
  assert.equal(await page.textContent("#preset-name"), "Native preset");
  assert.equal(await page.inputValue("#edit-fet_input"), "18.0");
  assert.equal(await page.textContent(`.knob[data-parameter="fet_input"] .knob-label`), "输入");
  await page.closeAll();
});

test("a failed initialize shows its message and builds no controls", async () => {
  const page = await openNative([() => {
    window.__nativeHandler = () => ({ error: "未知请求" });
  }], { ready: false });
  await page.waitForFunction(() => !document.getElementById("notification").hidden);
  assert.equal(await page.textContent("#notification"), "未知请求");
  assert.equal(await page.$$eval("#controls .knob", (k) => k.length), 0);
  assert.equal(await page.evaluate(() => window.__keltoComp.ready), false);
  await page.closeAll();
});

test("a native error reply is shown as it comes and the page keeps its last good state", async () => {
  const page = await openNative();
  await page.evaluate(() => {
    window.__nativeHandler = (command, payload) =>
      command === "set" ? { error: "参数值超出范围" } : window.__defaultHandler(command, payload);
  });
  await page.fill("#edit-vca_threshold", "-20");
  await page.press("#edit-vca_threshold", "Enter");
  await settle(page);
  assert.equal(await page.textContent("#notification"), "参数值超出范围");
  // The "end" reply carries the native state, which never took the value.
  assert.equal(await appValue(page, "vca_threshold"), 0);
  assert.equal(await page.inputValue("#edit-vca_threshold"), "0.0");
  assert.deepEqual((await commands(page)).slice(1), ["begin", "set", "end"]);
  await page.closeAll();
});

test("where the component posts raw messages, a call goes out as ASCII JSON that reads back as the text", async () => {
  const page = await openNative([() => {
    // The component's own postMessage beside its backend, as in the module.
    window.__posted = [];
    window.__JUCE__.postMessage = (text) => {
      window.__posted.push(text);
      const { eventId, payload } = JSON.parse(text);
      window.__JUCE__.backend.emitEvent(eventId, payload);
    };
  }]);
  await page.evaluate(() => window.__keltoComp.send("savePreset", { name: "人声 A\u00e9😀" }));
  const posted = await page.evaluate(() => window.__posted);
  assert.equal(JSON.parse(posted[0]).payload.params[0], "initialize");
  const save = posted.find((text) => JSON.parse(text).payload.params[0] === "savePreset");
  assert.match(save, /^[\x20-\x7e]*$/, "only printable ASCII is posted");
  assert.deepEqual(JSON.parse(save).payload.params[1], { name: "人声 A\u00e9😀" });
  assert.deepEqual((await calls(page)).at(-1), ["savePreset", { name: "人声 A\u00e9😀" }]);
  await page.closeAll();
});

test("a call nested or sized beyond what the native side reads is refused in the page and never sent", async () => {
  for (const rawMessages of [false, true]) {
    // With the component's own postMessage beside its backend, as in the module, or without.
    const postRaw = (raw) => {
      window.__posted = [];
      if (raw) {
        window.__JUCE__.postMessage = (text) => {
          window.__posted.push(text);
          const { eventId, payload } = JSON.parse(text);
          window.__JUCE__.backend.emitEvent(eventId, payload);
        };
      }
    };
    const page = await openNative([`(${postRaw})(${rawMessages});`]);
    const outcomes = await page.evaluate(async () => {
      let deep = {};
      for (let i = 0; i < 100; ++i) deep = { layers: deep };
      const results = [];
      for (const data of [deep, { language: "x".repeat(40000) }, { language: "\u4e2d".repeat(6000) },
                          { language: "zh" }]) {
        try {
          await window.__keltoComp.send("ui", data);
          results.push("sent");
        } catch (error) {
          results.push(error.message);
        }
      }
      return results;
    });
    assert.deepEqual(outcomes, ["无效请求", "无效请求", "无效请求", "sent"], `raw messages: ${rawMessages}`);
    const uiCalls = (await calls(page)).filter(([command]) => command === "ui");
    assert.deepEqual(uiCalls, [["ui", { language: "zh" }]]);
    if (rawMessages)
      assert.equal((await page.evaluate(() => window.__posted)).filter((t) => t.includes('"ui"')).length, 1);
    await page.closeAll();
  }
});

test("the save form refuses an empty name in the browser and sends nothing; a name is sent", async () => {
  const page = await openNative();
  const saves = async () => (await calls(page)).filter(([command]) => command === "savePreset");
  await page.click("#preset-save");
  await page.fill("#save-name", "");
  for (const submit of [() => page.click("#save-form button[type=submit]"), () => page.press("#save-name", "Enter")]) {
    await submit();
    assert.equal(await page.evaluate(() => window.__keltoComp.pending), 0, "a request was queued");
    await settle(page);
    assert.deepEqual(await saves(), []);
    assert.equal(await page.evaluate(() => document.getElementById("save-name").validity.valueMissing), true);
    assert.equal(await page.evaluate(() => document.getElementById("save-dialog").open), true);
    assert.equal(await page.textContent("#save-error"), "");
  }
  await page.fill("#save-name", "My vocal");
  await page.click("#save-form button[type=submit]");
  await settle(page);
  assert.deepEqual(await saves(), [["savePreset", { name: "My vocal" }]]);
  await page.closeAll();
});

test("a reply that never comes times out after 5 s, a late answer is dropped and the queue goes on", async () => {
  const page = await openNative();
  await page.evaluate(() => {
    window.__nativeHandler = (command, payload) => {
      if (command === "undo") {
        window.__lateUndo = () => window.__JUCE__.backend; // keep the handler simple
        return window.__NO_REPLY;
      }
      return window.__defaultHandler(command, payload);
    };
  });
  await page.evaluate(() => {
    window.__keltoComp.send("undo").catch(() => {});
    window.__keltoComp.send("redo").catch(() => {});
  });
  await page.waitForTimeout(300);
  assert.deepEqual((await commands(page)).slice(1), ["undo"], "redo started before undo settled");
  await page.waitForFunction(() => !document.getElementById("notification").hidden &&
                             document.getElementById("notification").textContent === "插件连接超时，请重新打开窗口。",
                             null, { timeout: 7000 });
  await settle(page);
  assert.deepEqual((await commands(page)).slice(1), ["undo", "redo"]);
  // The page still answers input.
  await page.fill("#edit-vca_threshold", "-6");
  await page.press("#edit-vca_threshold", "Enter");
  await settle(page);
  assert.ok(Math.abs((await appValue(page, "vca_threshold")) + 6) < 1e-4);
  await page.closeAll();
});

test("a drag sends begin, at most one set per animation frame with the latest value, then end", async () => {
  const page = await openNative();
  // Hold the begin reply so that every move of the drag lands in one frame's batch.
  await page.evaluate(() => {
    window.__nativeHandler = (command, payload) => {
      if (command === "begin") return new Promise((resolve) => { window.__releaseBegin = () => resolve(true); });
      return window.__defaultHandler(command, payload);
    };
  });
  await page.evaluate(() => {
    const app = window.__keltoComp;
    app.begin();
    for (let i = 1; i <= 10; i++) app.set("vca_threshold", -i);
    app.end();
  });
  await page.waitForTimeout(100);
  await page.evaluate(() => window.__releaseBegin());
  await settle(page);
  assert.deepEqual((await calls(page)).slice(1), [["begin", {}], ["set", { id: "vca_threshold", value: -10 }], ["end", {}]]);
  assert.equal(await appValue(page, "vca_threshold"), -10);
  await page.closeAll();
});

test("with the FET link on, a drag sends only the dragged id and moves the partner locally", async () => {
  const page = await openNative([() => {
    window.__nativeHandler = (command, payload) => {
      const reply = window.__defaultHandler(command, payload);
      if (command === "initialize") {
        Object.assign(window.__nativeState.values, { mode: 2, in_out_link: 1 });
        Object.assign(reply.values, { mode: 2, in_out_link: 1 });
      }
      return reply;
    };
  }]);
  const box = await page.locator("#knob-fet_input").boundingBox();
  await page.evaluate(() => {
    window.__nativeCalls.length = 0;
    window.__nativeHandler = (command, payload) => (command === "end" ? window.__NO_REPLY : window.__defaultHandler(command, payload));
  });
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 24, { steps: 4 });
  // Mid-drag: the partner moved on the page by the opposite amount.
  await page.waitForFunction(() => window.__keltoComp.values.fet_input > 18);
  const input = await appValue(page, "fet_input");
  assert.ok(Math.abs((await appValue(page, "fet_output")) - (30 - (input - 18))) < 1e-4);
  await page.mouse.up();
  await page.waitForFunction(() => window.__nativeCalls.some(([c]) => c === "end"));
  const sets = (await calls(page)).filter(([c]) => c === "set").map(([, p]) => p.id);
  assert.ok(sets.length > 0 && sets.every((id) => id === "fet_input"), JSON.stringify(sets));
  await page.closeAll();
});

test("begin's reply never syncs; a frame during queued requests feeds the meters but not the dials", async () => {
  const page = await openNative();
  await page.evaluate(() => {
    window.__nativeHandler = (command, payload) => {
      if (command === "end") return new Promise((resolve) => {
        window.__releaseEnd = () => resolve(window.__defaultHandler(command, payload));
      });
      return window.__defaultHandler(command, payload);
    };
  });
  await page.fill("#edit-vca_threshold", "-24");
  await page.press("#edit-vca_threshold", "Enter");
  await page.waitForFunction(() => window.__nativeCalls.some(([c]) => c === "end"));
  // A frame with older native values arrives while "end" is outstanding.
  await page.evaluate(() => {
    const frame = JSON.parse(JSON.stringify(window.__nativeState));
    frame.values.vca_threshold = -3;
    frame.meter = { time: 1000, input: -12, output: -14, gr: 2 };
    window.__emitFrame(frame);
  });
  assert.equal(await page.textContent("#meter-input"), "-12.0");
  assert.ok(Math.abs((await appValue(page, "vca_threshold")) + 24) < 1e-4, "frame overwrote the dial");
  await page.evaluate(() => window.__releaseEnd());
  await settle(page);
  // Idle again: frames re-sync the state.
  await page.evaluate(() => {
    const frame = JSON.parse(JSON.stringify(window.__nativeState));
    frame.values.vca_threshold = -3;
    frame.preset = "Changed by the host";
    frame.meter = { time: 1033, input: -11, output: -13, gr: 2 };
    window.__emitFrame(frame);
  });
  assert.equal(await appValue(page, "vca_threshold"), -3);
  assert.equal(await page.inputValue("#edit-vca_threshold"), "-3.0");
  assert.equal(await page.textContent("#preset-name"), "Changed by the host");
  await page.closeAll();
});

// Frames that must change nothing, not even the meters.
const badFrames = [
  ["a missing field", { time: 2000, input: -6, gr: 1 }],
  ["a non-finite value", { time: 2000, input: null, output: -6, gr: 1 }],
  ["a string", { time: 2000, input: "-6", output: -6, gr: 1 }],
  ["a time that is not a number", { time: "soon", input: -6, output: -6, gr: 1 }],
];

test("malformed frames keep the last good state and meters", async () => {
  const page = await openNative();
  await page.evaluate(() => {
    const frame = JSON.parse(JSON.stringify(window.__nativeState));
    frame.meter = { time: 1000, input: -20, output: -22, gr: 3 };
    window.__emitFrame(frame);
  });
  for (const [name, meter] of badFrames) {
    await page.evaluate((m) => {
      const frame = JSON.parse(JSON.stringify(window.__nativeState));
      frame.meter = m;
      window.__emitFrame(frame);
    }, meter);
    assert.equal(await page.textContent("#meter-input"), "-20.0", name);
    assert.equal(await page.textContent("#meter-gr"), "-3.0", name);
  }
  // Packets that are not state objects at all.
  for (const packet of [null, 42, "frame", { values: "nope" }, { values: null, meter: "x" }])
    await page.evaluate((p) => window.__emitFrame(p), packet);
  assert.equal(await page.inputValue("#edit-vca_threshold"), "0.0");
  assert.equal(await page.getAttribute(".instrument", "data-mode"), "vca");
  assert.deepEqual(page.errors, []);
  await page.closeAll();
});

test("opening a dialog during a drag ends the gesture; the window losing focus ends it too", async () => {
  const page = await openNative();
  const box = await page.locator("#knob-vca_makeup").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 20, { steps: 3 });
  await page.evaluate(() => window.__keltoComp.open("settings-dialog"));
  await settle(page);
  assert.equal(await page.evaluate(() => window.__keltoComp.gestureActive), false);
  const list = await commands(page);
  assert.equal(list[list.length - 1], "end");

  await page.evaluate(() => window.__keltoComp.open("presets-dialog"));
  assert.equal(await page.evaluate(() => document.getElementById("settings-dialog").open), false, "first dialog stayed open");
  await page.mouse.up();
  await page.evaluate(() => document.getElementById("presets-dialog").close());

  // A second drag, and the window loses the focus to a frame inside it.
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 20, { steps: 3 });
  await settle(page);
  assert.equal(await page.evaluate(() => window.__keltoComp.gestureActive), true, "the second drag opened no gesture");
  assert.equal(await page.$eval("#knob-vca_makeup", (dial) => dial.classList.contains("dragging")), true);
  const beforeBlur = (await commands(page)).length;
  await page.evaluate(() => new Promise((resolve) => {
    window.addEventListener("blur", () => resolve(), { once: true });
    const frame = document.createElement("iframe");
    frame.src = "data:text/html,<input>";
    frame.onload = () => frame.contentWindow.focus();
    document.body.append(frame);
  }));
  await settle(page);
  assert.equal(await page.evaluate(() => window.__keltoComp.gestureActive), false, "the blur left the gesture open");
  assert.equal(await page.$eval("#knob-vca_makeup", (dial) => dial.classList.contains("dragging")), false);
  const afterBlur = (await commands(page)).slice(beforeBlur);
  assert.ok(afterBlur.length > 0 && afterBlur.every((c) => c === "end"), "after the blur: " + afterBlur.join(", "));

  // The cancelled drag is over: moving on and releasing sends nothing.
  const value = await appValue(page, "vca_makeup");
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 60, { steps: 3 });
  await page.mouse.up();
  await settle(page);
  assert.equal((await commands(page)).length, beforeBlur + afterBlur.length, "the cancelled drag went on");
  assert.equal(await appValue(page, "vca_makeup"), value);
  await page.closeAll();
});
