#!/usr/bin/env python3
"""Writes docs/performance.md from what bench/report.sh measured (its work directory)."""

import argparse
import glob
import json
import os
import re
import statistics

# The load makes a GL texture for every material; the read without GL is
# the same walk of the chunks without them, so it is held nearer the floor.
TARGETS = {"tga": 1.2, "load": 3.0, "read": 1.5, "frame": 1.05, "info": 1.5}
# A batch on every core: at least this share of the cores' count times one worker's speed.
BATCH_SHARE = 0.7
# The Python package over the library's own call for the same work.
PYTHON_TARGETS = {"read": 1.2, "picture": 1.1}
SPREAD = {}  # coefficient of variation over the repetitions (runs for hyperfine), by benchmark


def gbench_medians(work):
    """{benchmark name: (median real time in seconds, counters)} from every Google Benchmark JSON."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    medians = {}
    for path in glob.glob(os.path.join(work, "*_bench.json")):
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("aggregate_name") == "cv" and not b.get("error_occurred"):
                SPREAD[b["run_name"]] = b["real_time"]
            if b.get("aggregate_name") != "median" or b.get("error_occurred"):
                continue
            counters = {k: v for k, v in b.items()
                        if k in ("faults", "gl_calls", "vertices", "faces", "bytes_per_turn")}
            medians[b["run_name"]] = (b["real_time"] * scale[b["time_unit"]], counters)
    return medians


def hyperfine_medians(work, tag):
    """{command name: median seconds} over both passes of one pair; their spread goes to SPREAD as TAG/NAME."""
    times = {}
    # hf-TAG-1.json and hf-TAG-2.json, not hf-TAG-memory-1.json of another tag.
    passes = re.compile(r"hf-%s-\d+\.json" % re.escape(tag))
    for path in sorted(p for p in glob.glob(os.path.join(work, "hf-%s-*.json" % tag))
                       if passes.fullmatch(os.path.basename(p))):
        with open(path) as f:
            for result in json.load(f)["results"]:
                times.setdefault(result["command"], []).extend(result["times"])
    for name, values in times.items():
        if len(values) > 1 and statistics.mean(values) > 0:
            SPREAD["%s/%s" % (tag, name)] = statistics.stdev(values) / statistics.mean(values)
    return {name: statistics.median(values) for name, values in times.items() if values}


def read_words(path):
    """The words of a small file the report wrote, or [] when it is not there."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().split()


def duration(seconds):
    if seconds is None:
        return "—"
    for unit, size in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= size or unit == "ns":
            value = seconds / size
            return ("%.3g" % value if value < 100 else "%.0f" % value) + " " + unit
    return "—"


def ratio(a, b):
    return "%.2f×" % (a / b) if a is not None and b else "—"


class Table:
    def __init__(self):
        self.lines = ["| Operation | kv248 | Peer | kv248 ÷ peer | Floor | kv248 ÷ floor |",
                      "|---|---:|---:|---:|---:|---:|"]

    def section(self, title):
        self.lines.append("| **%s** | | | | | |" % title)

    def text_row(self, operation, *cells):
        """A row whose cells are not durations (shares of a core)."""
        cells = list(cells) + [""] * (5 - len(cells))
        self.lines.append("| %s | %s |" % (operation, " | ".join(cells)))

    def row(self, operation, kv248, peer_name=None, peer=None, floor_name=None, floor=None, missing=None):
        if kv248 is None and missing:
            self.lines.append("| %s | %s | | | | |" % (operation, missing))
            return
        peer_cell = "%s %s" % (peer_name, duration(peer)) if peer_name and peer is not None else (
            "%s: not measured" % peer_name if peer_name else "—")
        floor_cell = "%s %s" % (floor_name, duration(floor)) if floor_name and floor is not None else "—"
        self.lines.append("| %s | %s | %s | %s | %s | %s |" % (
            operation, duration(kv248), peer_cell, ratio(kv248, peer), floor_cell, ratio(kv248, floor)))


