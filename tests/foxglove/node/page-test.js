// The live view's page in a real browser: Debian's chromium (the one on PATH; playwright-core
// downloads nothing) loads it from `quillon-cli publish --foxglove`, and a screenshot must show
// the scan's points (its blue pixels counted) and the scanner list with rate and state.
//   node page-test.js URL SCREENSHOT.png
// Exit 0: passed; 1: failed; 77: no chromium or packages missing.
"use strict";

const { execFileSync } = require("child_process");
const fs = require("fs");
let chromium;
try {
  ({ chromium } = require("playwright-core"));
} catch (error) {
  console.error("skipped: npm packages missing (npm ci in tests/foxglove/node): " + error.message);
  process.exit(77);
}
let executablePath;
try {
  executablePath = execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
} catch (error) {
  console.error("skipped: no chromium on PATH (scripts/deps installs Debian's)");
  process.exit(77);
}

const [url, screenshotPath] = process.argv.slice(2);

function fail(message) {
  console.error("FAIL: " + message);
  process.exit(1);
}

// Pixels of the scan's colour (the first scanner's blue, with the browser's antialiasing)
// in a PNG, decoded and counted by the browser itself.
async function countScanPixels(page, png) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = "data:image/png;base64," + base64;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const g = canvas.getContext("2d");
    g.drawImage(image, 0, 0);
    const data = g.getImageData(0, 0, image.width, image.height).data;
    let blue = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] < 60 && data[i + 1] < 60 && data[i + 2] > 200) blue++;
    }
    return blue;
  }, png.toString("base64"));
}

(async () => {
  const browser = await chromium.launch({
    executablePath,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.goto(url);
    const row = page.locator(".scanner").first();
    await row.locator(".state", { hasText: /streaming at/ }).waitFor({ timeout: 60000 });
    await page.waitForFunction(() => window.quillonLiveView && window.quillonLiveView.drawnScans >= 10,
                               null, { timeout: 60000 });
    await page.waitForFunction(() => /^(2[5-9]|3[0-5])\.\d scans\/s$/.test(
      document.querySelector(".scanner .rate").textContent), null, { timeout: 60000 });
    const png = await page.screenshot();
    fs.writeFileSync(screenshotPath, png);
    const text = await row.innerText();
    if (!/TAVI-S1 SIM-000001/.test(text) || !/\/quillon\/sim_000001\/scan · 2304 rays/.test(text))
      fail("scanner list: " + JSON.stringify(text));
    const blue = await countScanPixels(page, png);
    // 2304 rays, about nine in ten with a return, 4 cm squares at this zoom, many overlapping
    // near the sensor: well over a thousand blue pixels; the grid and axes have none.
    if (blue < 1000) fail(`only ${blue} scan-coloured pixels in the screenshot`);
    const external = requests.filter((u) => !u.startsWith(url.replace(/^http/, "http")) &&
                                            !u.startsWith(url.replace(/^http/, "ws")) &&
                                            !u.startsWith("data:"));
    if (external.length) fail("the page asked for " + external.join(", "));
    if (errors.length) fail("page errors: " + errors.join("; "));

    // Zooming in about the sensor spreads the points: markers of 4 px past 1 px per cm.
    const before = await page.evaluate(() => window.quillonLiveView.scale);
    await page.mouse.move(640, 400);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction((s) => window.quillonLiveView.scale > s * 1.2, before);
    // Clicking the row stops the scanner (unsubscribed); clicking again brings it back.
    await row.click();
    await page.waitForFunction(() => document.querySelector(".scanner .rate").textContent === "hidden");
    await row.click();
    await page.waitForFunction(() => / scans\/s$/.test(document.querySelector(".scanner .rate").textContent));
    console.log(`page: ${blue} scan pixels, list "${text.replace(/\n/g, " | ")}"; screenshot ` +
                screenshotPath);
  } finally {
    await browser.close();
  }
  process.exit(0);
})().catch((error) => fail(error.stack || String(error)));
