// Inline outline icons drawn from the Lucide package's path data.
import { ChevronLeft, ChevronRight, ChevronDown, Undo, Redo, Copy, Save, Settings, X, Ear, Link, Play, Pause,
         Activity } from "lucide";

const icons = {
  "chevron-left": ChevronLeft,
  "chevron-right": ChevronRight,
  "chevron-down": ChevronDown,
  "undo": Undo,
  "redo": Redo,
  "copy": Copy,
  "save": Save,
  "settings": Settings,
  "x": X,
  "ear": Ear,
  "link": Link,
  "play": Play,
  "pause": Pause,
  "activity": Activity,
};

const svgNs = "http://www.w3.org/2000/svg";

// A 24 x 24 stroke icon; an unknown name draws the "x".
export function createIcon(name) {
  const node = icons[name] || icons.x;
  const svg = document.createElementNS(svgNs, "svg");
  const attributes = { viewBox: "0 0 24 24", width: "24", height: "24", fill: "none", stroke: "currentColor",
                       "stroke-width": "2", "stroke-linecap": "round", "stroke-linejoin": "round",
                       "aria-hidden": "true", focusable: "false", class: "icon" };
  for (const [key, value] of Object.entries(attributes)) svg.setAttribute(key, value);
  svg.dataset.iconName = icons[name] ? name : "x";
  for (const [tag, attrs] of node) {
    const child = document.createElementNS(svgNs, tag);
    for (const [key, value] of Object.entries(attrs)) child.setAttribute(key, String(value));
    svg.append(child);
  }
  return svg;
}

// Fills an element with its icon, keeping any text after it.
export function setIcon(element, name) {
  const old = element.querySelector(":scope > svg.icon");
  const icon = createIcon(name);
  if (old) old.replaceWith(icon);
  else element.prepend(icon);
}
