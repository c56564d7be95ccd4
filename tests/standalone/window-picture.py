#!/usr/bin/env python3
"""Reads the standalone application's window from an xwd picture (32-bit TrueColor, as the
tests' X server gives) and checks two things the user sees:

- the muted-input bar's "Settings..." button is drawn in the framework's look (a filled
  button, not bare text on the bar) and shows its whole text: the "g" of "Settings" reaches
  below the line the other letters stand on;
- the editor's output-mode button reads "stereo" in lower case, as the editor does in a host:
  its first letter is shorter than its tallest ("t").

Exit status 0 when both hold; otherwise 1, with what was seen on standard error.

  window-picture.py WINDOW.xwd
  window-picture.py --settings-button-only WINDOW.xwd

The second form checks the button alone: under Wine on the tests' virtual display the window
shows only its first painting, as the framework's Windows windows repaint at the display's
vertical blank, which Wine reports for no virtual display; the editor's refresh to "stereo"
is made but never reaches the screen there."""
import struct
import sys

BAR = (250, 250, 210)  # the framework's muted-input bar
PANEL = (0x46, 0x6F, 0xB7)  # the editor's background


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, num_colours = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise ValueError("expected 32 bits per pixel, got %d" % bits_per_pixel)
    start = header_size + num_colours * 12
    order = "<" if byte_order == 0 else ">"
    rows = []
    for y in range(height):
        words = struct.unpack_from("%s%dI" % (order, width), data, start + y * bytes_per_line)
        rows.append([((v >> 16) & 255, (v >> 8) & 255, v & 255) for v in words])
    return width, height, rows


def near(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def bounding_box(rows, colour):
    xs, ys = [], []
    for y, row in enumerate(rows):
        for x, pixel in enumerate(row):
            if near(pixel, colour):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def ink_columns(rows, left, top, right, bottom, is_ink):
    """For each column of the area with ink: (x, topmost ink row, bottommost ink row)."""
    columns = []
    for x in range(left, right):
        ink = [y for y in range(top, bottom) if is_ink(rows[y][x])]
        if ink:
            columns.append((x, min(ink), max(ink)))
    return columns


def glyph_runs(columns):
    """Columns grouped into runs of adjacent columns: one run per letter or so."""
    runs = []
    for column in columns:
        if runs and column[0] == runs[-1][-1][0] + 1:
            runs[-1].append(column)
        else:
            runs.append([column])
    return runs


def check(path, settings_button_only=False):
    width, height, rows = read_xwd(path)
    problems = []

    bar = bounding_box(rows, BAR)
    if bar is None:
        return ["no muted-input bar in the picture"]
    # The bar is 30 pixels high, its last row a line; the button sits 5 pixels in from its
    # right, top and bottom, 70 pixels wide.
    left, top, right, bottom = bar
    button = (right - 5 - 70, top + 5, right - 5, top + 25)
    bx0, by0, bx1, by1 = button
    area = [rows[y][x] for y in range(by0, by1) for x in range(bx0, bx1)]
    filled = sum(1 for pixel in area if not near(pixel, BAR, 12)) / len(area)
    if filled < 0.6:
        problems.append("the settings button is bare text on the bar (%.0f %% filled), not a framework button"
                        % (100 * filled))
    # The text: whatever stands out from the button's commonest colour, inside its outline.
    background = max(set(area), key=area.count)
    text = ink_columns(rows, bx0 + 3, by0 + 3, bx1 - 3, by1 - 2,
                       lambda p: abs(sum(p) - sum(background)) > 3 * 80)
    if not text:
        problems.append("the settings button shows no text")
    else:
        bottoms = sorted(column[2] for column in text)
        baseline = bottoms[len(bottoms) // 2]
        if max(bottoms) < baseline + 2:
            problems.append("the settings button's text has no descender: \"Settings\" is cut short")

    if settings_button_only:
        return problems

    panel = bounding_box(rows, PANEL)
    if panel is None:
        problems.append("no editor in the picture")
        return problems
    ex, ey, ex1, _ = panel
    scale = (ex1 - ex) / 530.0
    # The output-mode button's rectangle in the editor's design, scaled.
    ox0, oy0 = ex + int(390 * scale), ey + int(180 * scale)
    ox1, oy1 = ox0 + int(70 * scale), oy0 + int(22 * scale)
    runs = glyph_runs(ink_columns(rows, ox0, oy0, ox1, oy1, lambda p: max(p) < 0x50))
    if len(runs) < 4:
        problems.append("the output-mode button shows %d letters, not a word" % len(runs))
    else:
        heights = [max(c[2] for c in run) - min(c[1] for c in run) + 1 for run in runs]
        if heights[0] >= 0.85 * max(heights):
            problems.append("the output-mode button's first letter is a capital (%d of %d pixels high): "
                            "it reads \"Stereo\", not \"stereo\"" % (heights[0], max(heights)))
    return problems


if __name__ == "__main__":
    only = sys.argv[1] == "--settings-button-only"
    try:
        found = check(sys.argv[-1], only)
    except (OSError, ValueError, struct.error, IndexError) as error:
        found = ["cannot read the picture: %s" % error]
    for problem in found:
        print(problem, file=sys.stderr)
    sys.exit(1 if found else 0)
