// The viewer page's figures for the performance report, in headless
// Chromium: the time from a file's drop to its first frame, and the C++ time
// of a frame of the model it shows. Prints JSON:
//   {"model": PATH, "dropToFirstFrame": [seconds...], "open": [seconds...], "againToFirstFrame": [seconds...],
//    "openAgain": [seconds...], "frame": [seconds...]}
// ("open": the C++ of it, kv248_open: the read, the preparation and the maps made; "again": the same file
// dropped a second time on the same page, its code compiled and warm)
// Usage: NODE_PATH=.../node_modules KV248_WEB_SERVER_STATE=server.json node web_page.js MODEL [RUNS]
// (the server serves the web build tree: tests/web/serve.py).

'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { CONDITION_TIMEOUT, launch, open } = require('../../tests/web/support');

async function main() {
  const model = process.argv[2];
  const runs = Number(process.argv[3] || 5);
  const bytes = fs.readFileSync(model).toString('base64');
  const browser = await launch();
  const result = { model, dropToFirstFrame: [], open: [], againToFirstFrame: [], openAgain: [], frame: [] };
  try {
    for (let run = 0; run < runs; run++) {
      // A fresh page each run: what a visitor's first drop costs.
      const tab = await open(browser, 'kv248-view.html', '?turn=0');
      await tab.waitForFunction(() => window.page && page.ready, { timeout: CONDITION_TIMEOUT });
      for (const [loads, first, opened] of [[1, 'dropToFirstFrame', 'open'], [2, 'againToFirstFrame', 'openAgain']]) {
        await tab.evaluate((name, data) => {
          const transfer = new DataTransfer();
          transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
          document.querySelector('canvas').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer,
            bubbles: true, cancelable: true }));
        }, path.basename(model), bytes);
        await tab.waitForFunction((n) => page.loads >= n, { timeout: CONDITION_TIMEOUT }, loads);
        const state = await tab.evaluate(() => ({ shown: page.shown, ms: page.lastLoadMs, open: page.lastOpenMs }));
        if (!state.shown)
          throw new Error(`${model} did not show in the page`);
        result[first].push(state.ms / 1000);
        result[opened].push(state.open / 1000);
      }
      // 100 frames at once, C++ and the emulation's JavaScript; the GPU
      // process rasterises later, outside this time.
      result.frame.push((await tab.evaluate(() => Module._kv248_time_frames(100))) / 1000);
      await tab.close();
    }
  } finally {
    await browser.close();
  }
  console.log(JSON.stringify(result));
}

main().catch((error) => {
  console.error(`web_page.js: ${error.message}`);
  process.exit(1);
});
