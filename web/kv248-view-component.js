// The viewer as a part of any page, at the end of kv248-view.js. Either an
// element names its model,
//   <div data-kv248-model="models/jeep1.3ds" data-kv248-azimuth="30"></div>
//   <script src="kv248-view.js"></script>
// or a script asks for one: kv248.view(element, url, options). The picture
// fills the element, follows its size and the device's pixel ratio; each
// viewer is a program of its own, keys go to the one whose picture has the
// focus, and what it says is written under its picture.

(function () {
  'use strict';

  var makeProgram = kv248ViewProgram;
  var script = document.currentScript;
  var scriptUrl = script && script.src ? script.src : location.href;

  var style = null;
  function addStyle() {
    if (style)
      return;
    // A style sheet, not the canvas's own style: Emscripten's GLFW clears that at each resize.
    style = document.createElement('style');
    style.textContent = '.kv248-view { position: relative; overflow: hidden; min-height: 0; }\n'
      + '.kv248-view > canvas { display: block; width: 100%; height: 100%; outline: none; }\n'
      + '.kv248-messages { position: absolute; left: 0; right: 0; bottom: 0; margin: 0; padding: 2px 4px;'
      + ' font: 13px monospace; white-space: pre-wrap; background: rgba(255, 255, 255, 0.8); max-height: 40%;'
      + ' overflow: auto; }\n'
      + '.kv248-messages:empty { display: none; }\n';
    document.head.appendChild(style);
  }

  // --- The view's options: URL parameters, data attributes and kv248.view's alike ---

  function numberOf(name, given, low, high) {
    var value = typeof given === 'number' ? given : String(given).trim() === '' ? NaN : Number(given);
    if (!isFinite(value))
      throw new Error(name + ': not a number: ' + given);
    if (value < low || value > high)
      throw new Error(name + ': ' + given + ' is outside ' + low + ' to ' + high);
    return value;
  }

  var readers = {
    // Degrees about the vertical axis, as kv248-snapshot --camera-azimuth-angle.
    azimuth: function (given, view) { view.azimuth = numberOf('azimuth', given, -1e6, 1e6); },
    // Degrees from above, as --camera-elevation-angle.
    elevation: function (given, view) { view.elevation = numberOf('elevation', given, -90, 90); },
    // R,G,B each 0 to 1, as --bg-color.
    background: function (given, view) {
      var parts = Array.isArray(given) ? given : String(given).split(',');
      if (parts.length !== 3)
        throw new Error('background: not a colour: ' + given + ' (want R,G,B, each 0 to 1)');
      var channels = parts.map(function (part) {
        try {
          return numberOf('background', part, 0, 1);
        } catch (error) {
          throw new Error('background: not a colour: ' + given + ' (want R,G,B, each 0 to 1)');
        }
      });
      view.backgroundRed = channels[0];
      view.backgroundGreen = channels[1];
      view.backgroundBlue = channels[2];
    },
    // 1 turns the model, 0 leaves it still.
    turn: function (given, view) {
      if (given === true || given === false) {
        view.turning = given ? 1 : 0;
        return;
      }
      var text = String(given).trim();
      if (text !== '0' && text !== '1')
        throw new Error('turn: not 0 or 1: ' + given);
      view.turning = Number(text);
    },
  };

  /// The options a viewer understands, checked: {view, problems}, each
  /// problem a line naming the option; a bad value leaves its default.
  function readOptions(options) {
    var view = {};
    var problems = [];
    Object.keys(readers).forEach(function (name) {
      if (options[name] === undefined || options[name] === null)
        return;
      try {
        readers[name](options[name], view);
      } catch (error) {
        problems.push('kv248-view: ' + error.message);
      }
    });
    return { view: view, problems: problems };
  }

  // --- Pictures, decoded by the browser before a model opens ---

  function signatureOf(bytes) {
    if (bytes.length >= 8 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47)
      return 'png';
    if (bytes.length >= 6 && bytes[0] === 0x47 && bytes[1] === 0x49 && bytes[2] === 0x46)
      return 'gif';
    if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff)
      return 'jpeg';
    return '';
  }

  // Whether a PNG has alpha: a colour type with it, or a tRNS chunk before the data.
  function pngHasAlpha(bytes) {
    if (bytes[25] === 4 || bytes[25] === 6)
      return true;
    var at = 8;
    while (at + 8 <= bytes.length) {
      var length = ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
      var type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
      if (type === 'tRNS')
        return true;
      if (type === 'IDAT' || type === 'IEND')
        return false;
      at += 12 + length;
    }
    return false;
  }

  // A 2D canvas keeps its pixels with alpha multiplied in, so the colour of
  // a transparent texel is lost there (black, where the file says red). A
  // picture with alpha is read back through WebGL instead, which uploads and
  // reads it as the file holds it; one small context serves the page.
  var exactContext;
  function exactPixels(bitmap) {
    if (exactContext === undefined)
      exactContext = document.createElement('canvas').getContext('webgl', { antialias: false, depth: false });
    var gl = exactContext;
    if (!gl)
      return null;
    var texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
    var framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
    var rgba = null;
    if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE) {
      // The first row uploaded is the framebuffer's first: the top row first, as a 2D canvas gives it.
      rgba = new Uint8Array(bitmap.width * bitmap.height * 4);
      gl.readPixels(0, 0, bitmap.width, bitmap.height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
    }
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.deleteFramebuffer(framebuffer);
    gl.deleteTexture(texture);
    return rgba;
  }

  function decodePicture(bytes) {
    var kind = signatureOf(bytes);
    if (!kind || typeof createImageBitmap !== 'function')
      return Promise.resolve(null);
    return createImageBitmap(new Blob([bytes]), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' })
      .then(function (bitmap) {
        var canvas = document.createElement('canvas');
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
        var context = canvas.getContext('2d', { willReadFrequently: true });
        context.drawImage(bitmap, 0, 0);
        var rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
        var channels = 3;
        if (kind === 'png' && pngHasAlpha(bytes)) {
          channels = 4;
        } else if (kind === 'gif') {
          for (var i = 3; i < rgba.length; i += 4) {
            if (rgba[i] !== 255) {
              channels = 4;
              break;
            }
          }
        }
        if (channels === 4)
          rgba = exactPixels(bitmap) || rgba;
        bitmap.close();
        return { bytes: bytes, width: canvas.width, height: canvas.height, channels: channels, rgba: rgba };
      }, function () { return null; });
  }

  function sameBytes(a, b) {
    if (a.length !== b.length)
      return false;
    for (var i = 0; i < a.length; i++) {
      if (a[i] !== b[i])
        return false;
    }
    return true;
  }

  // --- One viewer ---

  function view(element, url, options) {
    options = options || {};
    addStyle();
    element.classList.add('kv248-view');
    // An element given no height of its own gets the desktop window's shape.
    if (element.clientHeight === 0)
      element.style.aspectRatio = '4 / 3';
    // The element's own canvas when it has one (a page may start its WebGL
    // context before this script comes), else a new one.
    var canvas = element.querySelector('canvas') || document.createElement('canvas');
    canvas.tabIndex = 0;
    canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });
    canvas.addEventListener('mousedown', function () { canvas.focus(); });
    if (canvas.parentNode !== element)
      element.insertBefore(canvas, element.firstChild);
    var messages = options.messages;
    if (!messages) {
      messages = document.createElement('pre');
      messages.className = 'kv248-messages';
      messages.setAttribute('role', 'status');
      element.appendChild(messages);
    }

    // What the viewer was last given: a status a page and its tests can read.
    var status = { loads: 0, shown: false, problem: '', ready: false, lastLoadMs: 0, lastOpenMs: 0, lastSaved: null,
      firstPictureMs: 0 };
    var program = null;
    var folders = 0;
    var pictures = [];
    // The folders of the loads, and what the user called their files: the
    // viewer's lines name those, not the page's folders.
    var givenNames = [];

    function asGiven(text) {
      givenNames.forEach(function (entry) {
        text = text.split(entry.folder + '/').join(entry.prefix);
      });
      return text;
    }
    function say(text) {
      messages.textContent += asGiven(text) + '\n';
    }
    // F12 saves the view in the program's file system: it is handed to the browser as a download.
    function printed(text) {
      say(text);
      var saved = /^kv248-view: saved the view to (.+)$/.exec(text);
      if (!saved)
        return;
      var bytes = program.FS.readFile(saved[1]);
      var link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
      link.download = saved[1].split('/').pop();
      status.lastSaved = { name: link.download, bytes: bytes.length };
      link.click();
      setTimeout(function () { URL.revokeObjectURL(link.href); }, 10000);
    }
    // Emscripten's notes on its GL emulation are for the console, not the reader.
    function sayError(text) {
      if (/^(WARNING: using emscripten GL|TODO: )/.test(text))
        console.warn(text);
      else
        say(text);
    }

    var read = readOptions(options);
    // The picture made at its device pixels from the start.
    var ratio = window.devicePixelRatio || 1;
    if (canvas.clientWidth > 0 && canvas.clientHeight > 0) {
      read.view.width = Math.round(canvas.clientWidth * ratio);
      read.view.height = Math.round(canvas.clientHeight * ratio);
    }
    // Each load gets a folder of its own, so that the maps the model names
    // are found beside it, as on disk, and no earlier load's files are
    // mistaken for them. `prefix` is what stands for the folder in what is said.
    function newFolder(prefix) {
      var folder = '/files/' + (++folders);
      program.FS.mkdirTree(folder);
      givenNames.unshift({ folder: folder, prefix: prefix });
      return folder;
    }

    // What stays said through the loads: the options refused.
    function sayStanding() {
      messages.textContent = '';
      read.problems.forEach(say);
    }

    function show(paths, started) {
      sayStanding();
      var opening = performance.now();
      var ok = program.ccall('kv248_open', 'number', ['string'], [paths.join('\n')]);
      status.lastOpenMs = performance.now() - opening;
      status.shown = ok === 1;
      status.problem = asGiven(program.ccall('kv248_problem', 'string', [], []));
      if (!status.shown && status.problem && messages.textContent.indexOf(status.problem) < 0)
        say(status.problem);
      // The viewer draws at the next animation frame, before this callback
      // (its loop asked for animation frames first).
      requestAnimationFrame(function () {
        status.lastLoadMs = performance.now() - started;
        if (!status.firstPictureMs && status.shown)
          status.firstPictureMs = performance.now();
        status.loads++;
      });
    }

    // The pictures among the files, decoded for the viewer (which has no
    // decoder of its own for PNG, JPEG and GIF); only this load's are kept.
    function decodeAll(paths) {
      return Promise.all(paths.map(function (path) {
        return decodePicture(program.FS.readFile(path));
      })).then(function (decoded) {
        pictures = decoded.filter(Boolean);
      });
    }

    var modelNames = /\.(3ds|glb|gltf)$/i;
    // The models among the files, in name order; all of them when none is,
    // so that each gives its reason.
    function modelsAmong(paths) {
      var models = paths.filter(function (p) { return modelNames.test(p); }).sort();
      return models.length ? models : paths;
    }

    function openFiles(fileList, started) {
      if (!status.ready || fileList.length === 0)
        return;
      started = started || performance.now();
      var folder = newFolder('');
      var files = Array.prototype.slice.call(fileList);
      Promise.all(files.map(function (file) {
        return file.arrayBuffer().then(function (bytes) {
          var path = folder + '/' + file.name.replace(/\//g, '_');
          program.FS.writeFile(path, new Uint8Array(bytes));
          return path;
        });
      })).then(function (paths) {
        return decodeAll(paths).then(function () { show(modelsAmong(paths), started); });
      }).catch(function (error) {
        say('kv248-view: cannot read the files: ' + error);
      });
    }

    function fetchBytes(address) {
      return fetch(address).then(function (response) {
        if (!response.ok)
          throw new Error(response.status + ' ' + response.statusText);
        return response.arrayBuffer();
      });
    }

    // A model at a URL relative to the page, and the maps it names beside it.
    function openUrl(address, bytesComing, started) {
      started = started || performance.now();
      var folderUrl = address.replace(/[^/]*$/, '');
      var folder = newFolder(folderUrl);
      var name = address.split('/').pop().split('?')[0] || 'model.3ds';
      var path = folder + '/' + name;
      var written = [];
      (bytesComing || fetchBytes(address)).then(function (bytes) {
        program.FS.writeFile(path, new Uint8Array(bytes));
        var maps = program.ccall('kv248_maps_of', 'string', ['string'], [path]).split('\n').filter(Boolean);
        return Promise.all(maps.map(function (map) {
          var base = map.replace(/\\/g, '/').split('/').pop();
          // Models name their maps in any letter case, and a server's names
          // are exact: the name as written, then in lower and upper case. The
          // viewer finds it whatever its case, as on disk; a missing map it
          // says, as on disk.
          var tries = [base, base.toLowerCase(), base.toUpperCase()].filter(function (n, i, all) {
            return all.indexOf(n) === i;
          });
          function fetchNext(i) {
            if (i >= tries.length)
              return Promise.resolve();
            var mapUrl = new URL(tries[i], new URL(address, location.href)).href;
            return fetchBytes(mapUrl).then(function (mapBytes) {
              program.FS.writeFile(folder + '/' + tries[i], new Uint8Array(mapBytes));
              written.push(folder + '/' + tries[i]);
            }, function () { return fetchNext(i + 1); });
          }
          return fetchNext(0);
        }));
      }).then(function () {
        return decodeAll(written).then(function () { show([path], started); });
      }, function (error) {
        sayStanding();
        status.shown = false;
        status.problem = 'kv248-view: cannot fetch ' + address + ': ' + error.message;
        say(status.problem);
        status.loads++;
      });
    }

    // The canvas at device pixels: its box times the device's pixel ratio
    // (the ratio the page sees, which is what a browser told to emulate
    // another device changes; its device-pixel boxes it does not).
    function fit() {
      if (!program)
        return;
      var ratio = window.devicePixelRatio || 1;
      var width = Math.round(canvas.clientWidth * ratio);
      var height = Math.round(canvas.clientHeight * ratio);
      if (width > 0 && height > 0 && (width !== canvas.width || height !== canvas.height))
        program._kv248_resize(width, height);
    }
    // A change of pixel ratio alone (a window moved to another screen, a zoom) resizes no box.
    function followRatio() {
      if (!window.matchMedia)
        return;
      var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      var changed = function () {
        query.removeEventListener('change', changed);
        fit();
        followRatio();
      };
      query.addEventListener('change', changed);
    }

    // Keys reach the viewer whose picture has the focus, not every viewer
    // of the page, nor the page's own fields: GLFW listens on the window,
    // and is given handlers that look at the focus first.
    var addListener = window.addEventListener;
    function focusedKeysOnly() {
      window.addEventListener = function (type, handler, capture) {
        if (/^key/.test(type)) {
          var inner = handler;
          handler = function (event) {
            if (document.activeElement === canvas)
              inner(event);
          };
        }
        return addListener.call(window, type, handler, capture);
      };
    }

    // The model's bytes come while the program compiles.
    var started = performance.now();
    var modelComing = url ? fetchBytes(url) : null;
    if (modelComing)
      modelComing.catch(function () {});

    var ready = makeProgram({
      canvas: canvas,
      print: printed,
      printErr: sayError,
      viewOptions: read.view,
      onTitle: options.onTitle || function (title) { canvas.title = title; },
      findPicture: function (bytes) {
        for (var i = 0; i < pictures.length; i++) {
          if (sameBytes(pictures[i].bytes, bytes))
            return pictures[i];
        }
        return null;
      },
      locateFile: function (file) { return new URL(file, scriptUrl).href; },
      onAbort: function (what) {
        window.addEventListener = addListener;
        say('kv248-view stopped: ' + what);
      },
      preRun: [focusedKeysOnly],
      // After main, which makes the viewer.
      postRun: [function () {
        window.addEventListener = addListener;
      }],
    }).then(function (made) {
      program = made;
      viewer.program = made;
      read.problems.forEach(say);
      if (typeof ResizeObserver === 'function')
        new ResizeObserver(fit).observe(canvas);
      window.addEventListener('resize', fit);
      followRatio();
      fit();
      if (options.onReady)
        options.onReady(made);
      status.ready = true;
      if (url)
        openUrl(url, modelComing, started);
      return viewer;
    }, function (error) {
      // A program that could not start (no WebGL, no memory) leaves the page's listeners as they were.
      window.addEventListener = addListener;
      say('kv248-view: cannot start: ' + (error && error.message || error));
      return viewer;
    });

    // The canvas's WebGL context made while the program downloads and
    // compiles, not after (it is the longest step of a cold start): the
    // program's GLFW finds it made. Its attributes are those GLFW asks for
    // (smooth edges, depth, no alpha or stencil; the picture kept for reading back).
    // (A canvas given a width, even its own, drops its picture and makes it again.)
    if (canvas.width !== (read.view.width || 800))
      canvas.width = read.view.width || 800;
    if (canvas.height !== (read.view.height || 600))
      canvas.height = read.view.height || 600;
    canvas.getContext('webgl', { antialias: true, alpha: false, depth: true, stencil: false,
      preserveDrawingBuffer: true });

    var viewer = { element: element, canvas: canvas, messages: messages, status: status, ready: ready,
      program: null, openFiles: openFiles, openUrl: function (address) { openUrl(address); } };
    return viewer;
  }

  // The options an element's data attributes give (data-kv248-azimuth="30" ...).
  function optionsOfElement(element) {
    var options = {};
    Object.keys(readers).forEach(function (name) {
      var value = element.getAttribute('data-kv248-' + name);
      if (value !== null)
        options[name] = value;
    });
    return options;
  }

  function viewMarkedElements() {
    var elements = document.querySelectorAll('[data-kv248-model]');
    Array.prototype.forEach.call(elements, function (element) {
      if (!element.kv248)
        element.kv248 = view(element, element.getAttribute('data-kv248-model'), optionsOfElement(element));
    });
  }

  window.kv248 = { view: view, readOptions: readOptions };
  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', viewMarkedElements);
  else
    viewMarkedElements();
})();
