#!/usr/bin/env python3
"""The settings file of the four tools, end to end.

Each case runs the real programs with XDG_CONFIG_HOME set to a private
folder holding kv248/config: a setting there changes the picture or the
output, the command line wins over it, --no-config reads none, and a bad
file ends the run with exit code 2 and one line naming the file and the
line, before anything is read or drawn. Helpers come from e2e_fixtures.py
beside this file.

Usage: settings_e2e.py CASE --view PATH --snapshot PATH --thumbnailer PATH --convert PATH --tools-data DIR
"""

import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_fixtures as tools  # noqa: E402
from e2e_fixtures import Failure, Scratch, Skip, without_display  # noqa: E402

# Bounds a program that never ends; a run takes well under a second.
RUN_WAIT = 120.0


class Settings(Scratch):
    """A private XDG_CONFIG_HOME, with a scratch folder beside it."""

    def __init__(self):
        super().__init__("kv248-settings-e2e-")

    def __enter__(self):
        super().__enter__()
        os.mkdir(os.path.join(self.path, "kv248"))
        self.config = os.path.join(self.path, "kv248", "config")
        return self

    def write(self, text):
        with open(self.config, "w") as f:
            f.write(text)
        return self.config

    def environment(self):
        # No window can open: what is checked never needs one.
        env = without_display()
        env["XDG_CONFIG_HOME"] = self.path
        return env


def run(settings, command):
    result = tools.run_for_failure(command, settings.environment(), timeout=RUN_WAIT)
    if "no headless GL context" in result.err:
        raise Skip(result.err.strip())
    return result


def expect_done(result, what):
    if result.returncode != 0:
        raise Failure("%s: exit code %d, %r" % (what, result.returncode, result.err))


def expect_bad_settings(result, program, config, line, why, unwritten=()):
    """Exit 2 with the one line "program: bad settings: FILE:LINE: why", and nothing written."""
    expected = "%s: bad settings: %s:%d: %s\n" % (program, config, line, why)
    if result.returncode != 2 or result.err != expected or result.out:
        raise Failure("expected exit 2 and %r, got %d and %r" % (expected, result.returncode, result.err))
    for path in unwritten:
        if os.path.exists(path):
            raise Failure("%s was written in spite of the bad settings" % path)


def corner(path):
    """The top left pixel of a PNG: the background, where a framed model never reaches."""
    _, _, n, pixels = tools.decode_png(path)
    return tuple(pixels[:n])


def expect_corner(path, expected, what):
    got = corner(path)
    if got != expected:
        raise Failure("%s: the background is %s, not %s" % (what, got, expected))


def cube(paths):
    return os.path.join(paths.tools_data, "cube", "cube_with_diffuse_texture.3DS")


# The cases.

def settings_snapshot_background_comes_from_its_section(paths):
    with Settings() as settings:
        out = settings.file("out.png")
        command = [paths.snapshot, "--size", "48x48", cube(paths), "-o", out]
        settings.write('bg-color = "0,1,0"\n[kv248-snapshot]\nbg-color = "1,0,0"\n[kv248-view]\nbg-color = "0,0,1"\n')
        expect_done(run(settings, command), "the section's colour")
        expect_corner(out, (255, 0, 0), "the section's colour")
        expect_done(run(settings, command + ["--bg-color", "0,0,1"]), "the command line's colour")
        expect_corner(out, (0, 0, 255), "the command line's colour")
        settings.write('bg-color = [0, 1, 0]\n[kv248-view]\nbg-color = "0,0,1"\n')
        expect_done(run(settings, command), "the top level's colour")
        expect_corner(out, (0, 255, 0), "the top level's colour")
        expect_done(run(settings, command + ["--no-config"]), "no settings")
        if corner(out) == (0, 255, 0):
            raise Failure("--no-config still took the file's background")

        os.remove(out)
        config = settings.write('[kv248-snapshot]\n# which way is up\nup = "+Q"\n')
        expect_bad_settings(run(settings, command), "kv248-snapshot", config, 3,
                            "--up: not an axis: +Q (want +X ... -Z)", [out])
        config = settings.write('samples = 2\nbackground = "1,0,0"\n')
        expect_bad_settings(run(settings, command), "kv248-snapshot", config, 2,
                            "background: no such option of kv248-snapshot", [out])
        # A file asked for that is not there is a mistake too; the default missing is none.
        missing = settings.file("missing.toml")
        result = run(settings, command + ["--config", missing])
        if result.returncode != 2 or result.err != "kv248-snapshot: bad settings: %s: No such file or directory\n" % missing:
            raise Failure("a missing --config file: %d, %r" % (result.returncode, result.err))
        os.remove(settings.config)
        expect_done(run(settings, command), "no settings file")


