#!/usr/bin/env python3
"""The plug-in's settings as the standalone tests compare them: the eight parameters' values of
its settings document, one "name=value" a line (the editor size left out).

  saved-state.py settings SETTINGS_FILE       the state the application saved (filterState in
                                              its settings file, in the framework's base-64)
  saved-state.py file FILE                    a VST3 preset file, or a state as the
                                              application saves it
  saved-state.py write-state PRESET OUT W H   writes PRESET's settings as a saved state, its
                                              editor size set to W x H

Exit status 1 with a line on standard error when there is no settings document."""
import re
import struct
import sys

PARAMETERS = ["wetDryMix", "shift", "delay", "sync", "feedback", "lowCut", "highCut", "stereo"]
# The framework's own base-64: its alphabet, six bits a character, least significant first,
# after the size in bytes and a dot.
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def from_framework_base64(text):
    size, _, chars = text.partition(".")
    number = 0
    for i, c in enumerate(chars):
        number |= ALPHABET.index(c) << (6 * i)
    return (number & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def document_of(data):
    at = data.find(b"VC2!")
    if at < 0:
        raise SystemExit("no settings block")
    length = struct.unpack_from("<I", data, at + 4)[0]
    return data[at + 8:at + 8 + length].split(b"\0")[0].decode()


def parameters(document):
    values = dict(re.findall(r'(\w+)="([^"]*)"', document))
    return "\n".join("%s=%s" % (name, values.get(name, "?")) for name in PARAMETERS)


def main(argv):
    mode = argv[1]
    if mode == "settings":
        text = open(argv[2]).read()
        match = re.search(r'name="filterState" val="([^"]*)"', text)
        if not match:
            raise SystemExit("no saved state in %s" % argv[2])
        print(parameters(document_of(from_framework_base64(match.group(1)))))
    elif mode == "file":
        print(parameters(document_of(open(argv[2], "rb").read())))
    elif mode == "write-state":
        document = document_of(open(argv[2], "rb").read())
        document = re.sub(r'uiWidth="[^"]*"', 'uiWidth="%s"' % argv[4], document)
        document = re.sub(r'uiHeight="[^"]*"', 'uiHeight="%s"' % argv[5], document)
        text = document.encode()
        open(argv[3], "wb").write(b"VC2!" + struct.pack("<I", len(text)) + text + b"\0")
    else:
        raise SystemExit("unknown mode %s" % mode)


if __name__ == "__main__":
    main(sys.argv)
