#!/usr/bin/env python3
"""Prints the plug-in's settings document from an LV2 state file a host saved (state.ttl): the
framework keeps it under the plug-in's StateString key as its own base64 text ("SIZE.DATA",
six bits a character, least significant first), a binary XML block (magic, length, text).

    juce-state.py STATE_TTL"""
import re
import sys

CHARACTERS = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode(text):
    size, data = text.split(".", 1)
    out = bytearray(int(size))
    bit = 0
    for character in data:
        value = CHARACTERS.index(character)
        for k in range(6):
            if value & (1 << k) and bit // 8 < len(out):
                out[bit // 8] |= 1 << (bit % 8)
            bit += 1
    return bytes(out)


match = re.search(r'StateString> "([^"]+)"', open(sys.argv[1]).read())
if match is None:
    sys.exit("no StateString in " + sys.argv[1])
print(decode(match.group(1))[8:].rstrip(b"\0").decode(errors="replace"))
