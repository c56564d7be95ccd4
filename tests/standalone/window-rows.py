#!/usr/bin/env python3
"""Finds what a test clicks in an xwd picture of one of the application's windows (32-bit
TrueColor, as the tests' X server gives), as rows from the window's top:

  window-rows.py menu-items MENU.xwd   a popup menu's items, top to bottom, one a line: each a
                                       band of rows with text on the menu's background (or a
                                       highlighted band); a separator, a single line, is none
  window-rows.py file-box DIALOG.xwd   the framework's file dialog's file name box: the lowest
                                       white band on the dialog's middle column"""
import os
import runpy
import sys
import types

# The picture reader of window-picture.py beside this file (its name is no module name).
window_picture = types.SimpleNamespace(
    **runpy.run_path(os.path.join(os.path.dirname(__file__), "window-picture.py")))


def item_rows(path):
    width, height, rows = window_picture.read_xwd(path)
    pixels = [pixel for row in rows for pixel in row]
    background = max(set(pixels), key=pixels.count)
    # Rows with more than the menu's border on them, in runs; a run of a few rows is an item.
    inked = [sum(1 for pixel in row[3:-3] if not window_picture.near(pixel, background, 40)) > 0 for row in rows]
    items, start = [], None
    for y, ink in enumerate(inked + [False]):
        if ink and start is None:
            start = y
        elif not ink and start is not None:
            if y - start >= 5:
                items.append((start + y - 1) // 2)
            start = None
    return items


def file_box_row(path):
    width, height, rows = window_picture.read_xwd(path)
    bottom = None
    for y in range(height - 1, -1, -1):
        white = window_picture.near(rows[y][width // 2], (255, 255, 255))
        if white and bottom is None:
            bottom = y
        elif not white and bottom is not None:
            return [(y + 1 + bottom) // 2]
    return []


if __name__ == "__main__":
    found = {"menu-items": item_rows, "file-box": file_box_row}[sys.argv[1]](sys.argv[2])
    for row in found:
        print(row)
    sys.exit(0 if found else 1)
