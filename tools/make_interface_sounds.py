#!/usr/bin/env python3
"""Writes Quillora's interface sounds to resources/sounds/ as 16-bit mono WAV files at 44.1 kHz.

Each sound is synthesised from a few decaying partials, so the files are ours and can be made
again at any time: run this script from anywhere. Python standard library only.
"""
import math
import os
import struct
import wave

RATE = 44100


def envelope(t, attack, decay):
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay)


def render(length, partials, attack=0.002, decay=0.03, noise=0.0, seed=1):
    """partials: (frequency in Hz, amplitude, frequency glide per second)."""
    samples = []
    state = seed
    for i in range(int(length * RATE)):
        t = i / RATE
        value = 0.0
        for frequency, amplitude, glide in partials:
            f = frequency + glide * t
            value += amplitude * math.sin(2 * math.pi * f * t)
        if noise:
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            value += noise * ((state / 0x7FFFFFFF) * 2 - 1) * math.exp(-t / 0.004)
        value *= envelope(t, attack, decay)
        samples.append(value)
    peak = max(1e-9, max(abs(s) for s in samples))
    return [s / peak * 0.8 for s in samples]


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


SOUNDS = {
    # A soft, rising glow for the launch and introduction screens.
    "pad_glow_hoverNew": lambda: render(0.45, [(523.25, 1.0, 40), (784.0, 0.5, 60), (1046.5, 0.25, 80)],
                                        attack=0.04, decay=0.15),
    # Three clicks of different pitch: confirm, slider step, cancel.
    "clickHighNew": lambda: render(0.06, [(2400, 1.0, 0), (3600, 0.3, 0)], decay=0.012, noise=0.4, seed=3),
    "clickMidNew": lambda: render(0.06, [(1500, 1.0, 0), (2250, 0.3, 0)], decay=0.014, noise=0.4, seed=5),
    "clickLowNew": lambda: render(0.07, [(800, 1.0, 0), (1200, 0.3, 0)], decay=0.018, noise=0.4, seed=7),
    # Two notes for the app coming on screen.
    "appNew": lambda: render(0.35, [(659.25, 1.0, 0), (987.77, 0.6, 0), (1318.5, 0.2, 0)], attack=0.005,
                             decay=0.09),
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "sounds")
    os.makedirs(root, exist_ok=True)
    for name, make in SOUNDS.items():
        write(os.path.join(root, name + ".wav"), make())
    print("wrote %d sounds to %s" % (len(SOUNDS), os.path.normpath(root)))


if __name__ == "__main__":
    main()
