// kv248-view.html as a person uses it: a model given by URL, dropped or
// chosen with its map, turned with the mouse, and a file that cannot be
// shown; its picture against kv248-snapshot's of the same view.

'use strict';

const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, it } = require('node:test');
const {
  CONDITION_TIMEOUT, PICTURE_TOLERANCE, decodePng, differingShare, keepCanvas, launch, open, outputDir, pixels,
} = require('./support');

// Served beside the pages (test-data/, copied there by the build) and read
// from the source tree for the desktop's picture and for dropping.
const CUBE = 'cube_with_diffuse_texture.3DS';
const CUBE_MAP = 'test.png';
const data = process.env.KV248_WEB_TEST_DATA;
const broken = path.join(data, 'wrong.3ds');

// The page after its latest load has drawn.
async function loaded(tab, loads) {
  await tab.waitForFunction((n) => window.page && page.loads >= n, { timeout: CONDITION_TIMEOUT }, loads);
  return tab.evaluate(() => ({ ...page, messages: document.getElementById('messages').textContent,
    title: document.title }));
}

// kv248-snapshot's picture of the model at the page's canvas size, as the
// still page starts (turned by 0°) unless `view` names its options.
function desktopPicture(tab, model, width, height, view = ['--frames', '1']) {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kv248-web-')), 'desktop.png');
  execFileSync(process.env.KV248_SNAPSHOT, ['--size', `${width}x${height}`, ...view, '-o', out, model]);
  return decodePng(tab, out);
}

// The share of pixels whose colour is the cube's map's (its cyan and magenta faces).
function mapColoured(picture) {
  let n = 0;
  for (let i = 0; i < picture.data.length; i += 4) {
    const [r, g, b] = [picture.data[i], picture.data[i + 1], picture.data[i + 2]];
    const cyan = r < 90 && g > 150 && b > 150;
    const magenta = r > 140 && g < 90 && b > 140;
    n += cyan || magenta;
  }
  return n / (picture.width * picture.height);
}

// The share of pixels the model covers: those unlike the background (a corner's).
function covered(picture) {
  let n = 0;
  for (let i = 0; i < picture.data.length; i += 4)
    n += Math.abs(picture.data[i] - picture.data[0]) + Math.abs(picture.data[i + 1] - picture.data[1])
      + Math.abs(picture.data[i + 2] - picture.data[2]) > 30;
  return n / (picture.width * picture.height);
}

async function expectLikeDesktop(tab, name, view = undefined) {
  const page = await pixels(tab);
  assert.ok(fs.existsSync(process.env.KV248_SNAPSHOT || ''),
    `no kv248-snapshot to compare with at ${process.env.KV248_SNAPSHOT}: build the desktop tree first`);
  const desktop = await desktopPicture(tab, path.join(data, CUBE), page.width, page.height, view);
  const share = differingShare(page, desktop);
  console.log(`${name}: ${(share * 100).toFixed(3)}% of the pixels differ from kv248-snapshot's`);
  if (share > PICTURE_TOLERANCE)
    await keepCanvas(tab, path.join(outputDir(), `${name}.png`));
  assert.ok(share <= PICTURE_TOLERANCE, `${(share * 100).toFixed(2)}% of the pixels differ from kv248-snapshot's`);
  // The start view faces the map's cyan and magenta sides.
  if (view === undefined)
    assert.ok(mapColoured(page) > 0.15, 'the map\'s colours are missing');
}

// Drops files on the canvas as a browser does: a drop event holding them.
async function drop(tab, files) {
  const payload = files.map((file) => ({ name: path.basename(file), bytes: fs.readFileSync(file).toString('base64') }));
  await tab.evaluate((items) => {
    const transfer = new DataTransfer();
    for (const item of items) {
      const bytes = Uint8Array.from(atob(item.bytes), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], item.name));
    }
    const canvas = document.querySelector('canvas');
    for (const type of ['dragenter', 'dragover', 'drop'])
      canvas.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, payload);
}

