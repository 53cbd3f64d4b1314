// The live view's page in a real browser: Debian's chromium (the one on PATH; playwright-core
// downloads nothing) loads it from `quillon-cli publish --foxglove`, and a screenshot must show
// each scanner's points (the pixels of its colour counted) and the scanner list with rate and
// state.
// With "robot": two scanners mounted at poses and their merge; each is placed by /tf_static, so
// the two draw the same walls (their pixels lie on each other's).
//   node page-test.js URL SCREENSHOT.png [robot]
// Exit 0: passed; 1: failed; 77: no chromium or packages missing.
"use strict";

const { execFileSync } = require("child_process");
const fs = require("fs");
const { installPixelReader } = require("./page-pixels");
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

const [url, screenshotPath, mode] = process.argv.slice(2);

function fail(message) {
  console.error("FAIL: " + message);
  process.exit(1);
}

// Pixels near each of the given colours ([r, g, b]) in a PNG.
async function countPixels(page, png, colours) {
  return page.evaluate(([base64, colours]) => window.testCountColours(base64, colours),
                       [png.toString("base64"), colours]);
}

// The share of pixels of colour a in one PNG that have a pixel of colour b within `radius`
// pixels in another of the same size.
async function overlap(page, pngA, a, pngB, b, radius) {
  return page.evaluate(async ([base64A, a, base64B, b, radius]) => {
    const imageA = await window.testPixels(base64A);
    const dataA = imageA.data, dataB = (await window.testPixels(base64B)).data;
    const w = imageA.width, h = imageA.height;
    let total = 0, close = 0;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        if (!window.testNear(dataA, 4 * (y * w + x), a)) continue;
        total++;
        search: for (let dy = -radius; dy <= radius; dy++) {
          for (let dx = -radius; dx <= radius; dx++) {
            const xx = x + dx, yy = y + dy;
            if (xx >= 0 && yy >= 0 && xx < w && yy < h &&
                window.testNear(dataB, 4 * (yy * w + xx), b)) {
              close++;
              break search;
            }
          }
        }
      }
    }
    return total ? close / total : 0;
  }, [pngA.toString("base64"), a, pngB.toString("base64"), b, radius]);
}

async function robot(page) {
  const rows = page.locator(".scanner");
  const rowOf = async (topic) => (await page.locator(".scanner .topic").allInnerTexts())
    .findIndex((t) => t.startsWith(topic + " ·"));
  await page.waitForFunction(() => {
    const texts = [...document.querySelectorAll(".scanner")].map((r) => r.textContent);
    return texts.length === 3 &&
           texts.some((t) => /\/front_left\/scan · 2304 rays · front_left_laser on base_link/.test(t)) &&
           texts.some((t) => /\/front_right\/scan · \d+ rays · front_right_laser on base_link/.test(t)) &&
           texts.some((t) => /^\/scan.*\/scan · \d+ rays/.test(t)) &&
           [...document.querySelectorAll(".scanner .rate")].every((r) => parseFloat(r.textContent) > 5);
  }, null, { timeout: 60000 });
  // Shows only the scanners whose rows are given, and takes a screenshot once they are drawn.
  const showOnly = async (shown) => {
    for (let i = 0; i < 3; i++) {
      const hidden = await page.evaluate((k) =>
        document.querySelectorAll(".scanner .rate")[k].textContent === "hidden", i);
      if (hidden === shown.includes(i)) await rows.nth(i).click();
    }
    await page.waitForFunction((shown) => [...document.querySelectorAll(".scanner .rate")].every(
      (r, k) => (r.textContent === "hidden") !== shown.includes(k)), shown);
    const drawn = await page.evaluate(() => window.quillonLiveView.drawnScans);
    await page.waitForFunction((n) => window.quillonLiveView.drawnScans >= n + 10, drawn);
    return page.screenshot();
  };
  const leftRow = await rowOf("/front_left/scan"), rightRow = await rowOf("/front_right/scan");
  // The merge lies on its inputs' points; hidden, so that they show.
  const png = await showOnly([leftRow, rightRow]);
  fs.writeFileSync(screenshotPath, png);
  const colours = await page.$$eval(".scanner .swatch", (swatches) => swatches.map((s) =>
    getComputedStyle(s).backgroundColor.match(/\d+/g).slice(0, 3).map(Number)));
  const left = colours[leftRow], right = colours[rightRow];
  const counts = await countPixels(page, png, [left, right]);
  if (counts.some((n) => n < 300)) fail(`pixels of the two scanners: ${counts}`);
  // Both see the room's wall ahead of the robot; placed by their poses, it is one wall: each
  // scanner alone, and the share of the upside-down one's pixels on the other's.
  const leftAlone = await showOnly([leftRow]);
  const rightAlone = await showOnly([rightRow]);
  const shared = await overlap(page, rightAlone, right, leftAlone, left, 3);
  if (shared < 0.1) fail(`only ${(100 * shared).toFixed(0)} % of the upside-down scanner's ` +
                         "pixels lie on the other's walls: the poses were not applied");
  console.log(`robot page: front_left ${counts[0]} px, front_right ${counts[1]} px, ` +
              `${(100 * shared).toFixed(0)} % of front_right's on front_left's walls; ` +
              `screenshot ${screenshotPath}`);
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
    await page.evaluate(installPixelReader);
    if (mode === "robot") {
      await robot(page);
      await browser.close();
      process.exit(0);
    }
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
