// Expected dial values, worked out from the parameter ranges: a position is
// ((v - min) / (max - min))^skew, a value is snapped to min + k * step.
export function position(d, v) {
  const x = Math.min(1, Math.max(0, (v - d.min) / (d.max - d.min)));
  return Math.pow(x, d.skew || 1);
}

export function valueAt(d, p) {
  const x = Math.pow(Math.min(1, Math.max(0, p)), 1 / (d.skew || 1));
  let v = d.min + (d.max - d.min) * x;
  if (d.step) v = d.min + Math.round((v - d.min) / d.step) * d.step;
  return Math.min(d.max, Math.max(d.min, v));
}

export const near = (a, b, tolerance = 1e-6) => Math.abs(a - b) <= tolerance;

// The value one wheel notch or arrow key reaches from v: the position step
// (delta, on the dial's own turn), or the next grid value in its direction
// when the grid would snap the step back onto v.
export function stepped(d, v, delta, reversed = false) {
  const p = reversed ? 1 - position(d, v) : position(d, v);
  const q = Math.min(1, Math.max(0, p + delta));
  const to = valueAt(d, reversed ? 1 - q : q);
  if (!d.step || Math.abs(to - v) >= d.step / 2) return to;
  const direction = Math.sign(delta) * (reversed ? -1 : 1);
  return Math.min(d.max, Math.max(d.min, d.min + (Math.round((v - d.min) / d.step) + direction) * d.step));
}
