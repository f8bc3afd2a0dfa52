// kv248-example.html as a person uses it: the demonstration's picture, its
// turning, its frame counter in the title, and its keys and mouse.

'use strict';

const assert = require('node:assert');
const path = require('node:path');
const { after, before, describe, it } = require('node:test');
const { CONDITION_TIMEOUT, keepCanvas, launch, open, outputDir, pixels } = require('./support');

const isWhite = (r, g, b) => r > 230 && g > 230 && b > 230;
const isGreen = (r, g, b) => g > 150 && r < 110 && b < 110;

// Where the green lines are: their count, bounding box and centre.
function greenLines(picture) {
  let count = 0, sumX = 0, sumY = 0, other = 0;
  let left = Infinity, right = -1, top = Infinity, bottom = -1;
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const i = (y * picture.width + x) * 4;
      const [r, g, b] = [picture.data[i], picture.data[i + 1], picture.data[i + 2]];
      if (isGreen(r, g, b)) {
        count++;
        sumX += x;
        sumY += y;
        left = Math.min(left, x);
        right = Math.max(right, x);
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
      } else if (!isWhite(r, g, b)) {
        other++;
      }
    }
  }
  return { count, other, centreX: sumX / count, centreY: sumY / count, width: right - left + 1,
    height: bottom - top + 1 };
}

describe('kv248-example.html', () => {
  let browser;
  let tab;

  before(async () => {
    browser = await launch();
    tab = await open(browser, 'kv248-example.html');
    // The frame counter's first refresh: the loop runs and draws.
    await tab.waitForFunction(() => /^KV248 Example \d+ FPS$/.test(document.title), { timeout: CONDITION_TIMEOUT });
  });

  after(async () => {
    if (tab && process.env.KV248_WEB_SCREENSHOTS)
      await keepCanvas(tab, path.join(process.env.KV248_WEB_SCREENSHOTS, 'web-example.png'));
    if (browser)
      await browser.close();
  });

  it('draws green wire frames on white, and nothing else', async () => {
    const picture = await pixels(tab);
    assert.deepStrictEqual([picture.width, picture.height], [256, 256]);
    const lines = greenLines(picture);
    const total = picture.width * picture.height;
    // Wire frames: lines, not filled discs (three filled spheres would cover far more).
    assert.ok(lines.count > 300 && lines.count < total * 0.08, `green pixels: ${lines.count}`);
    assert.ok(lines.other <= total * 0.002, `pixels neither white nor green: ${lines.other}`);
    if (lines.count <= 300)
      await keepCanvas(tab, path.join(outputDir(), 'example-picture.png'));
    assert.deepStrictEqual(tab.errors, []);
    // Nothing went wrong, so the page says nothing (the emulation's notes go to the console).
    assert.strictEqual(await tab.$eval('#messages', (element) => element.textContent), '');
  });

  it('turns three spheres in a row: side on, three times as wide as high', async () => {
    // Sampled until the row is seen side on (within half a turn, at a
    // degree a frame) and the picture has changed.
    let widest = 0;
    let first = null;
    let changed = false;
    const end = Date.now() + CONDITION_TIMEOUT;
    while (Date.now() < end && !(changed && widest > 2.6)) {
      const picture = await pixels(tab);
      const lines = greenLines(picture);
      widest = Math.max(widest, lines.width / lines.height);
      if (first === null)
        first = picture.data;
      else if (!first.equals(picture.data))
        changed = true;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.ok(changed, 'the picture never changed: the spheres do not turn');
    // Side on, centres 1.1 apart and a diameter of 1: 3.2 wide for 1 high
    // (less when sampled a few degrees off); two spheres would be 2.1 wide.
    assert.ok(widest > 2.6 && widest < 3.5, `widest row: ${widest.toFixed(2)} times its height`);
  });

  it('pans with the arrow keys and comes back with a right click', async () => {
    await tab.click('canvas');
    const start = greenLines(await pixels(tab));
    // Ten presses: one unit of the scene, a sphere's diameter on screen.
    const unit = start.height;
    for (let i = 0; i < 10; i++)
      await tab.keyboard.press('ArrowRight');
    for (let i = 0; i < 10; i++)
      await tab.keyboard.press('ArrowUp');
    // The page may draw between two key events: all of them have been seen
    // once both offsets have moved.
    const moved = await waitForLines(tab, (lines) => lines.centreX - start.centreX > unit * 0.6
      && lines.centreY - start.centreY > unit * 0.6);
    assert.ok(Math.abs(moved.centreX - start.centreX - unit) < unit * 0.4,
      `right by ${(moved.centreX - start.centreX).toFixed(1)} px for one unit of ${unit.toFixed(1)} px`);
    // Up takes the offset down in the scene's y, which is down the screen.
    assert.ok(Math.abs(moved.centreY - start.centreY - unit) < unit * 0.4,
      `down by ${(moved.centreY - start.centreY).toFixed(1)} px for one unit of ${unit.toFixed(1)} px`);

    const box = await (await tab.$('canvas')).boundingBox();
    await tab.mouse.click(box.x + 10, box.y + 10, { button: 'right' });
    const back = await waitForLines(tab, (lines) => Math.abs(lines.centreX - start.centreX) < unit * 0.2);
    assert.ok(Math.abs(back.centreY - start.centreY) < unit * 0.2, 'the right click did not reset the pan');
  });

  it('narrows the view with a, which makes the spheres larger', async () => {
    const start = greenLines(await pixels(tab));
    for (let i = 0; i < 15; i++)
      await tab.keyboard.press('a');
    const larger = await waitForLines(tab, (lines) => lines.height > start.height * 1.2);
    assert.ok(larger.height > start.height * 1.2);
    await tab.mouse.click(20, 20, { button: 'right' });
  });
});

// The green lines once `condition` holds of them, within the tests' bound.
async function waitForLines(tab, condition) {
  const end = Date.now() + CONDITION_TIMEOUT;
  let lines;
  do {
    lines = greenLines(await pixels(tab));
    if (condition(lines))
      return lines;
    await new Promise((resolve) => setTimeout(resolve, 50));
  } while (Date.now() < end);
  return lines;
}
