# A JACK server of a test's own on JACK's dummy backend, for the test scripts that need one
# (sourced; bash). The server dies with the test whatever ends it, and the test never touches
# another server or another server's place in JACK's registry.
#
#   jack_test_server_start KIND LOG   starts "ysmer-test-KIND-<pid>" and waits until it runs;
#                                     exports JACK_DEFAULT_SERVER for the test's clients.
#                                     Says why and returns 1 if it does not come up.
#   jack_test_server_stop             ends it and waits for it (safe to call twice)
#
# jackd puts itself into a session of its own, so killing a test's process group (a CI
# timeout, a killed ctest) does not reach it. It is started with a parent-death signal: when
# the test's shell goes, however it goes, the kernel kills the server. SIGKILL, not SIGTERM:
# a server told to stop while its clients are being killed with the test can hang in its
# shutdown for good (seen in about one run of three killed 1.2 s in).
#
# JACK's registry (/dev/shm/jack-shm-registry) has places for eight servers, and a server
# that dies without leaving (SIGKILL, a crash) keeps its place; JACK only takes a place back
# for a new server of the same name, which a test's server, named after its pid, never has.
# Before each start the places of the tests' own servers (this user's, names beginning
# "ysmer-test-") whose process is gone are cleared, under JACK's own registry lock, with the
# shared memory and files such a server leaves in /dev/shm. A place of any other server is
# never touched.

jack_test_server_prefix="ysmer-test-"
jack_test_server_pid=""

# Clears the registry places of this user's test servers that are gone. Prints one line per
# place cleared; says nothing and changes nothing where the registry is absent, unreadable or
# not the layout this knows.
jack_test_server_clear_stale() {
    python3 - "$jack_test_server_prefix" << 'PY'
import ctypes, glob, os, struct, sys

REGISTRY = "/dev/shm/jack-shm-registry"
MAGIC = 0x4A41434B
SEMAPHORE_KEY = 0x282929  # the key JACK locks its registry with
MAX_SERVERS = 8
HEADER_FIXED = 24  # magic, protocol (+2 padding), type, size, header length, entry length

uid = os.geteuid()
prefix = ("jack-%d:%s" % (uid, sys.argv[1])).encode()

try:
    fd = os.open(REGISTRY, os.O_RDWR)
except OSError:
    sys.exit(0)

libc = ctypes.CDLL(None, use_errno=True)


class SemBuf(ctypes.Structure):
    _fields_ = [("num", ctypes.c_ushort), ("op", ctypes.c_short), ("flags", ctypes.c_short)]


class TimeSpec(ctypes.Structure):
    _fields_ = [("seconds", ctypes.c_long), ("nanoseconds", ctypes.c_long)]


SEM_UNDO = 0x1000
semaphore = libc.semget(SEMAPHORE_KEY, 0, 0)
if semaphore < 0:
    sys.exit(0)  # no JACK server has run since the registry was made: nothing to clear


def lock(op):
    # SEM_UNDO, as JACK does: a lock this process dies holding is given back by the kernel.
    timeout = TimeSpec(5, 0)
    return libc.semtimedop(semaphore, ctypes.byref(SemBuf(0, op, SEM_UNDO)), 1, ctypes.byref(timeout)) == 0


def gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except PermissionError:
        return False
    # A zombie is gone too (a server killed with its test waits for the system to reap it), and
    # a living process of that number that is not a JACK server has taken the dead one's number.
    try:
        with open("/proc/%d/stat" % pid) as stat:
            text = stat.read()
    except OSError:
        return False
    command, state = text[text.find("(") + 1:text.rfind(")")], text[text.rfind(")") + 2:][:1]
    return state == "Z" or command != "jackd"


cleared = []
if not lock(-1):
    sys.exit(0)
try:
    size = os.fstat(fd).st_size
    with open(fd, "r+b", closefd=False) as registry:
        data = registry.read(size)
        magic, = struct.unpack_from("<I", data, 0)
        total, header_length, entry_length = struct.unpack_from("<iii", data, 12)
        place = (header_length - HEADER_FIXED) // MAX_SERVERS
        if (magic != MAGIC or total != size or place <= 8 or entry_length < 16 or
                HEADER_FIXED + place * MAX_SERVERS != header_length):
            sys.exit(0)
        for index in range(MAX_SERVERS):
            offset = HEADER_FIXED + index * place
            pid, = struct.unpack_from("<i", data, offset)
            name = data[offset + 4:offset + place].split(b"\0")[0]
            if pid > 0 and name.startswith(prefix) and name.endswith(b":") and gone(pid):
                registry.seek(offset)
                registry.write(bytes(place))
                cleared.append((pid, name[len("jack-%d:" % uid):-1].decode()))
        # The shared memory those servers made (each about 100 MB), released as JACK releases an
        # entry: the segment removed, the entry's allocator, size and name zeroed.
        pids = {pid for pid, _ in cleared}
        for offset in range(header_length, size - entry_length + 1, entry_length):
            allocator, = struct.unpack_from("<i", data, offset + 4)
            if allocator in pids:
                segment = data[offset + 12:offset + entry_length].split(b"\0")[0].decode()
                if segment.startswith("/jack-%d-" % uid) and "/" not in segment[1:]:
                    try:
                        os.unlink("/dev/shm" + segment)
                    except OSError:
                        pass
                registry.seek(offset + 4)
                registry.write(bytes(entry_length - 4))
finally:
    lock(1)

for pid, server in cleared:
    # The server's sockets and semaphores (JACK's names for them), which a clean exit removes.
    for leftover in glob.glob("/dev/shm/jack_%s_%d_*" % (server, uid)) + glob.glob("/dev/shm/jack_sem.%d_%s_*" % (uid, server)):
        try:
            os.unlink(leftover)
        except OSError:
            pass
    print("cleared the JACK registry place of the test server %s (pid %d, gone)" % (server, pid))
PY
}

jack_test_server_start() {
    local kind="$1" log="$2"
    export JACK_DEFAULT_SERVER="${jack_test_server_prefix}${kind}-$$"
    # No server started on demand by a client, and no asking the desktop for the sound card.
    export JACK_NO_START_SERVER=1
    export JACK_NO_AUDIO_RESERVATION=1

    jack_test_server_clear_stale || true
    setpriv --pdeathsig KILL jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 > "$log" 2>&1 &
    jack_test_server_pid=$!

    local _
    for _ in $(seq 1 100); do
        if ! kill -0 "$jack_test_server_pid" 2> /dev/null; then
            wait "$jack_test_server_pid" 2> /dev/null || true
            jack_test_server_pid=""
            echo "the JACK server $JACK_DEFAULT_SERVER exited at start: $(cat "$log")"
            return 1
        fi
        jack_wait -c 2> /dev/null | grep -qx running && return 0
        sleep 0.2
    done
    echo "the JACK server $JACK_DEFAULT_SERVER did not start within 20 s: $(cat "$log")"
    return 1
}

# SIGTERM, so that it leaves the registry itself; SIGKILL if it has not gone within 5 s (its
# place is then cleared at the next start).
jack_test_server_stop() {
    [ -n "$jack_test_server_pid" ] || return 0
    kill -TERM "$jack_test_server_pid" 2> /dev/null || true
    local _
    for _ in $(seq 1 50); do
        kill -0 "$jack_test_server_pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL "$jack_test_server_pid" 2> /dev/null || true
    wait "$jack_test_server_pid" 2> /dev/null || true
    jack_test_server_pid=""
}