describe('kv248-view.html', () => {
  let browser;

  before(async () => {
    browser = await launch();
  });

  after(async () => {
    if (browser)
      await browser.close();
  });

  it('loads ?model= with the map beside it, and draws what kv248-snapshot draws', async () => {
    const tab = await open(browser, 'kv248-view.html', `?model=test-data/${CUBE}&turn=0`);
    const state = await loaded(tab, 1);
    assert.ok(state.shown, state.messages);
    assert.strictEqual(state.title, `${CUBE} \u2014 1/1`);
    assert.strictEqual(state.messages, '');
    await expectLikeDesktop(tab, 'viewer-url');
    if (process.env.KV248_WEB_SCREENSHOTS)
      await keepCanvas(tab, path.join(process.env.KV248_WEB_SCREENSHOTS, 'web-view.png'));
    assert.deepStrictEqual(tab.errors, []);
    await tab.close();
  });

  it('shows a dropped model with its map as kv248-snapshot does', async () => {
    const tab = await open(browser, 'kv248-view.html', '?turn=0');
    await tab.waitForFunction(() => window.page && page.ready, { timeout: CONDITION_TIMEOUT });
    await drop(tab, [path.join(data, CUBE), path.join(data, CUBE_MAP)]);
    const state = await loaded(tab, 1);
    assert.ok(state.shown, state.messages);
    await expectLikeDesktop(tab, 'viewer-drop');
    // Escape does not end a page's viewer: it still draws what a key asks.
    await tab.click('canvas');
    const before = await pixels(tab);
    await tab.keyboard.press('Escape');
    await tab.keyboard.press('d');
    const darker = await waitForPicture(tab, (picture) => differingShare(picture, before) > 0.5);
    assert.ok(differingShare(darker, before) > 0.5, 'the viewer stopped at Escape');
    await tab.close();
  });

  it('turns the model with a drag, and zooms with the wheel', async () => {
    const tab = await open(browser, 'kv248-view.html', `?model=test-data/${CUBE}&turn=0`);
    await loaded(tab, 1);
    const still = await pixels(tab);
    const box = await (await tab.$('canvas')).boundingBox();
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    await tab.mouse.move(x, y);
    await tab.mouse.down();
    for (let step = 1; step <= 10; step++)
      await tab.mouse.move(x + step * 15, y, { steps: 1 });
    await tab.mouse.up();
    const turned = await waitForPicture(tab, (picture) => differingShare(picture, still) > 0.05);
    assert.ok(differingShare(turned, still) > 0.05, 'the drag did not turn the model');
    await tab.mouse.wheel({ deltaY: -300 });
    const nearer = await waitForPicture(tab, (picture) => covered(picture) > covered(turned) * 1.2);
    assert.ok(covered(nearer) > covered(turned) * 1.2,
      `the wheel did not zoom in: ${covered(turned).toFixed(3)} of the picture covered, `
      + `then ${covered(nearer).toFixed(3)}`);
    await tab.close();
  });

  it('changes what is drawn with the display keys, and back with a second press', async () => {
    const tab = await open(browser, 'kv248-view.html', `?model=test-data/${CUBE}&turn=0`);
    await loaded(tab, 1);
    await tab.click('canvas');
    const still = await pixels(tab);
    // Wire frame and edges (lines from triangles), the bindings' text
    // (bitmaps), the background, the maps and the lighting.
    for (const key of ['w', 'e', 'h', 'd', 't', 'l']) {
      await tab.keyboard.press(key);
      // The cube's edges alone cover some 0.3% of the picture.
      const changed = await waitForPicture(tab, (picture) => differingShare(picture, still) > 0.001);
      assert.ok(differingShare(changed, still) > 0.001, `${key} changed nothing`);
      await tab.keyboard.press(key);
      // The same state draws the same picture.
      const back = await waitForPicture(tab, (picture) => differingShare(picture, still) === 0);
      assert.strictEqual(differingShare(back, still), 0, `a second ${key} did not bring the picture back`);
    }
    assert.deepStrictEqual(tab.errors, []);
    await tab.close();
  });

  it('hands the view F12 saves to the browser as a PNG download', async () => {
    const tab = await open(browser, 'kv248-view.html', `?model=test-data/${CUBE}&turn=0`);
    await loaded(tab, 1);
    await tab.click('canvas');
    await tab.keyboard.press('F12');
    await tab.waitForFunction(() => page.lastSaved !== null, { timeout: CONDITION_TIMEOUT });
    const saved = await tab.evaluate(() => {
      const bytes = Module.FS.readFile('/' + page.lastSaved.name);
      return { name: page.lastSaved.name, png: btoa(String.fromCharCode.apply(null, bytes.subarray(0, 24))) };
    });
    assert.match(saved.name, /^kv248-view-cube_with_diffuse_texture(-\d+)?\.png$/);
    const header = Buffer.from(saved.png, 'base64');
    assert.ok(header.subarray(1, 4).equals(Buffer.from('PNG')), 'not a PNG');
    // The picture as the canvas holds it, at its device pixels.
    const canvasSize = await tab.evaluate(() => [document.querySelector('canvas').width,
      document.querySelector('canvas').height]);
    assert.deepStrictEqual([header.readUInt32BE(16), header.readUInt32BE(20)], canvasSize);
    await tab.close();
  });

  it('says why a file cannot be shown, in the page, and goes on', async () => {
    const tab = await open(browser, 'kv248-view.html', '?turn=0');
    await tab.waitForFunction(() => window.page && page.ready, { timeout: CONDITION_TIMEOUT });
    const chooser = await tab.$('input[type=file]');
    // A glTF file: the page's build reads none, and says so rather than
    // taking it for a damaged 3DS file.
    const glb = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kv248-web-')), 'model.glb');
    fs.writeFileSync(glb, 'glTF');
    // Each named as it was chosen, not by the page's folder for it.
    const cases = [
      [broken, /^kv248-view: wrong\.3ds: .+/m],
      [glb, /^kv248-view: cannot read model\.glb: glTF files are not read by this build/m],
    ];
    for (const [index, [file, said]] of cases.entries()) {
      await chooser.uploadFile(file);
      const state = await loaded(tab, index + 1);
      assert.ok(!state.shown, file);
      assert.match(state.messages, said);
      assert.doesNotMatch(state.messages, /\/files\//);
    }
    // The page goes on: the next file shows.
    await chooser.uploadFile(path.join(data, CUBE), path.join(data, CUBE_MAP));
    const next = await loaded(tab, cases.length + 1);
    assert.ok(next.shown, next.messages);
    assert.deepStrictEqual(tab.errors, []);
    await tab.close();
  });

  it('never stops on a damaged file: each of the fuzz corpus shown and drawn, or refused', async () => {
    // The corpus of the reader the viewer stands on (read, prepared, drawn
    // by a ModelNode): damaged and odd files that once found faults.
    const corpus = process.env.KV248_WEB_FUZZ_CORPUS;
    const files = fs.readdirSync(corpus).sort().map((name) => ({
      name, bytes: fs.readFileSync(path.join(corpus, name)).toString('base64'),
    }));
    const tab = await open(browser, 'kv248-view.html', '?turn=0');
    await tab.waitForFunction(() => window.page && page.ready, { timeout: CONDITION_TIMEOUT });
    const outcome = await tab.evaluate((all) => {
      Module.FS.mkdirTree('/corpus');
      let shown = 0;
      for (const file of all) {
        const path = '/corpus/' + file.name + '.3ds';
        Module.FS.writeFile(path, Uint8Array.from(atob(file.bytes), (c) => c.charCodeAt(0)));
        shown += Module.ccall('kv248_open', 'number', ['string'], [path]);
        Module._kv248_time_frames(1);
      }
      return { shown, running: Module.ccall('kv248_problem', 'string', [], []) !== undefined };
    }, files);
    assert.ok(outcome.running);
    assert.ok(outcome.shown > 0 && outcome.shown < files.length, `${outcome.shown} of ${files.length} shown`);
    assert.deepStrictEqual(tab.errors, []);
    // And the page still draws a good model after them all.
    const chooser = await tab.$('input[type=file]');
    await chooser.uploadFile(path.join(data, CUBE), path.join(data, CUBE_MAP));
    const state = await loaded(tab, 1);
    assert.ok(state.shown, state.messages);
    await tab.close();
  });

  it('says why a ?model= that cannot be fetched is not shown', async () => {
    const tab = await open(browser, 'kv248-view.html', '?model=test-data/no-such-model.3ds');
    const state = await loaded(tab, 1);
    assert.ok(!state.shown);
    assert.match(state.messages, /cannot fetch test-data\/no-such-model\.3ds: 404/);
    await tab.close();
  });
});

// Where the model lies in a picture: the box of the pixels unlike the
// background (a corner's), as shares of the picture's width and height.
function modelBox(picture) {
  let [left, right, top, bottom] = [picture.width, -1, picture.height, -1];
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const i = (y * picture.width + x) * 4;
      const off = Math.abs(picture.data[i] - picture.data[0]) + Math.abs(picture.data[i + 1] - picture.data[1])
        + Math.abs(picture.data[i + 2] - picture.data[2]);
      if (off > 30) {
        left = Math.min(left, x);
        right = Math.max(right, x);
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
      }
    }
  }
  return { left: left / picture.width, right: (right + 1) / picture.width, top: top / picture.height,
    bottom: (bottom + 1) / picture.height };
}

