#!/usr/bin/env python3
"""Debian's Audacity (LV2 only, no VST3) on the built bundle, headless under the caller's
virtual X server, scripted through its mod-script-pipe module, in a home of its own whose
configuration enables the module, so nothing of the user's is read:

- first session: Audacity's own start-up scan tests the plug-in in a second process and must
  accept it (registered valid and enabled, where a plug-in it cannot instantiate is registered
  invalid and reported as "Incompatible plugin(s) found"); the effect is applied once at its
  defaults;
- second session: a 1 kHz tone imported (Import2), the effect applied with shift 100 Hz, all
  wet, no feedback, the result exported (Export2): 1100 Hz on the left, 900 Hz on the right.

Audacity 3.2.4 passes no script parameters to an LV2 effect (its GetInfo lists none for one),
so the settings go where its effect dialog keeps them: its settings file, under the keys it
makes of the control ports' names, read when the second session starts.

The module's pipes have fixed names for the user (/tmp/audacity_script_pipe.*), and the scan's
second process makes them anew: the test opens the main process's pipes before the scan
starts, and sends its commands once the scan's process has ended. A lock keeps two runs on one
machine apart.

    audacity-test.py BUNDLE_DIR"""
import base64
import fcntl
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tonecheck  # noqa: E402

URI = "https://ysmer-dsp.example/plugins/YsmerKestrane"
MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"
PIPE_TO = "/tmp/audacity_script_pipe.to.%d" % os.getuid()
PIPE_FROM = "/tmp/audacity_script_pipe.from.%d" % os.getuid()
# Audacity's section of the effect's settings: its identifier ("Effect_LV2_" vendor "_" name) in
# base64, then the current settings.
SETTINGS_SECTION = base64.b64encode(b"Effect_LV2_Ysmer DSP, LLC_YsmerKestrane").decode() + "/private/CurrentSettings]"


def fail(message, log=None):
    print("FAILED: " + message)
    if log and os.path.exists(log):
        print("--- Audacity's output:")
        print(open(log, errors="replace").read()[-4000:])
    sys.exit(1)


def write_configuration(home):
    """Enables the scripting module as Audacity's module settings record it (path, status 1 for
    enabled, the module file's time), in English, without its update check."""
    folder = os.path.join(home, ".config", "audacity")
    os.makedirs(folder)
    os.makedirs(temporary_folder(home))
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(os.stat(MODULE).st_mtime))
    with open(os.path.join(folder, "audacity.cfg"), "w") as f:
        f.write("[Locale]\nLanguage=en\n"
                "[ModulePath]\nmod-script-pipe=%s\n[Module]\nmod-script-pipe=1\n"
                "[ModuleDateTime]\nmod-script-pipe=%s\n"
                "[Update]\nDefaultUpdatesChecking=0\nUpdatesCheckingFlag=0\n"
                "[Directories]\nTempDir=%s\n" % (MODULE, stamp, temporary_folder(home)))
    return folder


def temporary_folder(home):
    """Where Audacity keeps unsaved projects (by default a folder in /var/tmp that every user's
    Audacity shares); a session that ends unsaved leaves one there, which the next would offer
    to recover."""
    return os.path.join(home, "audacity-temporary")


def registry_entry(settings):
    """The plug-in's entry in Audacity's plug-in registry, or "" while it has none."""
    try:
        registry = open(os.path.join(settings, "pluginregistry.cfg"), errors="replace").read()
    except OSError:
        return ""
    return registry[registry.find("Path=" + URI):][:600] if ("Path=" + URI) in registry else ""


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return f.read().split()
    except OSError:
        return []


