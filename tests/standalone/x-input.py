#!/usr/bin/env python3
"""A user's mouse and keyboard on the X display named by DISPLAY, through the XTEST extension
(libXtst, as the editor tests use it):

  x-input.py click X Y       moves the pointer to the screen position and clicks button 1
  x-input.py move X Y        moves the pointer only
  x-input.py type TEXT       types the text (ASCII), shifted where the keyboard needs it
  x-input.py key NAME        presses and releases one key by its keysym name (Return, Escape)
  x-input.py focus           prints the window that has the keyboard focus (decimal id), where
                             the keys go: a window shown is not yet one that takes them

Each command returns once the X server has handled its events."""
import ctypes
import ctypes.util
import sys

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XKeycodeToKeysym.restype = ctypes.c_ulong
x11.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# Keysym names of the punctuation a file path has.
KEYSYM_NAMES = {"/": "slash", ".": "period", "-": "minus", "_": "underscore", " ": "space", "~": "asciitilde",
                ",": "comma", ":": "colon", "+": "plus", "=": "equal"}


def press(display, keycode, shift=False):
    shift_code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(b"Shift_L"))
    if shift:
        xtst.XTestFakeKeyEvent(display, shift_code, 1, 0)
    xtst.XTestFakeKeyEvent(display, keycode, 1, 0)
    xtst.XTestFakeKeyEvent(display, keycode, 0, 0)
    if shift:
        xtst.XTestFakeKeyEvent(display, shift_code, 0, 0)
    x11.XSync(display, 0)


def key_of(display, name):
    keysym = x11.XStringToKeysym(name.encode())
    keycode = x11.XKeysymToKeycode(display, keysym) if keysym else 0
    if not keycode:
        raise SystemExit("x-input.py: no key for %r on this keyboard" % name)
    # Shifted when the key's unshifted symbol is another one.
    return keycode, x11.XKeycodeToKeysym(display, keycode, 0) != keysym


def main(argv):
    display = x11.XOpenDisplay(None)
    if not display:
        raise SystemExit("x-input.py: cannot open the display")
    command = argv[1]
    if command in ("click", "move"):
        x, y = int(argv[2]), int(argv[3])
        xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
        x11.XSync(display, 0)
        if command == "click":
            xtst.XTestFakeButtonEvent(display, 1, 1, 0)
            x11.XSync(display, 0)
            xtst.XTestFakeButtonEvent(display, 1, 0, 0)
            x11.XSync(display, 0)
    elif command == "type":
        for character in argv[2]:
            press(display, *key_of(display, KEYSYM_NAMES.get(character, character)))
    elif command == "key":
        press(display, *key_of(display, argv[2]))
    elif command == "focus":
        window, revert = ctypes.c_ulong(0), ctypes.c_int(0)
        x11.XGetInputFocus(display, ctypes.byref(window), ctypes.byref(revert))
        print(window.value)
    else:
        raise SystemExit("x-input.py: unknown command %s" % command)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main(sys.argv)
