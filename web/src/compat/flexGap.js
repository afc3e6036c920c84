// Emulates `gap` on flex boxes for engines that lay flex gaps out as zero:
// the style sheets repeat every gap as --kelto-flex-gap-x / -y, and the
// emulation turns them into margins on the children.

const marker = "kelto-legacy-flex-gap";
const managed = new Set();
const changes = new Map(); // element -> Map(property -> { inline, baseline })
let queued = false;
let ignoring = false;

function needed() {
  const probe = document.createElement("div");
  probe.style.cssText = "display:flex;flex-direction:column;row-gap:1px;position:absolute;visibility:hidden;";
  probe.appendChild(document.createElement("div")).style.height = "1px";
  probe.appendChild(document.createElement("div")).style.height = "1px";
  document.body.appendChild(probe);
  const gapWorks = probe.scrollHeight === 3;
  probe.remove();
  return !gapWorks || window.__KELTO_FORCE_LEGACY_FLEX_GAP === true;
}

export function installFlexGap() {
  if (!document.body || !needed()) return;
  document.documentElement.classList.add(marker);
  // Only the emulation's own style writes are ignored: anything else that
  // changed meanwhile (a control shown right after a run) still needs a run.
  new MutationObserver((records) => {
    if (!ignoring || records.some((r) => r.type === "childList" || r.attributeName !== "style")) schedule();
  }).observe(document.body, { childList: true, subtree: true, attributes: true,
                              attributeFilter: ["class", "hidden", "open", "data-mode", "style"] });
  window.addEventListener("resize", schedule);
  run();
}

function schedule() {
  if (queued) return;
  queued = true;
  (window.requestAnimationFrame || ((fn) => setTimeout(fn, 16)))(() => {
    queued = false;
    run();
  });
}

function markOwnChange() {
  ignoring = true;
  setTimeout(() => {
    ignoring = false;
  }, 0);
}

function setStyle(child, property, value) {
  let record = changes.get(child);
  if (!record) changes.set(child, (record = new Map()));
  if (!record.has(property))
    record.set(property, { inline: child.style.getPropertyValue(property), baseline: getComputedStyle(child)[camel(property)] });
  markOwnChange();
  child.style.setProperty(property, value);
}

function baselineOf(child, property) {
  const record = changes.get(child);
  return record && record.has(property) ? record.get(property).baseline : getComputedStyle(child)[camel(property)];
}

function restoreProperty(child, property) {
  const record = changes.get(child);
  if (!record || !record.has(property)) return;
  markOwnChange();
  child.style.setProperty(property, record.get(property).inline);
  record.delete(property);
}

function restoreChildren(container) {
  restoreProperty(container, "column-gap");
  restoreProperty(container, "row-gap");
  for (const child of Array.from(container.children)) {
    const record = changes.get(child);
    if (!record) continue;
    for (const property of Array.from(record.keys())) restoreProperty(child, property);
    changes.delete(child);
  }
}

const camel = (property) => property.replace(/-([a-z])/g, (_, c) => c.toUpperCase());
const emptyGap = (gap) => !gap || gap === "0px" || gap === "normal";

function run() {
  for (const container of Array.from(managed))
    if (!document.body.contains(container)) {
      restoreChildren(container);
      managed.delete(container);
    }
  for (const element of document.body.querySelectorAll("*")) {
    const display = getComputedStyle(element).display;
    if (display === "flex" || display === "inline-flex") process(element);
    else if (managed.has(element)) {
      restoreChildren(element);
      managed.delete(element);
    }
  }
}

