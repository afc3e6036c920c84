// The frame's layout as a user sees it: every shown control, label and meter
// inside the frame, and no label broken over two lines. The check runs in the
// page (chromium, or WebKitGTK through its inspector), so it is kept as the
// text of one expression.
export const layoutFaults = `(() => {
  const frame = document.querySelector(".instrument").getBoundingClientRect();
  const faults = [];
  const name = (e) => e.id ? "#" + e.id : e.tagName.toLowerCase() + "." + Array.from(e.classList).join(".") +
    (e.closest("[data-parameter]") ? " of " + e.closest("[data-parameter]").dataset.parameter : "");
  const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
  for (const e of document.querySelectorAll(".instrument *")) {
    if (!shown(e)) continue;
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    if (r.left < frame.left - 0.5 || r.right > frame.right + 0.5 || r.top < frame.top - 0.5 ||
        r.bottom > frame.bottom + 0.5)
      faults.push(name(e) + " outside the frame: " + [r.left, r.right, r.top, r.bottom].map((v) => v.toFixed(1)) +
                  " in " + [frame.left, frame.right, frame.top, frame.bottom].map((v) => v.toFixed(1)));
  }
  // A label wraps when its text lies on more than one line.
  const labels = ".knob-label, .switch-label, .instrument button, .modes span, .layer, .history-duration, " +
                 ".meter-heads span, .meter-readouts small, .knob-unit";
  for (const e of document.querySelectorAll(".instrument :is(" + labels + ")")) {
    if (!shown(e)) continue;
    const walker = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const tops = [];
      for (const r of range.getClientRects())
        if (r.width > 0 && !tops.some((t) => Math.abs(t - r.top) < r.height / 2)) tops.push(r.top);
      if (tops.length > 1) faults.push(name(e) + " wraps: " + JSON.stringify(node.textContent.trim()));
    }
  }
  return faults;
})()`;

// Every combination the layout must hold in.
export const modes = [0, 1, 2, 3];
export const modeNames = ["lev", "vca", "fet", "opto"];
export const languages = ["en", "zh"];
export const themes = ["light", "dark"];
