// Pixel checks of a screenshot, made inside the browser under test (its own PNG decoder and
// canvas), so the tests need no image package. installPixelReader is self-contained: a driver
// runs its source in the page (playwright's page.evaluate, WebDriver BiDi's script.evaluate),
// which then has window.testPixels (a PNG's RGBA data), window.testNear (a pixel near a colour)
// and window.testCountColours (how many pixels lie near each of the given colours).
"use strict";

function installPixelReader() {
  window.testPixels = async (base64) => {
    const image = new Image();
    image.src = "data:image/png;base64," + base64;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const g = canvas.getContext("2d");
    g.drawImage(image, 0, 0);
    return g.getImageData(0, 0, image.width, image.height);
  };
  window.testNear = (data, i, c) => Math.abs(data[i] - c[0]) + Math.abs(data[i + 1] - c[1]) +
                                    Math.abs(data[i + 2] - c[2]) < 90;
  // [r, g, b] each -> counts.
  window.testCountColours = async (base64, colours) => {
    const { data } = await window.testPixels(base64);
    const counts = colours.map(() => 0);
    for (let i = 0; i < data.length; i += 4) {
      colours.forEach((c, k) => { if (window.testNear(data, i, c)) counts[k]++; });
    }
    return counts;
  };
}

module.exports = { installPixelReader };
