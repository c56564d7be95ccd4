#!/usr/bin/env python3
"""Debian's stream hosts on the built bundle, each with only the parameters a user names:

- gstreamer: GStreamer's lv2 element (gstreamer1.0-plugins-bad) in a gst-launch-1.0 pipeline
  from a WAV file to a WAV file, "shift=100 wetDry=100 feedback=0". The element gives every
  switch (lv2:toggled) port the value false and takes the other ports' defaults;
- ecasound: "-elv2:URI,100,100,0.01,0,0,200,5000,1", the eight parameters by position in their
  documented order; ecasound sets every control port it is not given a value for to 0.

Either way the plug-in must run its effect, not leave the signal dry: 1100 Hz on the left, 900 Hz
on the right. Each host runs in a home of its own (GStreamer keeps its plug-in registry there);
LV2_PATH points at the build tree's bundle only. The test is skipped (status 77) only where its
host is not installed, which tools/install-deps.sh prevents.

    stream-hosts-test.py gstreamer|ecasound BUNDLE_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tonecheck  # noqa: E402

URI = "https://ysmer-dsp.example/plugins/YsmerKestrane"
# GStreamer's name for the plug-in's element: its address without the scheme, "." and "/" as "-".
ELEMENT = "ysmer-dsp-example-plugins-YsmerKestrane"
SKIPPED = 77


def gstreamer_commands(tone, shifted):
    listing = ["gst-inspect-1.0", ELEMENT]
    render = ["gst-launch-1.0", "-q", "filesrc", "location=" + tone, "!", "wavparse", "!", "audioconvert", "!",
              ELEMENT, "shift=100", "wetDry=100", "feedback=0", "!", "audioconvert", "!",
              "audio/x-raw,format=S16LE", "!", "wavenc", "!", "filesink", "location=" + shifted]
    return listing, render


def ecasound_commands(tone, shifted):
    listing = ["ecasound", "-c"]
    render = ["ecasound", "-q", "-i", tone, "-o", shifted, "-elv2:%s,100,100,0.01,0,0,200,5000,1" % URI]
    return listing, render


HOSTS = {
    "gstreamer": (["gst-launch-1.0", "gst-inspect-1.0"], gstreamer_commands),
    "ecasound": (["ecasound"], ecasound_commands),
}


def main():
    host, bundle = sys.argv[1], os.path.abspath(sys.argv[2])
    programs, commands = HOSTS[host]
    missing = [program for program in programs if shutil.which(program) is None]
    if missing:
        print("SKIPPED: %s not installed (tools/install-deps.sh installs it)" % ", ".join(missing))
        sys.exit(SKIPPED)

    work = tempfile.mkdtemp(prefix="ysmer-%s-" % host)
    failures = []
    try:
        home = os.path.join(work, "home")
        os.mkdir(home)
        environment = dict(os.environ, LV2_PATH=os.path.dirname(bundle), HOME=home,
                           XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           GST_REGISTRY=os.path.join(work, "gstreamer-registry.bin"))
        tone = os.path.join(work, "tone.wav")
        shifted = os.path.join(work, "shifted.wav")
        tonecheck.write_tone(tone, seconds=2.0)
        listing, render = commands(tone, shifted)

        def run(command, input_text=None):
            result = subprocess.run(command, env=environment, capture_output=True, text=True, timeout=120,
                                    input=input_text)
            if result.returncode != 0:
                failures.append("%s: status %d\n%s%s" % (" ".join(command), result.returncode, result.stdout,
                                                         result.stderr))
            return result.stdout

        # The host finds the plug-in: GStreamer as its element, ecasound in its LV2 list, which
        # names the control ports in the order its positional values set them (its lines wrapped
        # with "... "), the eight parameters first.
        if host == "gstreamer":
            if "Element Properties" not in run(listing):
                failures.append("gst-inspect-1.0 does not describe the element %s" % ELEMENT)
        else:
            listed = run(listing, "lv2-register\nq\n").replace("\n... ", "")
            expected = "-elv2:%s,'wetDry','shift','delay','sync','feedback','lowCut','highCut','stereo'," % URI
            if expected not in listed:
                failures.append("ecasound's list does not begin the plug-in's ports with the eight parameters "
                                "(%s):\n%s" % (expected, listed))

        run(render)
        if os.path.exists(shifted):
            tonecheck.check_shifted(shifted, [1100, 900], failures)
        else:
            failures.append("%s wrote no %s" % (host, shifted))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if failures:
        print("FAILED:\n" + "\n".join(failures))
        sys.exit(1)
    print("%s: %s\n  a 1 kHz tone shifted to 1100 Hz left and 900 Hz right" % (host, " ".join(render)))


main()
