#!/usr/bin/env python3
"""Writes the image and manifest readers' seed inputs into this folder: the
small files the create tests' damage loop started from, and a few more kinds
(each PNG colour type and depth class, interlace, tRNS, pHYs; each Netpbm
magic, 16-bit samples; manifests as `layers` writes them)."""
import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    if isinstance(data, str):
        data = data.encode('latin-1')
    with open(os.path.join(HERE, target, name), 'wb') as out:
        out.write(data)


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def png(width, height, depth, colour, rows, palette=None, trns=None, phys=None, interlace=0):
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, interlace))
    if phys:
        out += chunk(b'pHYs', struct.pack('>IIB', phys, phys, 1))
    if palette:
        out += chunk(b'PLTE', bytes(palette))
    if trns is not None:
        out += chunk(b'tRNS', bytes(trns))
    raw = b''.join(b'\0' + bytes(r) for r in rows)  # filter 0 on every row (interlaced: rows of the passes)
    return out + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')


def pattern(width, height, channels, levels):
    return [(i * 7 + c * 3 + i // width) % levels for i in range(width * height) for c in range(channels)]


def netpbm(magic, width, height, samples, maxval=255):
    return f'{magic}\n# made by a test\n{width} {height}\n{maxval}\n'.encode() + bytes(samples)


def pbm(width, height, bits):
    out = f'P4\n{width} {height}\n'.encode()
    for y in range(height):
        row = bytearray((width + 7) // 8)
        for x in range(width):
            if bits[y * width + x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out += bytes(row)
    return out


# The damage loop's PNG: 5 x 2, three palette entries.
put('fuzz_png_reader', 'palette-5x2.png', png(5, 2, 8, 3, [[0, 1, 2, 1, 0], [2, 2, 1, 0, 0]], palette=range(1, 10)))
put('fuzz_png_reader', 'grey1-9x2.png', png(9, 2, 1, 0, [[0b10110010, 0b10000000], [0b01001101, 0]]))
put('fuzz_png_reader', 'grey16-3x2-phys.png', png(3, 2, 16, 0, [[0, 1, 128, 0, 255, 255], [18, 52, 86, 120, 154, 188]], phys=2835))
put('fuzz_png_reader', 'rgba-2x2.png', png(2, 2, 8, 6, [[1, 2, 3, 255, 4, 5, 6, 0], [7, 8, 9, 128, 10, 11, 12, 64]]))
put('fuzz_png_reader', 'greyalpha16-2x1.png', png(2, 1, 16, 4, [[1, 2, 3, 4, 5, 6, 7, 8]]))
put('fuzz_png_reader', 'grey-trns-3x1.png', png(3, 1, 8, 0, [[0, 7, 200]], trns=[0, 7]))
put('fuzz_png_reader', 'palette4-trns-3x3.png',
    png(3, 3, 4, 3, [[0x01, 0x20], [0x12, 0x00], [0x21, 0x10]], palette=range(9), trns=[0, 128]))
# Interlaced 3 x 3 RGB: the rows of passes 1, 4, 5, 6 (two) and 7; passes 2 and 3 are empty.
put('fuzz_png_reader', 'rgb-interlaced-3x3.png',
    png(3, 3, 8, 2, [[1, 2, 3], [4, 5, 6], list(range(7, 13)), [13, 14, 15], [16, 17, 18], list(range(19, 28))],
        interlace=1))

# The damage loop's Netpbm files.
put('fuzz_netpbm_reader', 'rgb-4x3.ppm', netpbm('P6', 4, 3, pattern(4, 3, 3, 256)))
put('fuzz_netpbm_reader', 'greyalpha-maxval300.pam',
    'P7\nWIDTH 2\nHEIGHT 2\nDEPTH 2\nMAXVAL 300\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n' + '\x01' * 16)
put('fuzz_netpbm_reader', 'ascii-2x2.ppm', 'P3\n2 2\n# c\n255\n1 2 3 4 5 6 7 8 9 10 11 12\n')
put('fuzz_netpbm_reader', 'bits-9x2.pbm', pbm(9, 2, pattern(9, 2, 1, 2)))
put('fuzz_netpbm_reader', 'ascii-3x2.pbm', 'P1\n3 2\n1 0 1\n011\n')
put('fuzz_netpbm_reader', 'ascii-2x2.pgm', 'P2\n2 2\n15\n0 5\n10 15\n')
put('fuzz_netpbm_reader', 'grey16-2x2.pgm', netpbm('P5', 2, 2, [0, 1, 255, 255, 18, 52, 0, 0], maxval=65535))
put('fuzz_netpbm_reader', 'rgba-2x1.pam',
    'P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' + '\x01\x02\x03\xff\x04\x05\x06\x00')
put('fuzz_netpbm_reader', 'bw-3x1.pam', 'P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x00\x01\x00')

# Manifests as `layers` writes them, read in a folder holding a.png, b.pgm,
# layer-000.png, composite.png, sub/c.pam and links (see fuzz_manifest.cpp).
def layer(index, file, **look):
    entry = {'index': index, 'file': file, 'left': 0, 'top': 0, 'width': 1, 'height': 1}
    if file is None:
        entry.update(opacity=None, clipping=None, blendMode=None)
    else:
        entry.update(opacity=255, clipping=0, blendMode='norm')
    entry.update(look)
    return entry


def manifest(layers, composite='composite.png'):
    return json.dumps({'source': '../doc.psd', 'width': 4, 'height': 3, 'bitsPerPixel': 24,
                       'composite': composite, 'layers': layers}, indent=2) + '\n'


put('fuzz_manifest', 'two-layers.json', manifest([layer(0, 'layer-000.png'), layer(1, None)]))
put('fuzz_manifest', 'looks.json', manifest([
    layer(0, 'a.png', left=-3, top=2, opacity=128, clipping=1, blendMode='mul '),
    layer(1, 'sub/c.pam', blendMode='diss'), layer(2, 'link-in'), layer(3, './sub-link/c.pam')], composite=None))
put('fuzz_manifest', 'refused-names.json', manifest([layer(0, '../x.png'), layer(1, 'link-out'), layer(2, 'fifo')]))
put('fuzz_manifest', 'minimal.json', '{"layers":[{"file":"b.pgm"}]}')