class Session:
    """One Audacity process with its script pipes open."""

    def __init__(self, home, bundle, log):
        self.log = log
        for stale in (PIPE_TO, PIPE_FROM):
            if os.path.exists(stale):
                os.unlink(stale)
        environment = dict(os.environ, HOME=home, LV2_PATH=os.path.dirname(bundle),
                           XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           XDG_DATA_HOME=os.path.join(home, ".local", "share"))
        self.process = subprocess.Popen(["audacity"], env=environment, stdout=open(log, "w"),
                                        stderr=subprocess.STDOUT, start_new_session=True)
        # The main process's pipes, opened as soon as they exist (its server opens its reading
        # end first, then its writing end).
        deadline = time.time() + 60
        while not (os.path.exists(PIPE_TO) and os.path.exists(PIPE_FROM)):
            if time.time() > deadline or self.process.poll() is not None:
                fail("Audacity made no script pipes", log)
            time.sleep(0.01)
        self.to_audacity = open(PIPE_TO, "w")
        self.from_audacity = open(PIPE_FROM, "r")

    def wait_for_scan(self, settings):
        """Until the scan's verdict on the plug-in is in Audacity's registry and the scan's process
        (a child of the main process) has ended."""
        deadline = time.time() + 120
        while time.time() < deadline:
            if self.process.poll() is not None:
                fail("Audacity ended during its scan", self.log)
            if registry_entry(settings) and not children(self.process.pid):
                return
            time.sleep(0.1)
        fail("Audacity's scan did not register the plug-in", self.log)

    def wait_for_window(self):
        """Until the main window shows: a command sent before it may go unanswered."""
        deadline = time.time() + 60
        while time.time() < deadline:
            windows = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
            if re.search(r'"Audacity(: [^"]*)?": \(', windows):
                time.sleep(1)
                return
            time.sleep(0.2)
        fail("Audacity showed no main window", self.log)

    def command(self, text, seconds=60):
        print("> " + text, flush=True)
        self.to_audacity.write(text + "\n")
        self.to_audacity.flush()
        lines, deadline = [], time.time() + seconds
        while time.time() < deadline:
            line = self.from_audacity.readline()
            if line == "":
                fail("Audacity closed its script pipe after: " + text, self.log)
            if line == "\n" and lines and lines[-1].startswith("BatchCommand finished"):
                break
            lines.append(line.rstrip("\n"))
        if not lines or lines[-1] != "BatchCommand finished: OK":
            fail("Audacity did not do '%s':\n%s" % (text, "\n".join(lines)), self.log)
        return lines

    def end(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def set_current_settings(settings, values):
    """Puts the effect's settings (control port key to value) where Audacity keeps them."""
    path = os.path.join(settings, "pluginsettings.cfg")
    lines = open(path, errors="replace").read().split("\n")
    section = None
    for index, line in enumerate(lines):
        if line.startswith("["):
            section = line
        elif section is not None and section.endswith(SETTINGS_SECTION) and line.startswith("Parameters="):
            current = dict(part.split("=", 1) for part in shlex.split(line[len("Parameters="):]))
            current.update(values)
            lines[index] = "Parameters=" + " ".join('%s="%s"' % item for item in sorted(current.items()))
            open(path, "w").write("\n".join(lines))
            return current
    fail("Audacity keeps no current settings of the effect in " + path)


def main():
    # Ended by a time limit, the test still takes its Audacity and its folder with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    bundle = os.path.abspath(sys.argv[1])
    if shutil.which("audacity") is None or not os.path.exists(MODULE):
        fail("Audacity or its mod-script-pipe module is not installed (tools/install-deps.sh)")

    lock = open(os.path.join(tempfile.gettempdir(), "ysmer-audacity-script-pipe.lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)

    work = tempfile.mkdtemp(prefix="ysmer-audacity-")
    log = os.path.join(work, "audacity.out")
    session = None
    try:
        home = os.path.join(work, "home")
        settings = write_configuration(home)
        tone, shifted = os.path.join(work, "tone.wav"), os.path.join(work, "shifted.wav")
        tonecheck.write_tone(tone)

        session = Session(home, bundle, log)
        session.wait_for_scan(settings)
        session.wait_for_window()
        entry = registry_entry(settings)
        if "Valid=1" not in entry or "Enabled=1" not in entry:
            fail("Audacity's scan did not accept the plug-in:\n" + entry, log)
        # Applied once at its defaults, the effect has its settings in Audacity's file.
        session.command('Import2: Filename="%s"' % tone)
        session.command("SelectAll:")
        session.command("Ysmerkestrane:")
        session.end()
        shutil.rmtree(temporary_folder(home))
        os.makedirs(temporary_folder(home))

        applied = set_current_settings(settings, {"wetDry": "100", "shift": "100", "feedback": "0"})
        session = Session(home, bundle, log)
        session.wait_for_window()
        session.command('Import2: Filename="%s"' % tone)
        session.command("SelectAll:")
        session.command("Ysmerkestrane:")
        session.command('Export2: Filename="%s" NumChannels=2' % shifted)

        failures = []
        tonecheck.check_shifted(shifted, [1100, 900], failures)
        if failures:
            fail("\n".join(failures) + "\nthe effect's settings: %s" % applied, log)
        print("Audacity: its scan accepted the plug-in; the effect with shift=100 wetDry=100 feedback=0 "
              "made 1100 Hz left and 900 Hz right of a 1 kHz tone")
    finally:
        if session is not None:
            session.end()
        for stale in (PIPE_TO, PIPE_FROM):
            if os.path.exists(stale):
                os.unlink(stale)
        shutil.rmtree(work, ignore_errors=True)


main()
