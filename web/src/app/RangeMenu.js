// A menu button bound to one interface setting (the history's GR and level
// ranges).
export class RangeMenu {
  constructor(app, key, id, label) {
    this.app = app;
    this.key = key;
    this.label = label;
    this.button = document.getElementById(id);
    this.menu = document.getElementById(id + "-menu");
    this.root = this.button.parentElement;
    this.items = Array.from(this.menu.querySelectorAll("[data-value]"));

    this.button.addEventListener("click", () => (this.menu.hidden ? this.open() : this.close(true)));
    this.button.addEventListener("keydown", (event) => {
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        this.open();
      }
    });
    this.menu.addEventListener("keydown", (event) => this.onKey(event));
    for (const item of this.items)
      item.addEventListener("click", () => {
        this.app.preference(this.key, Number(item.dataset.value));
        this.close(true);
      });
    document.addEventListener("pointerdown", (event) => {
      if (!this.menu.hidden && !this.root.contains(event.target)) this.close(false);
    });
    this.root.addEventListener("focusout", (event) => {
      if (!this.menu.hidden && !this.root.contains(event.relatedTarget)) this.close(false);
    });
    window.addEventListener("blur", () => this.close(false));
  }

  open() {
    this.app.hideTooltip();
    this.menu.hidden = false;
    this.button.setAttribute("aria-expanded", "true");
    const current = Number(this.app.ui[this.key]);
    const item = this.items.find((i) => Number(i.dataset.value) === current) || this.items[1] || this.items[0];
    item.focus();
  }

  close(returnFocus) {
    if (this.menu.hidden) return;
    this.menu.hidden = true;
    this.button.setAttribute("aria-expanded", "false");
    if (returnFocus) this.button.focus();
  }

  onKey(event) {
    const index = this.items.indexOf(document.activeElement);
    const focus = (i) => this.items[(i + this.items.length) % this.items.length].focus();
    switch (event.key) {
      case "ArrowDown":
        focus(index + 1);
        break;
      case "ArrowUp":
        focus(index - 1);
        break;
      case "Home":
        focus(0);
        break;
      case "End":
        focus(this.items.length - 1);
        break;
      case "Escape":
        event.stopPropagation();
        this.close(true);
        break;
      case "Tab":
        this.close(true);
        break;
      default:
        return;
    }
    event.preventDefault();
  }

  update(value) {
    const text = this.label(value);
    if (this.button.textContent !== text) this.button.textContent = text;
    for (const item of this.items)
      item.setAttribute("aria-checked", String(Number(item.dataset.value) === Number(value)));
  }
}