// The canvas, its box and the window's, once the canvas holds its box's device pixels.
async function layoutOf(tab) {
  await tab.waitForFunction(() => {
    const canvas = document.querySelector('canvas');
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    return Math.abs(canvas.width - box.width * ratio) <= 1 && Math.abs(canvas.height - box.height * ratio) <= 1;
  }, { timeout: CONDITION_TIMEOUT });
  return tab.evaluate(() => {
    const canvas = document.querySelector('canvas');
    const box = canvas.getBoundingClientRect();
    const container = canvas.parentElement.getBoundingClientRect();
    return { width: canvas.width, height: canvas.height, box: [box.left, box.top, box.width, box.height],
      container: [container.left, container.top, container.width, container.height],
      scrollWidth: document.documentElement.scrollWidth, innerWidth: window.innerWidth,
      ratio: window.devicePixelRatio };
  });
}

describe('kv248-view.html in windows of any size', () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { if (browser) await browser.close(); });

  // One page through the sizes in turn: it follows each resize and change
  // of pixel ratio, not only the size it started at.
  const windows = [
    { width: 500, height: 400, deviceScaleFactor: 1 },
    { width: 1280, height: 800, deviceScaleFactor: 2 },
    { width: 500, height: 400, deviceScaleFactor: 2 },
    { width: 1280, height: 800, deviceScaleFactor: 1 },
    // Taller than wide: the field of view spans the width.
    { width: 420, height: 760, deviceScaleFactor: 1 },
  ];

  it('fills its window at device pixels, without a horizontal scroll, the model framed', async () => {
    const tab = await open(browser, 'kv248-view.html', `?model=test-data/${CUBE}&turn=0`, windows[0]);
    await loaded(tab, 1);
    for (const window of windows) {
      await tab.setViewport(window);
      const layout = await layoutOf(tab);
      const name = `${window.width}x${window.height}@${window.deviceScaleFactor}`;
      assert.ok(layout.scrollWidth <= layout.innerWidth, `${name}: the page scrolls sideways: ${layout.scrollWidth} px`);
      assert.deepStrictEqual(layout.box, layout.container, `${name}: the canvas is not its container's size`);
      assert.strictEqual(layout.box[2], window.width, `${name}: the picture is not the window's width`);
      assert.ok(layout.box[3] > window.height * 0.7, `${name}: the picture is ${layout.box[3]} px high`);
      assert.strictEqual(layout.ratio, window.deviceScaleFactor);
      // Framed as kv248-snapshot frames it at this size: the field of view
      // spans the shorter side, the model in the middle, whole.
      const page = await waitForPicture(tab, (picture) => picture.width === layout.width && covered(picture) > 0.02);
      const box = modelBox(page);
      assert.ok(box.left > 0.02 && box.right < 0.98 && box.top > 0.02 && box.bottom < 0.98,
        `${name}: the model is not whole in the picture: ${JSON.stringify(box)}`);
      assert.ok(Math.abs((box.left + box.right) / 2 - 0.5) < 0.1 && Math.abs((box.top + box.bottom) / 2 - 0.5) < 0.1,
        `${name}: the model is not in the middle: ${JSON.stringify(box)}`);
      if (window.deviceScaleFactor === 1)
        await expectLikeDesktop(tab, `viewer-${name}`);
    }
    assert.deepStrictEqual(tab.errors, []);
    await tab.close();
  });
});

