// The notification toast. It lives outside the scaled frame, in the body, so
// that it can stand above an open dialog and its backdrop: modal dialogs sit
// in the browser's top layer, which no z-index reaches, so while a dialog is
// open the toast joins the top layer as a manual popover, shown anew after the
// dialog so that it lands above it. Without popovers (older engines, which
// also take the dialog polyfill) its z-index keeps it above the polyfill's
// layers. Outside the frame it takes the frame's scale and place itself.
const popovers = typeof HTMLElement !== "undefined" && typeof HTMLElement.prototype.showPopover === "function";
const bottomGap = 15; // above the frame's bottom edge, unscaled pixels

export class Toast {
  constructor(element) {
    this.element = element;
  }

  mount() {
    if (this.element.parentElement === document.body) return;
    document.body.append(this.element);
  }

  // Shows the text; overDialog: a modal dialog is open.
  show(text, frame, scale, overDialog) {
    this.mount();
    this.element.textContent = text;
    this.element.hidden = false;
    this.place(frame, scale);
    this.raise(overDialog);
  }

  hide() {
    this.element.hidden = true;
    this.raise(false);
  }

  // Enters the top layer (again, so as to be its last entry) while a dialog
  // is open and the toast is shown; leaves it otherwise. The popover
  // attribute is there only meanwhile, since a popover that is not showing
  // is not displayed at all.
  raise(overDialog) {
    if (!popovers || this.element.parentElement !== document.body) return;
    if (this.element.hasAttribute("popover")) {
      if (this.element.matches(":popover-open")) this.element.hidePopover();
      this.element.removeAttribute("popover");
    }
    if (overDialog && !this.element.hidden) {
      this.element.setAttribute("popover", "manual");
      this.element.showPopover();
    }
  }

  // Centred on the frame, its bottom edge 15 px (scaled) above the frame's.
  place(frame, scale) {
    if (this.element.parentElement !== document.body || !frame) return;
    const s = Number.isFinite(scale) && scale > 0 ? scale : 1;
    const box = frame.getBoundingClientRect();
    const style = this.element.style;
    style.left = box.left + box.width / 2 + "px";
    style.top = box.bottom - bottomGap * s + "px";
    style.transform = `translate(-50%, -100%) scale(${s})`;
  }
}