def busy(machine):
    loads = [float(x) for x in re.findall(r"load average ([0-9.]+)", machine)]
    loads += [float(x) for x in re.findall(r", ([0-9.]+) [0-9.]+ [0-9.]+ at the end", machine)]
    if loads and max(loads) > 1.5:
        return (" Other jobs shared the machine while the report ran (other builds and test runs: a load "
                "average far above 1), so every figure carries their noise; ratios of pairs run side by side "
                "suffer less than the times themselves.")
    return ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--machine", required=True)
    parser.add_argument("--repetitions", required=True)
    parser.add_argument("--runs", required=True)
    parser.add_argument("--models", nargs="*", default=[])
    a = parser.parse_args()
    g = gbench_medians(a.work)
    t = lambda name: g.get(name, (None, {}))[0]
    counters = lambda name: g.get(name, (None, {}))[1]
    table = Table()
    checks = []

    table.section("Math, one operation (math_bench)")
    for op, ours, theirs in (("4 × 4 product a · b (`mult`)", "kv248Mult", "glmMult"),
                             ("product in place (`postMult`)", "kv248PostMult", "glmPostMult"),
                             ("invert", "kv248Invert", "glmInverse"),
                             ("rotation builder (`makeRotate`)", "kv248MakeRotate", "glmRotate"),
                             ("look-at builder (`makeLookAt`)", "kv248MakeLookAt", "glmLookAt"),
                             ("quaternion slerp", "kv248Slerp", "glmSlerp")):
        table.row(op, t(ours), "glm", t(theirs), missing="math_bench did not run")

    table.section("Texture files, 2048 × 2048 (texture_bench)")
    table.row("BMP 24-bit read and swap (`Image::loadBMP`)", t("bmpImageLoad"), "stb_image", t("bmpStbImage"),
              "read the bytes", t("bmpRawRead"), missing="texture_bench did not run")
    table.row("TGA 32-bit read and swap (`readTga`, as `LoadTGA`)", t("tgaReadAndSwap"), "stb_image",
              t("tgaStbImage"), "read the bytes", t("tgaRawRead"), missing="texture_bench did not run")
    table.row("PNG 32-bit read (stb_image inside, rows turned)", t("pngImageRead"), "stb_image", t("pngStbImage"),
              "read the bytes", t("pngRawRead"), missing="texture_bench did not run")
    table.row("TGA 32-bit `GLTexture::LoadTGA` with its mipmapped upload", t("tgaGLTextureLoad"),
              "stb_image + same upload", t("tgaStbImageWithUpload"), "the upload alone", t("tgaUploadOnly"))
    faults = (counters("tgaReadAndSwap").get("faults"), counters("tgaRawRead").get("faults"))
    if t("tgaReadAndSwap") and t("tgaRawRead"):
        checks.append(("TGA read and swap ÷ raw read", t("tgaReadAndSwap") / t("tgaRawRead"), TARGETS["tga"],
                       ("tgaReadAndSwap", "tgaRawRead")))

    table.section("3DS `Load`, in process (model_bench)")
    labels = sorted({m.group(1) for name in g for m in [re.match(r"Load/([^/]+)/kv248$", name)] if m})
    if not labels:
        table.row("3DS Load", None, missing="model_bench did not run")
    for label in labels:
        ours = t("Load/%s/kv248" % label)
        read = t("Load/%s/kv248-file" % label)
        floor = t("Load/%s/read-bytes" % label)
        table.row("`Load` %s, beside lib3ds" % label, ours, "lib3ds", t("Load/%s/lib3ds" % label),
                  "read the file", floor)
        table.row("`Load` %s, beside assimp" % label, ours, "assimp", t("Load/%s/assimp" % label),
                  "read the file", floor)
        # The peers make no texture either: these are the like-for-like pairs.
        table.row("read without GL (`Model3dsFile::read`) %s, beside lib3ds" % label, read, "lib3ds",
                  t("Load/%s/lib3ds" % label), "read the file", floor, missing="not measured")
        table.row("read without GL (`Model3dsFile::read`) %s, beside assimp" % label, read, "assimp",
                  t("Load/%s/assimp" % label), "read the file", floor, missing="not measured")
        if label == "gl-117" and floor:
            if ours:
                checks.append(("3DS Load of gl-117's 55 models, textures made, ÷ reading the files", ours / floor,
                               TARGETS["load"], ("Load/%s/kv248" % label, "Load/%s/read-bytes" % label)))
            if read:
                checks.append(("3DS read without GL of gl-117's 55 models ÷ reading the files", read / floor,
                               TARGETS["read"], ("Load/%s/kv248-file" % label, "Load/%s/read-bytes" % label)))

    table.section("Scene walk, a million nodes (scene_bench)")
    walks = sorted({m.group(1) for name in g for m in [re.match(r"BM_RenderWalk/(.+)$", name)] if m})
    for shape in walks:
        table.row("render walk, %s" % shape.replace(":", " "), t("BM_RenderWalk/" + shape), None, None,
                  "flat loop of the same virtual calls", t("BM_Floor/" + shape))
    if not walks:
        table.row("render walk", None, missing="scene_bench did not run")

    table.section("One frame, 256 × 256, headless llvmpipe on the calling thread (frame_bench)")
    scenes = [m.group(1) for name in sorted(g) for m in [re.match(r"frame/([^/]+)/kv248$", name)] if m]
    frame_notes = []
    for scene in scenes:
        ours, floor = t("frame/%s/kv248" % scene), t("frame/%s/replay" % scene)
        calls = counters("frame/%s/kv248" % scene).get("gl_calls")
        label = "demonstration scene" if scene == "demonstration" else "model %s" % scene
        table.row("`drawGLScene`, %s (%d GL calls)" % (label, calls or 0), ours, None, None,
                  "replay of its GL calls", floor)
        if ours and floor:
            checks.append(("frame of the %s ÷ its replay" % label, ours / floor, TARGETS["frame"],
                           ("frame/%s/kv248" % scene, "frame/%s/replay" % scene)))
            frame_notes.append("%s: %+.1f µs a frame" % (label, (ours - floor) * 1e6))
    if not scenes:
        table.row("one frame", None, missing="frame_bench did not run (or recorded no frame)")

    table.section("Whole processes, hyperfine, %s runs × 2 passes (order swapped)" % a.runs)
    info_checks = []
    for model in a.models:
        base = os.path.splitext(os.path.basename(model))[0]
        load = hyperfine_medians(a.work, "load-" + base)
        if load.get("kv248"):
            table.row("3DS load, whole process, %s (`kv248-view --info`)" % base, load["kv248"],
                      "`assimp info`", load.get("assimp"))
            if load.get("assimp"):
                info_checks.append(("`kv248-view --info` ÷ `assimp info`, %s" % base, load["kv248"] / load["assimp"],
                                    TARGETS["info"], ("load-%s/kv248" % base, "load-%s/assimp" % base)))
            table.row("3DS load, whole process, %s (`kv248-view --info`)" % base, load["kv248"],
                      "lib3ds `3dsdump`", load.get("lib3ds"))
        pictures = hyperfine_medians(a.work, "picture-" + base)
        if pictures.get("snapshot"):
            table.row("snapshot 256², %s (`kv248-snapshot`)" % base, pictures["snapshot"], "f3d",
                      pictures.get("f3d"))
        if pictures.get("thumbnailer"):
            table.row("thumbnail 256², %s (`kv248-thumbnailer`)" % base, pictures["thumbnailer"], "f3d",
                      pictures.get("f3d"))
        conversion = hyperfine_medians(a.work, "convert-" + base)
        if conversion.get("kv248"):
            table.row("conversion to glTF (.glb), %s (`kv248-convert`)" % base, conversion["kv248"],
                      "`assimp export`", conversion.get("assimp"))
        elif not conversion:
            table.row("conversion to glTF, %s" % base, None, missing="kv248-convert or assimp not there")
    if not a.models:
        table.row("whole processes", None, missing="no model files found")
    checks += info_checks

    thumbnails = os.path.join(a.work, "thumbnails.txt")
    many = {}
    header = ""
    if os.path.exists(thumbnails):
        for line in open(thumbnails):
            m = re.match(r"^(.{38}) +([0-9.]+) +([0-9.]+)", line)
            if m:
                many[m.group(1).strip()] = float(m.group(2))
            elif "files" in line and not header:
                header = line.strip()
    snap = next((v for k, v in many.items() if k.startswith("kv248-snapshot")), None)
    thumb = next((v for k, v in many.items() if k.startswith("kv248-thumbnailer")), None)
    f3d = next((v for k, v in many.items() if k.startswith("f3d")), None)
    if snap:
        table.row("many thumbnails: all in one `kv248-snapshot` (%s)" % header, snap, "one f3d a file", f3d)
        table.row("many thumbnails: one `kv248-thumbnailer` a file", thumb, "one f3d a file", f3d)
    else:
        table.row("many thumbnails", None, missing="thumbnails_vs_f3d.py did not run")

    perfile = hyperfine_medians(a.work, "perfile")
    perfile_files = read_words(os.path.join(a.work, "perfile-size.txt"))
    if perfile.get("kv248"):
        table.row("%s pictures 256², one `kv248-snapshot` process a file" % (perfile_files[0] if perfile_files
                                                                             else "all the"),
                  perfile["kv248"], "one f3d a file", perfile.get("f3d"))
    else:
        table.row("a picture a process, against f3d", None, missing="not measured (--only perfile)")

    size = read_words(os.path.join(a.work, "batch-size.txt"))
    batch_notes = []
    if size:
        entries, cores, files = (int(x) for x in size[:3])
        filesystem = size[3] if len(size) > 3 else "its file system"
        table.section("Batches of %d entries (%d real files over and over), hyperfine, one worker against %d "
                      "(one a core)" % (entries, files, cores))
        for tool, noun, what in (("snapshot", "pictures", "`kv248-snapshot -o DIR -j N`"),
                                 ("convert", "conversions to .glb", "`kv248-convert -o DIR -j N`")):
            for place, suffix in (("on disk (%s), every file synced" % filesystem, ""),
                                  ("in memory (tmpfs), where a sync costs nothing", "-memory")):
                times = hyperfine_medians(a.work, "batch-" + tool + suffix)
                one, many = times.get("1"), times.get(str(cores))
                if not one or not many:
                    table.row("%d %s %s, %s" % (entries, noun, place, what), None, missing="not measured")
                    continue
                table.row("%d %s %s, %s, %d workers" % (entries, noun, place, what, cores), many, "one worker",
                          one, "one worker ÷ %d" % cores, one / cores)
                speed_up = one / many
                checks.append(("%s %s: %d workers' speed ÷ (%d × one worker's)" % (tool, place.split(",")[0],
                                                                                 cores, cores),
                               speed_up / cores, BATCH_SHARE,
                               ("batch-%s%s/%d" % (tool, suffix, cores), "batch-%s%s/1" % (tool, suffix)), "≥"))
                batch_notes.append("`kv248-%s` %s %.0f %s a second with one worker, %.0f with %d (%.1f×)"
                                   % (tool, place.split(" (")[0], entries / one, noun, entries / many, cores,
                                      speed_up))
    else:
        table.row("batches, one worker against one a core", None, missing="not measured (--only batch)")

    table.section("Hostile models: peak memory (maximum resident set) and wall time, beside the bound "
                  "256 MiB + 64 × the bytes read")
    hostile_path = os.path.join(a.work, "hostile.json")
    if os.path.exists(hostile_path):
        with open(hostile_path) as f:
            hostile = json.load(f)
        for r in hostile:
            peak = r.get("peak_bytes")
            seconds = r.get("seconds")
            mib = lambda n: "%.0f MiB" % (n / (1 << 20)) if n >= (10 << 20) else "%.1f MiB" % (n / (1 << 20))
            # /usr/bin/time counts wall time in hundredths of a second.
            wall = duration(seconds) if seconds else "< 10 ms"
            cell = "%s, %s" % (mib(peak), wall) if peak is not None and seconds is not None else (
                r.get("status", "not measured"))
            refused = ""
            if r.get("status", "exit 0") != "exit 0":
                refused = "refused (%s): %s" % (r["status"], r.get("said", "")[:140])
            table.text_row("%s (%s B): `%s`" % (r["model"], format(r["bytes"], ","), r["tool"]), cell,
                           "bound %s" % mib(r["bound"]), "%.2f× the bound" % (peak / r["bound"]) if peak else "",
                           refused)
    else:
        table.row("hostile models", None, missing="not measured (--only hostile)")

    table.section("Turntables: `kv248-snapshot --turntable 36` (animated WebP) against the still PNG, 256 × 256, "
                  "hyperfine")
    turned = False
    for base in ("mar_rifle", "jeep1"):
        keep = os.path.join(a.work, "turntable-" + base)
        sizes = {}
        for line in open(os.path.join(keep, "sizes.txt")) if os.path.exists(os.path.join(keep, "sizes.txt")) else []:
            name, size = line.split()[:2]
            sizes[name] = int(size)
        times = {}
        if os.path.exists(os.path.join(keep, "hyperfine.json")):
            with open(os.path.join(keep, "hyperfine.json")) as f:
                for result in json.load(f)["results"]:
                    times[result["command"]] = statistics.median(result["times"])
                    if len(result["times"]) > 1:
                        SPREAD["turntable-%s/%s" % (base, result["command"])] = (
                            statistics.stdev(result["times"]) / statistics.mean(result["times"]))
        if "still" not in times:
            continue
        turned = True
        kb = lambda n: "%.0f KB" % (n / 1000) if n is not None else "—"
        still = "still PNG %s, %s" % (duration(times["still"]), kb(sizes.get("still.png")))
        table.text_row("%s: the still (`kv248-snapshot`)" % base, "%s, %s" % (duration(times["still"]),
                                                                           kb(sizes.get("still.png"))))
        for command, file, label in (("turntable-36", "turn.webp", "`--turntable 36`, lossless"),
                                     ("turntable-36-q75", "turn-q75.webp", "`--turntable 36 --quality 75`")):
            if command not in times:
                continue
            size, still_size = sizes.get(file), sizes.get("still.png")
            table.text_row("%s: %s" % (base, label), "%s, %s" % (duration(times[command]), kb(size)), still,
                           "%.2f× the time, %.1f× the bytes" % (times[command] / times["still"],
                                                                size / still_size if size and still_size else 0))
    if turned and t("renderTurn"):
        frames = "36 frames of mar_rifle in process (turntable_bench)"
        table.row("%s: rendered and read back (`Turntable::render`)" % frames, t("renderTurn"))
        for name, label in (("encodeTurn/lossless", "encoded lossless (`AnimatedWebp`, the tool's effort 75)"),
                            ("encodeTurn/losslessEffort25", "encoded lossless at effort 25"),
                            ("encodeTurn/losslessEffort0", "encoded lossless at effort 0"),
                            ("encodeTurn/lossyQuality75", "encoded at quality 75")):
            if t(name):
                table.text_row("%s: %s" % (frames, label), duration(t(name)),
                               "%.0f KB" % (counters(name).get("bytes_per_turn", 0) / 1000))
    if not turned:
        table.row("turntables", None, missing="not measured (--only turntable)")

    table.section("SGI maps: gl-117's 55 models (`kv248-view --info --texture-path "
                  "/usr/share/games/gl-117/textures`), and the SGI decoder, 2048 × 2048 RGBA (texture_bench)")
    maps_path = os.path.join(a.work, "sgi-maps.json")
    if os.path.exists(maps_path):
        with open(maps_path) as f:
            maps = json.load(f)
        before_cell = ""
        before_path = os.path.join(a.work, "sgi-maps-before.json")
        if os.path.exists(before_path):
            with open(before_path) as f:
                before = json.load(f)
            commit = " ".join(read_words(os.path.join(a.work, "sgi-maps-before.txt"))) or "the tree before"
            before_cell = "before (commit %s): %d of %d" % (commit, before["shown"], before["mapped"])
        table.text_row("mapped materials that show their map, of %d models" % maps["models"],
                       "%d of %d" % (maps["shown"], maps["mapped"]), before_cell)
        table.text_row("… through a stand-in (the map found under another suffix)",
                       "%d materials in %d models" % (maps["stand_ins"], maps["models_with_stand_in"]))
        if maps.get("refused"):
            table.text_row("… models `--info` refused", ", ".join(maps["refused"]))
    else:
        table.row("gl-117's maps", None, missing="not measured (--only sgi)")
    for name, label, floor in (("sgiVerbatimRead", "SGI verbatim read (`readSgi`)", "sgiVerbatimRawRead"),
                               ("sgiRunLengthRead", "SGI run-length read (`readSgi`)", "sgiRunLengthRawRead")):
        table.row(label, t(name), "PNG of the same picture (`pngImageRead`)", t("pngImageRead"),
                  "read the bytes", t(floor), missing="not measured (--only sgi)")

    table.section("The Python package (build-python/venv): against the library's own calls (python_peer_bench, "
                  "LP_NUM_THREADS=0), and the Dask recipe beside `kv248-snapshot -j`")
    versus = {}
    versus_path = os.path.join(a.work, "python-vs-library.txt")
    for line in open(versus_path) if os.path.exists(versus_path) else []:
        m = re.match(r"^(.+?) +Python +([0-9.]+) ms +C\+\+ +([0-9.]+) ms", line)
        if m:
            versus[m.group(1).strip()] = (float(m.group(2)) / 1e3, float(m.group(3)) / 1e3)
    read_row = next((k for k in versus if k.startswith("read of")), None)
    if read_row:
        py, cc = versus[read_row]
        table.row("`kv248.read`, %s of gl-117" % read_row[len("read of "):], py, "the door's C++ call", cc)
        checks.append(("`kv248.read` ÷ the C++ call, gl-117's models", py / cc, PYTHON_TARGETS["read"], ()))
    if "picture of a model read" in versus:
        py, cc = versus["picture of a model read"]
        table.row("`kv248.render`, one 256² picture of gl-16 read already", py, "`OffscreenRenderer`", cc)
        checks.append(("`kv248.render` ÷ `OffscreenRenderer`, the same picture", py / cc, PYTHON_TARGETS["picture"],
                       ()))
    if not versus:
        table.row("the Python package against C++", None, missing="not measured (--only python)")
    dask = {}
    dask_path = os.path.join(a.work, "python-dask.txt")
    for line in open(dask_path) if os.path.exists(dask_path) else []:
        m = re.match(r"^(\d+) workers?, (\d+) models? a task: (\d+) pictures in ([0-9.]+) s", line)
        if m:
            dask[(int(m.group(1)), int(m.group(2)))] = (int(m.group(3)), float(m.group(4)))
    snapshot_times = hyperfine_medians(a.work, "python-snapshot")
    entries = read_words(os.path.join(a.work, "python-size.txt"))
    for workers in (1, 4):
        one = snapshot_times.get(str(workers))
        snapshot_cell = ("`kv248-snapshot -j %d` %.0f/s" % (workers, int(entries[0]) / one)
                         if one and entries else "`kv248-snapshot -j %d`: not measured" % workers)
        for models_a_task in (1, 8):
            if (workers, models_a_task) not in dask:
                continue
            made, seconds = dask[(workers, models_a_task)]
            cell = "%.0f pictures/s" % (made / seconds)
            share = "%.2f× its speed" % ((made / seconds) / (int(entries[0]) / one)) if one and entries else ""
            table.text_row("Dask recipe, %d worker%s, %d model%s a task: %d pictures of gl-117's models, 256²"
                           % (workers, "" if workers == 1 else "s", models_a_task, "" if models_a_task == 1 else "s",
                              made), cell, snapshot_cell, share)
    if not dask:
        table.row("the Dask recipe", None, missing="not measured (--only python)")

    table.section("Shards: `--shard K/3` one after another (-j 1 each) against one run (-j 1), over "
                  "`-r tests/data/3ds ../shared/models`, hyperfine")
    sharded = False
    for tool, label in (("snapshot", "`kv248-snapshot`"), ("convert", "`kv248-convert` (.glb)"),
                        ("convert-gltf", "`kv248-convert --format gltf`")):
        times = hyperfine_medians(a.work, "shards-" + tool)
        parts = [times.get("%d/3" % k) for k in range(3)]
        if not times.get("single") or None in parts:
            continue
        sharded = True
        table.row("%s: the 3 shards' times summed (%s)" % (label, " + ".join(duration(p) for p in parts)),
                  sum(parts), "one run", times["single"])
    if not sharded:
        table.row("shards", None, missing="not measured (--only shards)")

    table.section("In a web page (build-web/, headless Chromium with SwiftShader)")
    sizes = {}
    parts = {}
    for line in open(os.path.join(a.work, "web-sizes.txt")) if os.path.exists(
            os.path.join(a.work, "web-sizes.txt")) else []:
        fields = [int(x) for x in line.split()[1:]]
        sizes[line.split()[0]] = sum(fields)
        parts[line.split()[0]] = fields
    peer_kb = sizes["threejs"] / 1024 if "threejs" in sizes else None
    for page in ("kv248-view", "kv248-example"):
        if page in sizes:
            kb = sizes[page] / 1024
            wasm, js, html = (parts[page] + [0, 0, 0])[:3]
            peer = page == "kv248-view" and peer_kb
            table.text_row("`%s.html` download, gzipped (wasm %.0f KB, JS %.0f KB, page %.0f KB)"
                           % (page, wasm / 1024, js / 1024, html / 1024), "%.0f KB" % kb,
                           "three.js page %.0f KB" % peer_kb if peer else "",
                           "%.2f×" % (kb / peer_kb) if peer else "")
            if peer:
                checks.append(("`%s.html` download ÷ the three.js page's" % page, kb / peer_kb, 1.0, ()))
        else:
            table.row("`%s.html` download" % page, None, missing="not measured (--only web)")
    first = {}
    if os.path.exists(os.path.join(a.work, "web-first.json")):
        with open(os.path.join(a.work, "web-first.json")) as f:
            first = json.load(f)
    ours_first = statistics.median(first["kv248"]) if first.get("kv248") else None
    peer_first = statistics.median(first["threejs"]) if first.get("threejs") else None
    table.row("mar_rifle from a cold start to its first picture (`?model=`, a fresh browser context a run, "
              "from the navigation's start)", ours_first, "three.js page (TDSLoader)", peer_first,
              missing="not measured (--only web)")
    if ours_first and peer_first:
        checks.append(("`kv248-view.html` first picture ÷ the three.js page's", ours_first / peer_first, 1.0, ()))
    web = {}
    if os.path.exists(os.path.join(a.work, "web.json")):
        with open(os.path.join(a.work, "web.json")) as f:
            web = json.load(f)
    drop = statistics.median(web["dropToFirstFrame"]) if web.get("dropToFirstFrame") else None
    table.row("gl-14 dropped on `kv248-view.html`: from the drop to its first frame drawn (the picture filling a 1000 × 800 window; the "
              "next animation frame included)", drop, "desktop `Load` (model_bench)", t("Load/gl-14/kv248"),
              missing="not measured (--only web)")
    opened = statistics.median(web["open"]) if web.get("open") else None
    table.row("… of which the C++ of it in the page (`kv248_open`: read, prepared, maps made)", opened,
              "desktop `Load` (model_bench)", t("Load/gl-14/kv248"), missing="not measured (--only web)")
    again = statistics.median(web["againToFirstFrame"]) if web.get("againToFirstFrame") else None
    table.row("the same file dropped again on the same page (its code compiled and warm): to its first frame",
              again, "desktop `Load` (model_bench)", t("Load/gl-14/kv248"), missing="not measured (--only web)")
    opened_again = statistics.median(web["openAgain"]) if web.get("openAgain") else None
    table.row("… of which `kv248_open`", opened_again, "desktop `Load` (model_bench)", t("Load/gl-14/kv248"),
              missing="not measured (--only web)")
    page_frame = statistics.median(web["frame"]) if web.get("frame") else None
    native = t("modelScene/gl-14/size:256")
    table.row("a frame of gl-14 in the page (C++ and the emulation's JavaScript; the GPU process rasterises "
              "after)", page_frame, "native frame at 256², where llvmpipe's rasterising is least (tools_bench)",
              native,
              missing="not measured (--only web)")

    idle_path = os.path.join(a.work, "idle.json")
    if os.path.exists(idle_path):
        with open(idle_path) as f:
            idle = json.load(f)
        table.section("A viewer at rest, in Xvfb: CPU time over %g s spans (utime + stime), median of 3"
                      % idle["seconds"])
        def share(key):
            if key not in idle:
                return "not measured"
            if idle[key] == 0 and "tick" in idle:
                return "0 (not one clock tick of %g ms)" % (1000 * idle["tick"])
            return "%.1f %% of a core" % idle[key]
        table.text_row("`kv248-view` stopped (space), %s" % idle["model"], share("kv248 stopped"),
                       "f3d untouched " + share("f3d"), "—", "—", "—")
        table.text_row("`kv248-view` turning, a frame drawn as soon as the last is shown", share("kv248 turning"),
                       "—", "—", "—", "—")
    else:
        table.row("a viewer at rest", None, missing="not measured (--only idle)")

    out = ["# Performance", "",
           "Generated by `bench/report.sh` (one command; it builds what it needs and runs every pair below). "
           "Do not edit by hand: run it again.", "",
           "**Machine:** " + a.machine + "." + busy(a.machine), "",
           "Times are medians: of %s repetitions for the in-process rows (Google Benchmark, repetitions "
           "interleaved at random across the pairs), of all runs of both hyperfine passes for the whole "
           "processes. Ratios above 1 mean kv248 takes longer." % a.repetitions, ""]
    out += table.lines
    out += ["", "## The ratios with a target", "",
            "| Ratio | Measured | Target | | Spread of the repetitions (cv), kv248 / floor or peer |",
            "|---|---:|---:|---|---:|"]
    for text, value, target, names, *direction in checks:
        spread = " / ".join("%.0f %%" % (100 * SPREAD[n]) if n in SPREAD else "—" for n in names)
        at_least = direction == ["≥"]
        met = value >= target if at_least else value <= target
        out.append("| %s | %.2f× | %s %.2f× | %s | %s |" % (text, value, "≥" if at_least else "≤", target,
                                                           "met" if met else "not met", spread))
    if faults[0] is not None and faults[1] is not None:
        out += ["", "Page faults an iteration (median): TGA read and swap %.0f, its raw read %.0f." % faults]
    if batch_notes:
        out += ["", "Batches: " + "; ".join(batch_notes) + "."]
    if frame_notes:
        out += ["", "Toolkit overhead per frame against the replay: " + "; ".join(frame_notes) + "."]
    for tag, title in (("tga", "TGA read and swap, by library and function"),
                       ("load", "3DS Load of gl-117's models, by library and function"),
                       ("load-inclusive", "3DS Load of gl-117's models, each function with what it calls "
                        "(perf record --call-graph; first column with callees, second without)"),
                       ("read", "3DS read without GL of gl-117's models (`Model3dsFile::read`), by library "
                        "and function"),
                       ("read-inclusive", "3DS read without GL of gl-117's models, each function with what it "
                        "calls (perf record --call-graph; first column with callees, second without)"),
                       ("frame-demonstration", "a toolkit frame of the demonstration scene, by library "
                        "(the toolkit is linked into frame_bench; libm holds the spheres' sines)"),
                       ("frame-gl-14", "a toolkit frame of gl-117's gl-14, by library "
                        "(the toolkit is linked into frame_bench)")):
        path = os.path.join(a.work, "profile-%s.txt" % tag)
        if os.path.exists(path) and os.path.getsize(path):
            kind = "" if tag.endswith("-inclusive") else " (perf record, self time)"
            out += ["", "<details><summary>Profile: %s%s</summary>" % (title, kind),
                    "", "```"] + [l.rstrip() for l in open(path)] + ["```", "", "</details>"]
    notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report_notes.md")
    if os.path.exists(notes):
        out += ["", open(notes).read().rstrip()]
    print("\n".join(out))


if __name__ == "__main__":
    main()
