// What the pages' tests share: the server the fixture started, a headless
// Chromium, the canvas's pixels, and pictures compared as the GL tests
// compare them with their baselines.

'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

// Generous bounds: SwiftShader on a loaded machine is slow, and a bound
// passed is a failure, never a wait cut short.
const LOAD_TIMEOUT = 60000;
const CONDITION_TIMEOUT = 30000;

function serverUrl(page) {
  const state = JSON.parse(fs.readFileSync(process.env.KV248_WEB_SERVER_STATE, 'utf8'));
  return `http://127.0.0.1:${state.port}/${page}`;
}

async function launch() {
  return puppeteer.launch({
    executablePath: process.env.KV248_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // As root (the CI), Chromium runs only without its sandbox. WebGL is
    // drawn by SwiftShader, the same on every machine.
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--force-device-scale-factor=1',
      '--window-size=1000,800'],
    defaultViewport: { width: 1000, height: 800, deviceScaleFactor: 1 },
    protocolTimeout: LOAD_TIMEOUT,
  });
}

// Opens a page and keeps what it says: its errors fail the test that reads them.
async function open(browser, page, query = '', viewport = null) {
  const tab = await browser.newPage();
  if (viewport)
    await tab.setViewport(viewport);
  tab.errors = [];
  tab.on('pageerror', (error) => tab.errors.push(String(error && error.message || error)));
  await tab.goto(serverUrl(page) + query, { waitUntil: 'load', timeout: LOAD_TIMEOUT });
  return tab;
}

// The largest canvas's pixels, top row first: {width, height, data (RGBA)}.
async function pixels(tab) {
  const picture = await tab.evaluate(() => {
    const canvases = Array.from(document.querySelectorAll('canvas'));
    const canvas = canvases.sort((a, b) => b.width * b.height - a.width * a.height)[0];
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const data = context.getImageData(0, 0, copy.width, copy.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 8192)
      text += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
    return { width: copy.width, height: copy.height, data: btoa(text) };
  });
  return { width: picture.width, height: picture.height, data: Buffer.from(picture.data, 'base64') };
}

// A PNG file's pixels, decoded by the browser.
async function decodePng(tab, file) {
  const source = 'data:image/png;base64,' + fs.readFileSync(file).toString('base64');
  const picture = await tab.evaluate(async (url) => {
    const image = new Image();
    image.src = url;
    await image.decode();
    const copy = document.createElement('canvas');
    copy.width = image.width;
    copy.height = image.height;
    const context = copy.getContext('2d');
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, copy.width, copy.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 8192)
      text += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
    return { width: copy.width, height: copy.height, data: btoa(text) };
  }, source);
  return { width: picture.width, height: picture.height, data: Buffer.from(picture.data, 'base64') };
}

function pixel(picture, x, y) {
  const i = (y * picture.width + x) * 4;
  return [picture.data[i], picture.data[i + 1], picture.data[i + 2]];
}

// The share of pixels that differ by more than 24 in a channel: the GL
// tests' tolerance for pictures of two rasterisers (at most 0.5%).
function differingShare(a, b) {
  assert.strictEqual(a.width, b.width, 'the pictures differ in width');
  assert.strictEqual(a.height, b.height, 'the pictures differ in height');
  let differing = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    const most = Math.max(Math.abs(a.data[i] - b.data[i]), Math.abs(a.data[i + 1] - b.data[i + 1]),
      Math.abs(a.data[i + 2] - b.data[i + 2]));
    if (most > 24)
      differing++;
  }
  return differing / (a.width * a.height);
}

const PICTURE_TOLERANCE = 0.005;

// Keeps a picture of the canvas for a person to look at (a failure's, or
// the README's when KV248_WEB_SCREENSHOTS names a folder).
async function keepCanvas(tab, file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const canvas = await tab.$('canvas');
  await canvas.screenshot({ path: file });
}

function outputDir() {
  return process.env.KV248_WEB_OUTPUT_DIR || path.join(process.cwd(), 'web-output');
}

module.exports = {
  CONDITION_TIMEOUT, LOAD_TIMEOUT, PICTURE_TOLERANCE, decodePng, differingShare, keepCanvas, launch, open,
  outputDir, pixel, pixels, serverUrl,
};
