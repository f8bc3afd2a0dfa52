// The time from a cold start to the first picture of a model, in headless
// Chromium: kv248-view.html?model= against the three.js peer page
// (bench/web/threejs) on the same file, each run in a fresh browser context
// (nothing cached, the server sends no-store), timed from the navigation's
// start to the first animation frame after the model is drawn. Prints JSON:
//   {"model": URL, "kv248": [seconds...], "threejs": [seconds...]}
// Usage: NODE_PATH=.../node_modules KV248_WEB_SERVER_STATE=server.json node first_picture.js MODEL_URL [RUNS]
// (the server serves a folder holding kv248-view.html, .js, .wasm, threejs/ and the model).

'use strict';

const { CONDITION_TIMEOUT, LOAD_TIMEOUT, launch, serverUrl } = require('../../tests/web/support');

const pages = {
  kv248: { path: (model) => `kv248-view.html?model=${model}&turn=0`, status: 'page' },
  threejs: { path: (model) => `threejs/index.html?model=../${model}`, status: 'picture' },
};

async function firstPicture(browser, name, model) {
  const context = await browser.createBrowserContext();
  try {
    const tab = await context.newPage();
    await tab.goto(serverUrl(pages[name].path(model)), { waitUntil: 'load', timeout: LOAD_TIMEOUT });
    const status = pages[name].status;
    await tab.waitForFunction((s) => window[s] && (window[s].firstPictureMs > 0 || window[s].problem),
      { timeout: CONDITION_TIMEOUT }, status);
    const state = await tab.evaluate((s) => ({ ms: window[s].firstPictureMs, problem: window[s].problem }), status);
    if (!state.ms)
      throw new Error(`${name} did not show ${model}: ${state.problem}`);
    return state.ms / 1000;
  } finally {
    await context.close();
  }
}

async function main() {
  const model = process.argv[2];
  const runs = Number(process.argv[3] || 5);
  const browser = await launch();
  const result = { model, kv248: [], threejs: [] };
  try {
    // Taken in turns, so that a machine busier for a while weighs on both alike.
    for (let run = 0; run < runs; run++) {
      for (const name of Object.keys(pages))
        result[name].push(await firstPicture(browser, name, model));
    }
  } finally {
    await browser.close();
  }
  console.log(JSON.stringify(result));
}

main().catch((error) => {
  console.error(`first_picture.js: ${error.message}`);
  process.exit(1);
});
