// Validates glTF files with the Khronos glTF-Validator and prints one JSON
// line per file: its counts of errors, warnings, infos and hints, and the
// codes of its errors and warnings with how often each came.
// Usage: node validate.js FILE...   (KV248_GLTF_VALIDATOR names the
// validator's package directory; else NODE_PATH or a node_modules beside it
// finds it. NODE_PATH is split at colons, which a checkout's path may hold.)
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(process.env.KV248_GLTF_VALIDATOR || 'gltf-validator');

async function validate(file) {
  const bytes = fs.readFileSync(file);
  const report = await validator.validateBytes(new Uint8Array(bytes), {
    uri: path.basename(file),
    maxIssues: 0,
    // Resources a .gltf (or another tool's .glb) names beside it.
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
      fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (error, data) => {
        if (error) reject(error.toString()); else resolve(new Uint8Array(data));
      });
    }),
  });
  const codes = {};
  for (const message of report.issues.messages) {
    if (message.severity <= 1) codes[message.code] = (codes[message.code] || 0) + 1;
  }
  return {
    file,
    errors: report.issues.numErrors,
    warnings: report.issues.numWarnings,
    infos: report.issues.numInfos,
    hints: report.issues.numHints,
    codes,
  };
}

(async () => {
  let failed = false;
  for (const file of process.argv.slice(2)) {
    try {
      console.log(JSON.stringify(await validate(file)));
    } catch (error) {
      // The validator refuses bytes it cannot tell as glTF or GLB at all.
      console.log(JSON.stringify({ file, errors: -1, refused: String(error) }));
      failed = true;
    }
  }
  process.exitCode = failed ? 1 : 0;
})();