def settings_thumbnailer_background_is_opaque_when_the_file_gives_one(paths):
    with Settings() as settings:
        out = settings.file("thumbnail.png")
        command = [paths.thumbnailer, cube(paths), out]
        settings.write("[kv248-thumbnailer]\nsize = 40\nbg-color = [0, 0, 1]\n")
        expect_done(run(settings, command), "the section's colour")
        width = tools.decode_png(out)[0]
        if width != 40:
            raise Failure("the section's size 40 gave %d pixels a side" % width)
        expect_corner(out, (0, 0, 255), "the section's colour")
        expect_done(run(settings, command + ["--bg-color", "1,1,0"]), "the command line's colour")
        expect_corner(out, (255, 255, 0), "the command line's colour")
        expect_done(run(settings, command + ["--no-config"]), "no settings")
        if corner(out)[3] != 0 or tools.decode_png(out)[0] != 256:
            raise Failure("--no-config: not the transparent 256-pixel thumbnail: %s" % (corner(out),))

        os.remove(out)
        config = settings.write("[kv248-thumbnailer]\nsize = 40\n\n\nsize = 50\n")
        result = run(settings, command)
        if result.returncode != 2 or not result.err.startswith("kv248-thumbnailer: bad settings: %s:5: " % config):
            raise Failure("a key given twice: %d, %r" % (result.returncode, result.err))
        config = settings.write("[kv248-thumbnailer]\nsize = 5000\n")
        expect_bad_settings(run(settings, command), "kv248-thumbnailer", config, 2,
                            "--size: Value 5000 not in range 1 to 4096", [out])


def settings_view_takes_its_section(paths):
    with Settings() as settings:
        model_folder = settings.file("model")
        os.mkdir(model_folder)
        model = os.path.join(model_folder, "cube.3ds")
        shutil.copy(cube(paths), model)
        # --info as a setting: what the model holds, and no window.
        settings.write("[kv248-view]\ninfo = true\n")
        result = run(settings, [paths.view, model])
        expect_done(result, "info from the settings")
        if "map TEST.PNG (missing)" not in result.out:
            raise Failure("the map is not missing without its folder: %r" % result.out)
        settings.write('texture-path = ["%s"]\n[kv248-view]\ninfo = true\n' % os.path.join(paths.tools_data, "cube"))
        result = run(settings, [paths.view, model])
        expect_done(result, "the map folder from the settings")
        if "missing maps: none" not in result.out:
            raise Failure("the settings' map folder was not searched: %r" % result.out)
        result = run(settings, [paths.view, model, "--texture-path", model_folder])
        expect_done(result, "the command line's map folder")
        if "missing maps: TEST.PNG" not in result.out:
            raise Failure("the command line's map folder did not replace the settings': %r" % result.out)

        # A bad file is said before any window is tried (there is no display here).
        config = settings.write("[kv248-view]\ninfo = true\n\n[kv248-viewer]\nresolution = \"10,10\"\n")
        expect_bad_settings(run(settings, [paths.view, model]), "kv248-view", config, 4,
                            "[kv248-viewer]: no such program (the sections are [kv248-view], [kv248-snapshot], "
                            "[kv248-thumbnailer] and [kv248-convert])")
        config = settings.write("[kv248-view]\nresolution = \"0,10\"\n")
        expect_bad_settings(run(settings, [paths.view, model]), "kv248-view", config, 2,
                            "--resolution: bad size 0,10 (want W,H, each 1 to 16384)")
        config = settings.write("[kv248-view]\ninfo = yes\n")
        result = run(settings, [paths.view, model])
        if result.returncode != 2 or not result.err.startswith("kv248-view: bad settings: %s:2: " % config):
            raise Failure("a TOML mistake: %d, %r" % (result.returncode, result.err))
        # --no-config reads none of it; --help answers in spite of it.
        result = run(settings, [paths.view, "--no-config", "--info", model])
        expect_done(result, "--no-config beside a bad file")
        result = run(settings, [paths.view, "--help"])
        expect_done(result, "--help beside a bad file")
        if "--no-config" not in result.out or "--config FILE" not in result.out:
            raise Failure("--help does not list --config and --no-config")


