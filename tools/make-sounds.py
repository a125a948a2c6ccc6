#!/usr/bin/env python3
"""Writes the two sounds of automatic processing: Sounds/sound_good.wav, three rising tones
for a logger processed without a fault, and Sounds/sound_bad.wav, a low buzz for a fault.

Both are mono 16-bit PCM WAV files at 22050 Hz, shorter than a second, made from plain
sine sums, so the output is the same on every machine. Run from anywhere:

    python3 tools/make-sounds.py [output folder]   (default: Sounds/ of the source tree)
"""

import math
import os
import struct
import sys
import wave

RATE = 22050
PEAK = 0.6 * 32767


def envelope(i, n, attack, release):
    """Linear fade in over attack samples and out over release samples."""
    if i < attack:
        return i / attack
    if i > n - release:
        return max(0.0, (n - i) / release)
    return 1.0


def tone(freq, seconds, harmonics=((1, 1.0),), attack=0.005, release=0.03):
    n = int(RATE * seconds)
    a = int(RATE * attack)
    r = int(RATE * release)
    total = sum(weight for _, weight in harmonics)
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(w * math.sin(2 * math.pi * freq * k * t) for k, w in harmonics) / total
        out.append(v * envelope(i, n, a, r))
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def good():
    # C6, E6, G6: a rising major triad.
    samples = []
    for freq in (1046.5, 1318.5, 1568.0):
        samples += tone(freq, 0.11, harmonics=((1, 1.0), (2, 0.2)))
        samples += silence(0.02)
    samples += tone(2093.0, 0.18, harmonics=((1, 1.0), (2, 0.2)), release=0.1)
    return samples


def bad():
    # A low, rough buzz: 140 Hz with strong odd harmonics, in two pulses.
    buzz = ((1, 1.0), (3, 0.6), (5, 0.4), (7, 0.25))
    return tone(140.0, 0.25, buzz) + silence(0.06) + tone(140.0, 0.35, buzz, release=0.08)


def write(path, samples):
    frames = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, s)) * PEAK)))
                      for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "Sounds")
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "sound_good.wav"), good())
    write(os.path.join(folder, "sound_bad.wav"), bad())


if __name__ == "__main__":
    main()
