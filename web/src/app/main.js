// Page start-up: asks the native side for the state and shows the reply.
import { callNative, isNative } from "./bridge.js";

const reply = document.getElementById("reply");
const show = (text) => { reply.textContent = text; };

if (isNative()) {
  callNative("initialize", {})
    .then((state) => show(JSON.stringify(state)))
    .catch((error) => show(error.message));
} else {
  show("Preview");
}
