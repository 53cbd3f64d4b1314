// Pixel counts of a screenshot, made inside the browser under test (its own PNG decoder and
// canvas), so the checks need no image package. Self-contained: a driver hands its source to
// the page (playwright's page.evaluate, WebDriver BiDi's script.callFunction).
"use strict";

// [base64 PNG, [[r, g, b], ...]] -> how many pixels lie near each colour.
async function countColours([base64, colours]) {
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
    colours.forEach((c, k) => {
      if (Math.abs(data[i] - c[0]) + Math.abs(data[i + 1] - c[1]) + Math.abs(data[i + 2] - c[2]) < 90)
        counts[k]++;
    });
  }
  return counts;
}

module.exports = { countColours };
