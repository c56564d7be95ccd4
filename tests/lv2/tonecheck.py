"""Tones for the LV2 tests that run Debian's hosts on files (lv2file, Audacity): writes a
1 kHz test tone and measures, per channel of a host's output, the strongest tone near a
reference frequency and how far below it the reference itself lies (Goertzel powers over the
file's second half, Hann window). Plain Python, so the tests need no other package."""
import math
import struct
import wave


def write_tone(path, hz=1000.0, seconds=1.0, rate=48000, channels=2, amplitude=0.5):
    """A 16-bit WAV file of a sine tone, the same on every channel."""
    frames = bytearray()
    for i in range(int(seconds * rate)):
        sample = int(round(amplitude * 32767.0 * math.sin(2.0 * math.pi * hz * i / rate)))
        frames += struct.pack("<h", sample) * channels
    with wave.open(path, "wb") as f:
        f.setnchannels(channels)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(bytes(frames))


def _channels(path):
    with wave.open(path, "rb") as f:
        if f.getsampwidth() != 2:
            raise ValueError("%s: expected 16-bit samples, got %d bytes" % (path, f.getsampwidth()))
        count, rate = f.getnchannels(), f.getframerate()
        frames = f.readframes(f.getnframes())
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
    return rate, [samples[c::count] for c in range(count)]


def _power(samples, rate, hz):
    coefficient = 2.0 * math.cos(2.0 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + coefficient * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2


def strongest_tones(path, reference_hz):
    """[(peak_hz, reference_level_db), ...], one per channel: the strongest tone between half
    and twice the reference, to 1 Hz, and the reference's level relative to it."""
    rate, data = _channels(path)
    result = []
    for channel in data:
        part = channel[len(channel) // 2:]
        n = len(part)
        windowed = [x * (0.5 - 0.5 * math.cos(2.0 * math.pi * i / (n - 1))) for i, x in enumerate(part)]
        power = lambda hz: _power(windowed, rate, hz)
        coarse = max(range(int(reference_hz / 2), int(reference_hz * 2), 10), key=power)
        peak = max(range(coarse - 10, coarse + 11), key=power)
        level = 10.0 * math.log10(max(power(reference_hz), 1e-30) / max(power(peak), 1e-30))
        result.append((peak, level))
    return result


def check_shifted(path, expected, failures):
    """Appends to `failures` what differs from the expected peaks (one per channel, in Hz), the
    1 kHz input at least 30 dB below each."""
    tones = strongest_tones(path, 1000.0)
    if len(tones) != len(expected):
        failures.append("%s: %d channels, expected %d" % (path, len(tones), len(expected)))
        return
    for index, ((peak, level), want) in enumerate(zip(tones, expected)):
        if abs(peak - want) > 2 or level > -30.0:
            failures.append("%s channel %d: strongest tone %d Hz (1 kHz at %.1f dB), expected %d Hz"
                            % (path, index, peak, level, want))
