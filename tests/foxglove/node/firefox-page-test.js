// The live view's page in Firefox: Debian's firefox-esr (headless, a fresh profile) driven over
// WebDriver BiDi, the W3C protocol Firefox speaks itself (no driver, no download). Once both
// scanners stream and the page has drawn scans, a screenshot must show each scanner's points
// (the pixels of its colour counted) and the page must have thrown nothing.
//   node firefox-page-test.js URL SCREENSHOT.png
// Exit 0: passed; 1: failed; 77: no firefox-esr or packages missing.
"use strict";

const { execFileSync, spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { installPixelReader } = require("./page-pixels");
let WebSocket;
try {
  WebSocket = require("ws");
} catch (error) {
  console.error("skipped: npm packages missing (npm ci in tests/foxglove/node): " + error.message);
  process.exit(77);
}
let executable;
try {
  executable = execFileSync("sh", ["-c", "command -v firefox-esr || command -v firefox"],
                            { encoding: "utf8" }).trim().split("\n")[0];
} catch (error) {
  console.error("skipped: no firefox-esr on PATH (scripts/deps installs Debian's)");
  process.exit(77);
}

const [url, screenshotPath] = process.argv.slice(2);
let firefox = null;
let profile = null;

function fail(message) {
  console.error("FAIL: " + message);
  if (firefox) firefox.kill("SIGKILL");
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
  process.exit(1);
}

// A fresh profile that asks nothing of the network (updates, telemetry, remote settings).
function makeProfile() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quillon-firefox-"));
  const prefs = {
    "app.update.disabledForTesting": true,
    "app.normandy.enabled": false,
    "browser.shell.checkDefaultBrowser": false,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.safebrowsing.malware.enabled": false,
    "browser.safebrowsing.phishing.enabled": false,
    "datareporting.policy.dataSubmissionEnabled": false,
    "extensions.update.enabled": false,
    "extensions.getAddons.cache.enabled": false,
    "messaging-system.rsexperimentloader.enabled": false,
    "network.captive-portal-service.enabled": false,
    "network.connectivity-service.enabled": false,
    "services.settings.server": "data:,#remote-settings-off",
    "toolkit.telemetry.server": "",
  };
  fs.writeFileSync(path.join(dir, "user.js"), Object.entries(prefs)
    .map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`).join(""));
  return dir;
}

// Starts Firefox with its BiDi server on a free port; resolves to the socket's address.
function startFirefox(profile) {
  return new Promise((resolve, reject) => {
    firefox = spawn(executable, ["--headless", "--no-remote", "--profile", profile,
                                 "--remote-debugging-port", "0", "about:blank"],
                    { stdio: ["ignore", "ignore", "pipe"] });
    let text = "";
    const timer = setTimeout(() => reject(new Error("no BiDi address from Firefox: " + text)), 60000);
    firefox.stderr.on("data", (chunk) => {
      text += chunk;
      const m = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    firefox.on("exit", (code) => reject(new Error(`Firefox exited (${code}): ${text}`)));
  });
}

// One BiDi session: commands answered by id, events handed to a listener.
class Bidi {
  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    this.onEvent = () => {};
    socket.on("message", (data) => {
      const message = JSON.parse(data.toString());
      if (message.id === undefined) return this.onEvent(message);
      const { resolve, reject, method } = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.type === "error") reject(new Error(`${method}: ${message.error} ${message.message}`));
      else resolve(message.result);
    });
  }

  send(method, params = {}) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }
}

// What the page says, as plain JSON (the expression's value is JSON.stringify'd in the page).
async function evaluate(bidi, context, expression) {
  const result = await bidi.send("script.evaluate", {
    expression: `(async () => JSON.stringify(await (${expression})))()`,
    target: { context }, awaitPromise: true,
  });
  if (result.type === "exception") throw new Error("page: " + result.exceptionDetails.text);
  return JSON.parse(result.result.value);
}

// Resolves in the page once the condition holds (checked every frame), within 60 s.
function until(condition) {
  return `new Promise((resolve, reject) => {
    const deadline = Date.now() + 60000;
    const check = () => {
      if (${condition}) return resolve(true);
      if (Date.now() > deadline) return reject(new Error("timed out: " + ${JSON.stringify(condition)}));
      requestAnimationFrame(check);
    };
    check();
  })`;
}

(async () => {
  profile = makeProfile();
  const address = await startFirefox(profile);
  const socket = new WebSocket(address + "/session");
  await new Promise((resolve, reject) => { socket.on("open", resolve); socket.on("error", reject); });
  const bidi = new Bidi(socket);
  const errors = [];
  bidi.onEvent = (event) => {
    if (event.method === "log.entryAdded" && event.params.type === "javascript")
      errors.push(event.params.text);
  };
  await bidi.send("session.new", { capabilities: {} });
  await bidi.send("session.subscribe", { events: ["log.entryAdded"] });
  const { contexts } = await bidi.send("browsingContext.getTree", {});
  const context = contexts[0].context;
  await bidi.send("browsingContext.setViewport", { context, viewport: { width: 1280, height: 800 } });
  await bidi.send("browsingContext.navigate", { context, url, wait: "complete" });
  try {
    // Both scanners streaming at their rates, each drawn a few times.
    await evaluate(bidi, context, until(
      "document.querySelectorAll('.scanner .state.ok').length === 2 && " +
      "window.quillonLiveView && window.quillonLiveView.drawnScans >= 20"));
  } catch (error) {
    const list = await evaluate(bidi, context, "document.getElementById('scanners').innerText")
      .catch(() => "?");
    fail(`${error.message}\nscanner list: ${JSON.stringify(list)}`);
  }
  const { data } = await bidi.send("browsingContext.captureScreenshot", { context });
  fs.writeFileSync(screenshotPath, Buffer.from(data, "base64"));
  const texts = await evaluate(bidi, context,
    "[...document.querySelectorAll('.scanner')].map((r) => r.innerText)");
  const colours = await evaluate(bidi, context,
    "[...document.querySelectorAll('.scanner .swatch')].map((s) => " +
    "getComputedStyle(s).backgroundColor.match(/\\d+/g).slice(0, 3).map(Number))");
  if (!texts.some((t) => /TAVI-S1 SIM-000001/.test(t)) ||
      !texts.some((t) => /ORVA-20C ORVA20C-SIM-000001/.test(t)) ||
      !texts.every((t) => /streaming at/.test(t)))
    fail("scanner list: " + JSON.stringify(texts));
  const counts = await evaluate(bidi, context,
    `((${installPixelReader}) (), window.testCountColours(${JSON.stringify(data)}, ` +
    `${JSON.stringify(colours)}))`);
  // As in chromium: hundreds of pixels of each scanner's colour at the least.
  if (counts.length !== 2 || counts.some((n) => n < 300))
    fail(`scan pixels by colour ${JSON.stringify(colours)}: ${counts}`);
  if (errors.length) fail("page errors: " + errors.join("; "));
  console.log(`firefox page: ${counts.map((n, i) => `${n} px rgb(${colours[i]})`).join(", ")}; ` +
              `screenshot ${screenshotPath}`);
  await bidi.send("session.end").catch(() => {});
  firefox.kill("SIGTERM");
  fs.rmSync(profile, { recursive: true, force: true });
  process.exit(0);
})().catch((error) => fail(error.stack || String(error)));