// Whether a style rule or the inline style sets this margin to auto.
function autoMargin(child, property) {
  if (child.style.getPropertyValue(property) === "auto") return true;
  const logical = property === "margin-left" || property === "margin-right"
    ? ["margin-inline-start", "margin-inline-end"] : [];
  const names = [property, "margin", ...logical];
  for (const sheet of Array.from(document.styleSheets)) {
    let rules;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    for (const rule of Array.from(rules || [])) {
      if (!rule.selectorText || !rule.style) continue;
      let matches = false;
      try {
        matches = child.matches(rule.selectorText);
      } catch {}
      if (!matches) continue;
      for (const name of names) {
        const value = rule.style.getPropertyValue(name);
        if (name === "margin" ? /\bauto\b/.test(value) : value === "auto") return true;
      }
    }
  }
  return false;
}

function groupLines(children, row, wrap) {
  if (!wrap) return [children];
  const lines = [];
  for (const child of children) {
    const box = child.getBoundingClientRect();
    const start = row ? box.top : box.left;
    const end = row ? box.bottom : box.right;
    const line = lines.find((l) => (end - start > 0
      ? Math.min(end, l.end) - Math.max(start, l.start) > 0.5
      : start >= l.start - 0.5 && start <= l.end + 0.5));
    if (line) {
      line.items.push(child);
      line.start = Math.min(line.start, start);
      line.end = Math.max(line.end, end);
    } else {
      lines.push({ start, end, items: [child] });
    }
  }
  lines.sort((a, b) => a.start - b.start);
  return lines.map((l) => l.items);
}

function process(container) {
  restoreChildren(container);
  const style = getComputedStyle(container);
  const direction = style.flexDirection;
  const row = direction.startsWith("row");
  const reversed = direction.endsWith("reverse");
  const wrap = style.flexWrap !== "nowrap";
  const wrapReverse = style.flexWrap === "wrap-reverse";
  const rtl = style.direction === "rtl";
  const gapX = style.getPropertyValue("--kelto-flex-gap-x").trim();
  const gapY = style.getPropertyValue("--kelto-flex-gap-y").trim();
  const mainGap = row ? gapX : gapY;
  const crossGap = row ? gapY : gapX;
  if (emptyGap(mainGap) && (!wrap || emptyGap(crossGap))) return;
  const children = Array.from(container.children).filter((child) => {
    const s = getComputedStyle(child);
    return s.display !== "none" && s.position !== "absolute" && s.position !== "fixed";
  });
  if (children.length < 2) return;
  managed.add(container);
  // Where the engine does lay out flex gaps (the emulation was forced), the
  // margins replace them rather than adding to them.
  setStyle(container, "column-gap", "0px");
  setStyle(container, "row-gap", "0px");

  const fromEnd = row ? reversed !== rtl : reversed;
  const mainStart = row ? (fromEnd ? "margin-right" : "margin-left") : (reversed ? "margin-bottom" : "margin-top");
  const order = (items) => items.slice().sort((a, b) => {
    const ba = a.getBoundingClientRect();
    const bb = b.getBoundingClientRect();
    return row ? (fromEnd ? bb.right - ba.right : ba.left - bb.left) : (reversed ? bb.bottom - ba.bottom : ba.top - bb.top);
  });

  if (!emptyGap(mainGap))
    for (const line of groupLines(children, row, wrap))
      order(line).forEach((child, i) => {
        if (i > 0 && !autoMargin(child, mainStart))
          setStyle(child, mainStart, `calc(${baselineOf(child, mainStart)} + ${mainGap})`);
      });

  // Children that moved onto a new line start it without a gap.
  for (const line of groupLines(children, row, wrap)) restoreProperty(order(line)[0], mainStart);

  if (wrap && !emptyGap(crossGap)) {
    const crossStart = row ? (wrapReverse ? "margin-bottom" : "margin-top")
                           : (wrapReverse !== rtl ? "margin-right" : "margin-left");
    for (const child of children) restoreProperty(child, crossStart);
    groupLines(children, row, wrap).forEach((line, i) => {
      if (i > 0)
        for (const child of line) setStyle(child, crossStart, `calc(${baselineOf(child, crossStart)} + ${crossGap})`);
    });
  }
}
