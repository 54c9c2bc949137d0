"""Checks on screenshots of a desktop session (PIL and numpy), for tests.

screen_picture.py dimmed BEFORE DURING "X Y W H" [--mask "X Y W H"]...
    Whether DURING shows BEFORE's region darkened by one factor (an overlay's
    dim layer over the frozen picture): fits DURING ~= k * BEFORE, prints
    "k=... residual=..." and exits 0 when 0.5 < k < 0.8 with a mean residual
    under 6 levels. A black, blank, shifted or scaled picture fails.
screen_picture.py same BEFORE DURING "X Y W H"
    Whether the region looks the same in both (mean difference under 6 levels).
screen_picture.py layout SHOT "X Y W H"
    The main window's controls inside the window's rectangle: one line per
    button in reading order (capture, copy, clear, em dashes, AI check), then
    the text box, each "X Y W H" in the screenshot's pixels; exits 1 when
    the window does not show them.
screen_picture.py textbox SHOT "X Y W H"
    "X0 Y0 X1 Y1" around the band of dark rows nearest the region's middle
    (a text window's line, not its title bar's caption).
screen_picture.py ocr SHOT "X Y W H"
    The text Tesseract reads in the region (enlarged three times first).
"""
import collections
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image


def rect(text):
    return tuple(int(v) for v in text.split())


def load(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.float64)


def dimmed(args):
    before, during = load(args[0]), load(args[1])
    x, y, w, h = rect(args[2])
    keep = np.ones((h, w), dtype=bool)
    for i in range(3, len(args) - 1):
        if args[i] == "--mask":
            mx, my, mw, mh = rect(args[i + 1])
            keep[max(my - y, 0):max(my + mh - y, 0), max(mx - x, 0):max(mx + mw - x, 0)] = False
    b = before[y:y + h, x:x + w][keep]
    d = during[y:y + h, x:x + w][keep]
    k = float((b * d).sum() / max((b * b).sum(), 1.0))
    residual = float(np.abs(d - k * b).mean())
    print("k=%.3f residual=%.2f" % (k, residual))
    return 0 if 0.5 < k < 0.8 and residual < 6 else 1


def same(args):
    before, during = load(args[0]), load(args[1])
    x, y, w, h = rect(args[2])
    difference = float(np.abs(during[y:y + h, x:x + w] - before[y:y + h, x:x + w]).mean())
    print("difference=%.2f" % difference)
    return 0 if difference < 6 else 1


def white_regions(white):
    """Bounding boxes and sizes of the 4-connected white areas."""
    h, w = white.shape
    seen = np.zeros_like(white)
    regions = []
    for y0, x0 in zip(*np.nonzero(white)):
        if seen[y0, x0]:
            continue
        seen[y0, x0] = True
        queue = collections.deque([(y0, x0)])
        xs, ys, count = [x0, x0], [y0, y0], 0
        while queue:
            y, x = queue.popleft()
            count += 1
            xs[0], xs[1] = min(xs[0], x), max(xs[1], x)
            ys[0], ys[1] = min(ys[0], y), max(ys[1], y)
            for ny, nx in ((y - 1, x), (y + 1, x), (y, x - 1), (y, x + 1)):
                if 0 <= ny < h and 0 <= nx < w and white[ny, nx] and not seen[ny, nx]:
                    seen[ny, nx] = True
                    queue.append((ny, nx))
        regions.append((xs[0], ys[0], xs[1] - xs[0] + 1, ys[1] - ys[0] + 1, count))
    return regions


def layout(args):
    shot = load(args[0])
    x, y, w, h = rect(args[1])
    window = shot[y:y + h, x:x + w]
    ratio = w / 720.0
    # Buttons are white, a little darker under the pointer or pressed.
    regions = white_regions(window.min(axis=2) >= 230)
    buttons, large = [], []
    for rx, ry, rw, rh, count in regions:
        if count < 400 * ratio * ratio:
            continue
        if 20 * ratio <= rh <= 70 * ratio and rw <= 600 * ratio:
            buttons.append((rx, ry, rw, rh))
        else:
            large.append((rx, ry, rw, rh, count))
    if len(buttons) != 5:
        return 1
    # Reading order: rows of buttons whose tops lie within 8 px, left to right.
    buttons.sort(key=lambda b: b[1])
    rows = []
    for b in buttons:
        if rows and b[1] - rows[-1][0][1] <= 8 * ratio:
            rows[-1].append(b)
        else:
            rows.append([b])
    buttons = [b for row in rows for b in sorted(row)]
    below = max(b[1] + b[3] for b in buttons)
    boxes = [r for r in large if r[1] > below]
    if not boxes:
        return 1
    box = max(boxes, key=lambda r: r[4])[:4]
    for bx, by, bw, bh in buttons + [box]:
        print(x + bx, y + by, bw, bh)
    return 0


def textbox(args):
    shot = load(args[0])
    x, y, w, h = rect(args[1])
    dark = shot[y:y + h, x:x + w].max(axis=2) < 100
    rows = dark.any(axis=1)
    bands, r = [], 0
    while r < h:
        if not rows[r]:
            r += 1
            continue
        r1 = r
        while r1 < h and rows[r1]:
            r1 += 1
        bands.append((r, r1))
        r = r1
    if not bands:
        return 1
    # The band nearest the middle: the text, not a title bar's caption.
    r, r1 = min(bands, key=lambda band: abs((band[0] + band[1]) / 2 - h / 2))
    xs = np.nonzero(dark[r:r1].any(axis=0))[0]
    print(x + xs.min(), y + r, x + xs.max(), y + r1 - 1)
    return 0


def ocr(args):
    x, y, w, h = rect(args[1])
    crop = Image.open(args[0]).convert("L").crop((x, y, x + w, y + h))
    crop = crop.resize((w * 3, h * 3), Image.LANCZOS)
    with tempfile.NamedTemporaryFile(suffix=".png") as f:
        crop.save(f.name)
        # One thread: OpenMP's spinning threads crawl on a machine busy with other tests.
        env = dict(os.environ, OMP_THREAD_LIMIT="1")
        out = subprocess.run(["tesseract", f.name, "-", "--psm", "6"], capture_output=True, text=True,
                             timeout=60, env=env)
    print(" ".join(out.stdout.split()))
    return out.returncode


if __name__ == "__main__":
    sys.exit({"dimmed": dimmed, "same": same, "layout": layout, "textbox": textbox, "ocr": ocr}[sys.argv[1]](sys.argv[2:]))
