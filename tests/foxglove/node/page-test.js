// The live view's page in a real browser: Debian's chromium (the one on PATH; playwright-core
// downloads nothing) loads it from `quillon-cli publish --foxglove`, and a screenshot must show
// each scanner's points (the pixels of its colour counted) and the scanner list with rate and
// state.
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

// Pixels near each of the given colours ([r, g, b]) in a PNG, decoded and counted by the
// browser itself.
async function countPixels(page, png, colours) {
  return page.evaluate(async ([base64, colours]) => {
    const image = new Image();
    image.src = "data:image/png;base64," + base64;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const g = canvas.getContext("2d");
    g.drawImage(image, 0, 0);
    const data = g.getImageData(0, 0, image.width, image.height).data;
    const counts = colours.map(() => 0);
    for (let i = 0; i < data.length; i += 4) {
      colours.forEach(([r, gr, b], k) => {
        if (Math.abs(data[i] - r) + Math.abs(data[i + 1] - gr) + Math.abs(data[i + 2] - b) < 90)
          counts[k]++;
      });
    }
    return counts;
  }, [png.toString("base64"), colours]);
}

(async () => {
  const browser = await chromium.launch({
    executablePath,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  let page;
  try {
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.goto(url);
    // Both scanners streaming, each drawn a few times.
    const rows = page.locator(".scanner");
    await page.waitForFunction(() => document.querySelectorAll(".scanner .state.ok").length === 2,
                               null, { timeout: 60000 });
    await page.waitForFunction(() => window.quillonLiveView && window.quillonLiveView.drawnScans >= 20,
                               null, { timeout: 60000 });
    // The rate the page measures: the TAVI simulator's 30 Hz, the ORVA-20 one's 10 Hz.
    await page.waitForFunction(() => [...document.querySelectorAll(".scanner")].every((row) => {
      const rate = parseFloat(row.querySelector(".rate").textContent);
      return /TAVI/.test(row.textContent) ? rate >= 25 && rate <= 35 : rate >= 8 && rate <= 12;
    }), null, { timeout: 60000 });
    const png = await page.screenshot();
    fs.writeFileSync(screenshotPath, png);
    const texts = await rows.allInnerTexts();
    const tavi = texts.findIndex((t) => /TAVI-S1 SIM-000001/.test(t));
    const orva = texts.findIndex((t) => /ORVA-20C ORVA20C-SIM-000001/.test(t));
    if (tavi < 0 || orva < 0 || !/\/quillon\/sim_000001\/scan · 2304 rays/.test(texts[tavi]) ||
        !/\/quillon\/orva20c_sim_000001\/scan · \d+ rays/.test(texts[orva]) ||
        !texts.every((t) => /streaming at/.test(t)))
      fail("scanner list: " + JSON.stringify(texts));
    const colours = await page.$$eval(".scanner .swatch", (swatches) => swatches.map((s) =>
      getComputedStyle(s).backgroundColor.match(/\d+/g).slice(0, 3).map(Number)));
    if (JSON.stringify(colours[0]) === JSON.stringify(colours[1])) fail("one colour for both");
    const counts = await countPixels(page, png, colours);
    // Thousands of rays, most with a return, 4 cm squares at this zoom, many overlapping near
    // the walls: hundreds of pixels of each scanner's colour at the least; the grid, the axes
    // and the text have none.
    if (counts.some((n) => n < 300))
      fail(`scan pixels by colour ${JSON.stringify(colours)}: ${counts}`);
    const row = rows.nth(tavi);
    const text = texts[tavi] + " || " + texts[orva];
    const pixels = `TAVI ${counts[tavi]} px rgb(${colours[tavi]}), ORVA-20 ${counts[orva]} px ` +
                   `rgb(${colours[orva]})`;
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
    await page.waitForFunction((i) => document.querySelectorAll(".scanner .rate")[i].textContent ===
                               "hidden", tavi);
    await row.click();
    await page.waitForFunction((i) => / scans\/s$/.test(
      document.querySelectorAll(".scanner .rate")[i].textContent), tavi);
    console.log(`page: ${pixels}; list "${text.replace(/\n/g, " | ")}"; screenshot ` +
                screenshotPath);
  } catch (error) {
    // What the page showed when a wait ran out.
    const list = page ? await page.locator("#scanners").innerText().catch(() => "?") : "?";
    throw new Error(`${error.message}\nscanner list: ${JSON.stringify(list)}`);
  } finally {
    await browser.close();
  }
  process.exit(0);
})().catch((error) => fail(error.stack || String(error)));
