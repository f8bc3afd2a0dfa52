// The viewer in someone else's page, put there with the README's own lines:
// the page holds them as the README shows them, and each viewer shows the
// model, fills its element, leaves the page's title and keys alone.

'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const { after, before, describe, it } = require('node:test');
const { CONDITION_TIMEOUT, launch, open } = require('./support');

// The README's HTML blocks in its "In a web page" section.
function readmeSnippets() {
  const readme = fs.readFileSync(process.env.KV248_README, 'utf8');
  const section = readme.split('\n## In a web page\n')[1].split('\n## ')[0];
  return Array.from(section.matchAll(/```html\n([\s\S]*?)```/g), (match) => match[1]);
}

// A canvas's picture, as a data URL: equal pictures, equal texts.
function canvasShare(tab, selector) {
  return tab.evaluate((chosen) => {
    const canvas = document.querySelector(chosen);
    const copy = document.createElement('canvas');
    [copy.width, copy.height] = [canvas.width, canvas.height];
    copy.getContext('2d').drawImage(canvas, 0, 0);
    return copy.toDataURL();
  }, selector);
}

// Waits for `count` animation frames of the page: what a key asks is drawn by then.
function frames(tab, count) {
  return tab.evaluate((n) => new Promise((resolve) => {
    const next = (left) => (left === 0 ? resolve() : requestAnimationFrame(() => next(left - 1)));
    next(n);
  }), count);
}

describe('the viewer in another page', () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { if (browser) await browser.close(); });

  it('is put there by the README\'s lines, as they are written', () => {
    const snippets = readmeSnippets();
    assert.ok(snippets.length >= 2, 'the README shows no embedding lines');
    const page = fs.readFileSync(require('node:path').join(__dirname, 'embedded.html'), 'utf8');
    for (const snippet of snippets)
      assert.ok(page.includes(snippet), `embedded.html lacks the README's lines:\n${snippet}`);
  });

  it('shows the model in each element, at the element\'s size, the page left as it was', async () => {
    const tab = await open(browser, 'embedded.html', '', { width: 900, height: 900, deviceScaleFactor: 1 });
    await tab.waitForFunction(() => {
      const elements = [document.querySelector('[data-kv248-model]'), document.getElementById('cube')];
      return elements.every((element) => element.kv248 !== undefined || element.querySelector('canvas'));
    }, { timeout: CONDITION_TIMEOUT });
    // Both viewers drawn: their canvases' pixels unlike their corners'.
    await tab.waitForFunction(() => Array.from(document.querySelectorAll('canvas')).every((canvas) => {
      const copy = document.createElement('canvas');
      copy.width = canvas.width;
      copy.height = canvas.height;
      const context = copy.getContext('2d');
      context.drawImage(canvas, 0, 0);
      const data = context.getImageData(0, 0, copy.width, copy.height).data;
      let unlike = 0;
      for (let i = 0; i < data.length; i += 4)
        unlike += Math.abs(data[i] - data[0]) + Math.abs(data[i + 1] - data[1]) + Math.abs(data[i + 2] - data[2]) > 30;
      return copy.width > 0 && unlike / (copy.width * copy.height) > 0.02;
    }), { timeout: CONDITION_TIMEOUT });
    const layout = await tab.evaluate(() => Array.from(document.querySelectorAll('canvas')).map((canvas) => {
      const box = canvas.getBoundingClientRect();
      const element = canvas.parentElement.getBoundingClientRect();
      return { canvas: [canvas.width, canvas.height], box: [box.width, box.height], element: [element.width, element.height] };
    }));
    assert.strictEqual(layout.length, 2);
    for (const viewer of layout) {
      assert.deepStrictEqual(viewer.box, viewer.element, 'a canvas is not its element\'s size');
      assert.deepStrictEqual(viewer.canvas, viewer.box.map(Math.round), 'a canvas is not at device pixels');
    }
    assert.deepStrictEqual(layout[1].box, [400, 300]);
    assert.strictEqual(layout[0].box[1], 300);
    // The page's title, and the keys typed in its own field, stay the page's:
    // d (the viewer's dark background) typed there leaves the still viewer as
    // it was, and reaches it once its picture is clicked.
    const still = () => canvasShare(tab, '#cube canvas');
    const before = await still();
    await tab.type('#notes', 'd');
    await frames(tab, 5);
    assert.strictEqual(await still(), before, 'a key typed in the page\'s field reached the viewer');
    const after = await tab.evaluate(() => ({ title: document.title, notes: document.getElementById('notes').value,
      text: Array.from(document.querySelectorAll('.kv248-messages')).map((m) => m.textContent).join('') }));
    assert.strictEqual(after.title, 'Someone\'s page');
    assert.strictEqual(after.notes, 'd');
    assert.strictEqual(after.text, '');
    await tab.click('#cube canvas');
    await tab.keyboard.press('d');
    await tab.waitForFunction((selector, was) => {
      const canvas = document.querySelector(selector);
      const copy = document.createElement('canvas');
      [copy.width, copy.height] = [canvas.width, canvas.height];
      copy.getContext('2d').drawImage(canvas, 0, 0);
      return copy.toDataURL() !== was;
    }, { timeout: CONDITION_TIMEOUT }, '#cube canvas', before);
    assert.deepStrictEqual(tab.errors, []);
    await tab.close();
  });
});