describe('kv248-view.html: the view the URL asks for', () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { if (browser) await browser.close(); });

  it('turns to the azimuth and elevation given, as kv248-snapshot does', async () => {
    const still = await open(browser, 'kv248-view.html', `?model=test-data/${CUBE}&turn=0`);
    await loaded(still, 1);
    const atZero = await pixels(still);
    await still.close();
    const cases = [
      ['&azimuth=90', ['--camera-azimuth-angle', '90']],
      ['&azimuth=-45&elevation=40', ['--camera-azimuth-angle', '-45', '--camera-elevation-angle', '40']],
    ];
    for (const [query, view] of cases) {
      const tab = await open(browser, 'kv248-view.html', `?model=test-data/${CUBE}&turn=0${query}`);
      const state = await loaded(tab, 1);
      assert.ok(state.shown, state.messages);
      assert.strictEqual(state.messages, '', query);
      const turned = await pixels(tab);
      assert.ok(differingShare(turned, atZero) > 0.02, `${query} looks as azimuth 0 does`);
      await expectLikeDesktop(tab, `viewer-view${query.replace(/[&=]/g, '-')}`, view);
      await tab.close();
    }
  });

  it('draws on the background given', async () => {
    const tab = await open(browser, 'kv248-view.html', `?model=test-data/${CUBE}&turn=0&background=0.2,0.4,0.6`);
    await loaded(tab, 1);
    const picture = await pixels(tab);
    for (const [x, y] of [[0, 0], [picture.width - 1, picture.height - 1]]) {
      const i = (y * picture.width + x) * 4;
      const got = [picture.data[i], picture.data[i + 1], picture.data[i + 2]];
      [51, 102, 153].forEach((want, c) => assert.ok(Math.abs(got[c] - want) <= 2, `the corner is ${got}`));
    }
    await tab.close();
  });

  it('prints the camera at c as the options that draw it again, in the shortest numbers', async () => {
    const tab = await open(browser, 'kv248-view.html', `?model=test-data/${CUBE}&turn=0&background=0.2,0.4,0.6`);
    await loaded(tab, 1);
    await tab.click('canvas');
    await tab.keyboard.press('c');
    await tab.waitForFunction(() => document.getElementById('messages').textContent.includes('--camera-position='),
      { timeout: CONDITION_TIMEOUT });
    const line = await tab.evaluate(() => document.getElementById('messages').textContent.trim());
    assert.match(line, / --bg-color=0\.2,0\.4,0\.6 /);
    for (const option of ['camera-position', 'camera-focal-point', 'camera-view-up']) {
      const values = line.match(new RegExp(`--${option}=(\\S+)`))[1].split(',');
      assert.strictEqual(values.length, 3, line);
      values.forEach((value) => assert.ok(/^-?[0-9.]+(e[-+]?[0-9]+)?$/.test(value) && Number.isFinite(Number(value)), line));
    }
    assert.match(line, /--camera-view-angle=60 /);
    assert.deepStrictEqual(tab.errors, []);
    await tab.close();
  });

  it('refuses a bad value in a line naming it, and shows the model as it would without it', async () => {
    const cases = [
      ['azimuth=abc', /^kv248-view: azimuth: not a number: abc$/m],
      ['azimuth=', /^kv248-view: azimuth: not a number: $/m],
      ['elevation=91', /^kv248-view: elevation: 91 is outside -90 to 90$/m],
      ['background=1,0', /^kv248-view: background: not a colour: 1,0 \(want R,G,B, each 0 to 1\)$/m],
      ['background=0,0,2', /^kv248-view: background: not a colour: 0,0,2 /m],
      ['background=0,red,0', /^kv248-view: background: not a colour: 0,red,0 /m],
      ['turn=yes', /^kv248-view: turn: not 0 or 1: yes$/m],
    ];
    for (const [query, said] of cases) {
      const still = query.startsWith('turn=') ? '' : '&turn=0';
      const tab = await open(browser, 'kv248-view.html', `?model=test-data/${CUBE}${still}&${query}`);
      const state = await loaded(tab, 1);
      assert.ok(state.shown, `${query}: ${state.messages}`);
      assert.match(state.messages, said, query);
      await tab.close();
    }
  });
});

