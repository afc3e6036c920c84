// Colours come from style custom properties; each is also split into -r, -g,
// -b and -a parts so that drawings can apply their own opacity.

// The property as a CSS colour, or "" when it is not set.
export function readColour(style, name) {
  return style.getPropertyValue(name).trim();
}

// The property's colour at an opacity (multiplied with its own alpha).
export function withOpacity(style, name, opacity) {
  const part = (suffix) => style.getPropertyValue(name + suffix).trim();
  const r = part("-r");
  if (r === "") return readColour(style, name) || "transparent";
  const alpha = Number(part("-a") || 1) * opacity;
  return `rgba(${r}, ${part("-g")}, ${part("-b")}, ${alpha})`;
}