def settings_convert_format_comes_from_its_section(paths):
    if paths.convert == "none":
        raise Skip("kv248-convert is not built")
    with Settings() as settings:
        out = settings.file("out")
        # The slash marks a folder for one model.
        command = [paths.convert, "-o", out + "/", cube(paths)]
        settings.write('[kv248-convert]\nformat = "gltf"\n')
        expect_done(run(settings, command), "the section's format")
        written = sorted(os.listdir(out))
        if not any(name.endswith(".gltf") for name in written) or any(name.endswith(".glb") for name in written):
            raise Failure("format gltf from the settings wrote %s" % written)
        shutil.rmtree(out)
        expect_done(run(settings, command + ["--format", "glb"]), "the command line's format")
        written = sorted(os.listdir(out))
        if not any(name.endswith(".glb") for name in written) or any(name.endswith(".gltf") for name in written):
            raise Failure("--format glb over the settings wrote %s" % written)
        shutil.rmtree(out)

        # Settings of the other tools at the top level are passed over.
        settings.write('bg-color = "1,0,0"\nup = "+Y"\n[kv248-convert]\nformat = "gltf"\n')
        expect_done(run(settings, command), "the others' settings at the top level")
        shutil.rmtree(out)
        config = settings.write('[kv248-convert]\nformat = "obj"\n')
        result = run(settings, command)
        if result.returncode != 2 or not result.err.startswith("kv248-convert: bad settings: %s:2: --format: " % config):
            raise Failure("a format that is none: %d, %r" % (result.returncode, result.err))
        if os.path.exists(out):
            raise Failure("something was written in spite of the bad settings")
        config = settings.write('[kv248-convert]\nbg-color = "1,0,0"\n')
        expect_bad_settings(run(settings, command), "kv248-convert", config, 2,
                            "bg-color: no such option of kv248-convert")


def long_options(program):
    result = tools.run_for_failure([program, "--help"], timeout=RUN_WAIT)
    names = set(re.findall(r"--([a-z][a-z-]*)", result.out))
    return names - {"help", "version", "config", "no-config"}


def settings_top_level_options_of_any_tool_pass_every_tool(paths):
    """A top-level key that is one tool's option is passed over by the
    others, so that shared settings can stay at the top; one that is no
    tool's option is a mistake for each. Read off each tool's --help, so
    that an option a tool gains is known to the others too."""
    programs = {"kv248-view": paths.view, "kv248-snapshot": paths.snapshot, "kv248-thumbnailer": paths.thumbnailer}
    if paths.convert != "none":
        programs["kv248-convert"] = paths.convert
    options = {name: long_options(program) for name, program in programs.items()}
    with Settings() as settings:
        for name, program in programs.items():
            others = set().union(*(o for n, o in options.items() if n != name)) - options[name]
            settings.write("".join('%s = "x"\n' % key for key in sorted(others)))
            # No arguments: a mistake of the command line, not of the settings.
            result = run(settings, [program])
            if result.returncode != 2 or "bad settings" in result.err:
                raise Failure("%s refused the other tools' options %s: %d, %r"
                              % (name, sorted(others), result.returncode, result.err))
            config = settings.write("texture-path = []\nno-such-option = 1\n")
            expect_bad_settings(run(settings, [program]), name, config, 2, "no-such-option: no such option of " + name)


if __name__ == "__main__":
    sys.exit(tools.main(globals(), {"settings_": "settings"},
                        {"--view": None, "--snapshot": None, "--thumbnailer": None, "--convert": None,
                         "--tools-data": None}, paths=lambda arguments: arguments))