describe('kv248-view.html: maps the browser decodes', () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { if (browser) await browser.close(); });

  // Each picture dropped as the cube's map (the reader tells a picture by
  // its bytes, not its name): the page draws what kv248-snapshot draws with
  // its own decoders, alpha and grey and palettes and 16-bit channels alike.
  const maps = ['rgb.png', 'rgba.png', 'grey.png', 'grey-alpha.png', 'indexed.png', 'interlaced.png', 'deep.png',
    'quadrants.jpg', 'progressive.jpg', 'quad.gif', 'transparent.gif'];

  it('draws each PNG, JPEG and GIF map as kv248-snapshot does', async () => {
    const tab = await open(browser, 'kv248-view.html', '?turn=0');
    await tab.waitForFunction(() => window.page && page.ready, { timeout: CONDITION_TIMEOUT });
    for (const [index, map] of maps.entries()) {
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kv248-web-map-'));
      fs.copyFileSync(path.join(data, CUBE), path.join(folder, CUBE));
      fs.copyFileSync(path.join(process.env.KV248_WEB_MAPS, map), path.join(folder, CUBE_MAP));
      await drop(tab, [path.join(folder, CUBE), path.join(folder, CUBE_MAP)]);
      const state = await loaded(tab, index + 1);
      assert.ok(state.shown, `${map}: ${state.messages}`);
      assert.strictEqual(state.messages, '', map);
      const page = await pixels(tab);
      const desktop = await desktopPicture(tab, path.join(folder, CUBE), page.width, page.height);
      const share = differingShare(page, desktop);
      if (share > PICTURE_TOLERANCE)
        await keepCanvas(tab, path.join(outputDir(), `viewer-map-${map}.png`));
      assert.ok(share <= PICTURE_TOLERANCE, `${map}: ${(share * 100).toFixed(2)}% of the pixels differ from `
        + 'kv248-snapshot\'s');
    }
    assert.deepStrictEqual(tab.errors, []);
    await tab.close();
  });
});

