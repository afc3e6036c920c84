// Page start-up.
import { App } from "./App.js";

const app = new App();
window.__keltoComp = app;
app.init().catch((error) => app.notify(error && error.message ? error.message : String(error)));
