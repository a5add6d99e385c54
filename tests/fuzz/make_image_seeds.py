#!/usr/bin/env python3
"""Writes the seeds of fuzz_image into tests/fuzz/image/: one valid file of
each kind and a few broken ones. The first byte of a seed picks the file's
extension (fuzz_image.cpp: po dsk do raw nib dc 2mg hdv PO img)."""
import os
import struct

EXT = {"po": 0, "dsk": 1, "do": 2, "raw": 3, "nib": 4, "dc": 5, "2mg": 6, "hdv": 7, "PO": 8, "img": 9}
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "image")


def blocks(n, seed=0):
    return bytes(((b * 7 + i * 13 + seed) ^ (i >> 8)) & 0xFF for b in range(n) for i in range(512))


def twoimg(fmt, nblocks, data, offset=64, flags=0, version=1, length=None):
    length = len(data) if length is None else length
    head = b"2IMG" + b"SEED" + struct.pack("<HHIIIII", 64, version, fmt, flags, nblocks, offset, length)
    head += bytes(64 - len(head))
    return head + bytes(max(0, offset - 64)) + data


def diskcopy(data, tags=0, word=0x0100, size=None):
    total = 0
    for i in range(0, len(data) - 1, 2):
        total = (total + (data[i] << 8 | data[i + 1])) & 0xFFFFFFFF
        total = (total >> 1) | ((total << 31) & 0xFFFFFFFF)
    name = b"\x04seed".ljust(64, b"\0")
    head = name + struct.pack(">IIIIBBH", len(data) if size is None else size, tags, total, 0, 1, 0x22, word)
    return head + data + bytes(tags)


seeds = {
    "valid_po": ("po", blocks(4)),
    "valid_dsk": ("dsk", blocks(8)),
    "valid_raw_upper": ("PO", blocks(2)),
    "valid_nib": ("nib", bytes(range(256)) * 26),
    "valid_dc": ("dc", diskcopy(blocks(4), 48)),
    "valid_2img_prodos": ("2mg", twoimg(1, 4, blocks(4))),
    "valid_2img_dos": ("hdv", twoimg(0, 0, blocks(8), length=8 * 512)),
    "broken_2img_nibble_one_track": ("2mg", twoimg(2, 0, bytes(6656), length=6656)),
    "valid_2img_locked_padded": ("2mg", twoimg(1, 2, blocks(2), offset=128, flags=0x80000000)),
    "broken_2img_offset_32": ("2mg", twoimg(1, 1, blocks(1), offset=32)),
    "broken_2img_format_7": ("2mg", twoimg(7, 1, blocks(1))),
    "broken_2img_past_end": ("2mg", twoimg(1, 9, blocks(8))),
    "broken_2img_version": ("2mg", twoimg(1, 1, blocks(1), version=300)),
    "broken_dc_word": ("dc", diskcopy(blocks(2), word=0x0101)),
    "broken_dc_size": ("dc", diskcopy(blocks(2), size=4096)),
    "broken_po_size": ("po", blocks(1) + b"x"),
    "broken_short": ("img", b"2IM"),
}

os.makedirs(here, exist_ok=True)
for name, (ext, body) in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes([EXT[ext]]) + body)