describe('kv248-view.html names what it cannot show as it was given', () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { if (browser) await browser.close(); });

  it('names a dropped file by its name, and a model by its URL', async () => {
    const dropped = await open(browser, 'kv248-view.html', '?turn=0');
    await dropped.waitForFunction(() => window.page && page.ready, { timeout: CONDITION_TIMEOUT });
    for (const [index, file] of [broken, broken].entries()) {
      // The second drop is the page's second folder: still the file's name.
      await drop(dropped, [file]);
      const state = await loaded(dropped, index + 1);
      assert.ok(!state.shown);
      assert.match(state.messages, /^kv248-view: wrong\.3ds: .+/m);
      assert.doesNotMatch(state.messages + state.problem, /\/files\//);
    }
    await dropped.close();
    const byUrl = await open(browser, 'kv248-view.html', '?model=test-data/wrong.3ds');
    const state = await loaded(byUrl, 1);
    assert.ok(!state.shown);
    assert.match(state.messages, /^kv248-view: test-data\/wrong\.3ds: .+/m);
    assert.doesNotMatch(state.messages, /\/files\//);
    await byUrl.close();
  });
});

async function waitForPicture(tab, condition) {
  const end = Date.now() + CONDITION_TIMEOUT;
  let picture;
  do {
    picture = await pixels(tab);
    if (condition(picture))
      return picture;
    await new Promise((resolve) => setTimeout(resolve, 50));
  } while (Date.now() < end);
  return picture;
}
