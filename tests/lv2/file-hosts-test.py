#!/usr/bin/env python3
"""Debian's file hosts on the built bundle, both with audio and control ports only:

- lv2file (no bounded block length) lists the plug-in, names its control ports (the eight
  parameters by symbol, then the framework's free-wheeling) and renders a 1 kHz tone with control port
  values given on its command line (shift 100 Hz, all wet, no feedback): 1100 Hz on the left,
  900 Hz on the right; also in blocks of 10000 frames, longer than the plug-in prepares for;
- lilv's lv2apply, which gives the plug-in no features at all, renders the same.

    file-hosts-test.py BUNDLE_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tonecheck  # noqa: E402

URI = "https://ysmer-dsp.example/plugins/YsmerKestrane"


def main():
    bundle = os.path.abspath(sys.argv[1])
    environment = dict(os.environ, LV2_PATH=os.path.dirname(bundle))
    failures = []

    # lv2file's listings end with status 1 whatever they list; only a render must succeed.
    def run(*arguments, listing=False, host="lv2file"):
        result = subprocess.run([host, *arguments], env=environment, capture_output=True, text=True,
                                timeout=120)
        if result.returncode != 0 and not listing:
            failures.append("%s %s: status %d\n%s%s" % (host, " ".join(arguments), result.returncode,
                                                             result.stdout, result.stderr))
        return result.stdout

    if URI not in run("-l", listing=True):
        failures.append("lv2file does not list " + URI)

    named = run("-n", URI, listing=True)
    controls = named[named.find("==Control Ports=="):].split("\n")[1:]
    symbols = [line.split(":")[0] for line in controls if line.strip()]
    expected = ["wetDry", "shift", "delay", "sync", "feedback", "lowCut", "highCut", "stereo", "freeWheeling"]
    if symbols != expected:
        failures.append("lv2file names the control ports %s, expected %s" % (symbols, expected))

    work = tempfile.mkdtemp(prefix="ysmer-lv2file-")
    try:
        tone = os.path.join(work, "tone.wav")
        tonecheck.write_tone(tone, seconds=2.0)
        for blocks in ([], ["-b", "10000"]):
            shifted = os.path.join(work, "shifted%s.wav" % "".join(blocks))
            run("-i", tone, "-o", shifted, "-p", "wetDry:100", "-p", "shift:100", "-p", "feedback:0", *blocks, URI)
            if os.path.exists(shifted):
                tonecheck.check_shifted(shifted, [1100, 900], failures)
            else:
                failures.append("lv2file wrote no %s" % shifted)
        applied = os.path.join(work, "lv2apply.wav")
        run("-i", tone, "-o", applied, "-c", "wetDry", "100", "-c", "shift", "100", "-c", "feedback", "0", URI,
            host="lv2apply")
        if os.path.exists(applied):
            tonecheck.check_shifted(applied, [1100, 900], failures)
        else:
            failures.append("lv2apply wrote no %s" % applied)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if failures:
        print("FAILED:\n" + "\n".join(failures))
        sys.exit(1)
    print("lv2file: listed, its control ports named; lv2file and lv2apply: a 1 kHz tone shifted to 1100 Hz left "
          "and 900 Hz right")


main()
