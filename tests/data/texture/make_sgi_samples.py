#!/usr/bin/python3
"""Writes the SGI samples of SgiReaderTest with other encoders: Pillow
(python3-pil) and ImageMagick's convert. Run from this folder:
/usr/bin/python3 make_sgi_samples.py

Every sample is the same 37 x 5 picture; the test computes it again with
sgiSampleValue and compares every pixel."""

import os
import subprocess
import tempfile

from PIL import Image

WIDTH, HEIGHT = 37, 5


def value(x, y, channel):
    """Channel `channel` at column x of row y, row 0 the bottom one: a run of
    one value a row on the left, values that differ pixel by pixel on the right."""
    if x < 20:
        return (40 * y + 50 * channel + 7) & 0xFF
    return (13 * x + 29 * y + 71 * channel + 3) & 0xFF


def picture(mode):
    channels = len(mode)
    image = Image.new(mode, (WIDTH, HEIGHT))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            pixel = tuple(value(x, y, c) for c in range(channels))
            # PIL's rows go from the top.
            image.putpixel((x, HEIGHT - 1 - y), pixel if channels > 1 else pixel[0])
    return image


def main():
    with tempfile.TemporaryDirectory() as scratch:
        for mode, name in (("L", "grey"), ("RGB", "rgb"), ("RGBA", "rgba")):
            image = picture(mode)
            # Pillow writes SGI verbatim, 8 bits a channel.
            image.save("pillow-%s.sgi" % name, format="SGI")
            source = os.path.join(scratch, name + ".png")
            image.save(source)
            # ImageMagick writes run-length encoded SGI.
            subprocess.run(["convert", source, "-compress", "RLE", "magick-%s-rle.sgi" % name], check=True)
        # And 16 bits a channel, verbatim: each 8-bit value v as v × 257.
        subprocess.run(["convert", os.path.join(scratch, "rgb.png"), "-depth", "16", "-compress", "None",
                        "magick-rgb-16.sgi"], check=True)


if __name__ == "__main__":
    main()
