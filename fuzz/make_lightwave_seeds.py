#!/usr/bin/env python3
"""Writes the hand-made seeds of the LightWave harnesses into
fuzz/corpus/lwob_reader/ and fuzz/corpus/lwo2_reader/: small valid files
that reach every chunk and sub-chunk the readers know, and a few damaged
ones."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))


def u2(v): return struct.pack('>H', v & 0xFFFF)
def u4(v): return struct.pack('>I', v & 0xFFFFFFFF)
def f4(*vs): return b''.join(struct.pack('>f', v) for v in vs)


def s0(s):
    b = s.encode() + b'\0'
    return b + (b'\0' if len(b) % 2 else b'')


def chunk(cid, data): return cid.encode() + u4(len(data)) + data
def sub(cid, data): return cid.encode() + u2(len(data)) + data
def form(kind, *chunks): return chunk('FORM', kind.encode() + b''.join(chunks))


def face(*polys, kind='FACE'):
    return chunk('POLS', kind.encode() + b''.join(u2(len(p)) + b''.join(u2(i) for i in p) for p in polys))


square = f4(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)
surface = chunk('SURF', s0('Red') + s0('') +
                sub('COLR', f4(1, 0.5, 0.25) + u2(0)) +
                b''.join(sub(i, f4(0.5) + u2(0)) for i in ['DIFF', 'LUMI', 'SPEC', 'GLOS', 'REFL', 'TRAN', 'RIND', 'TRNL']) +
                sub('SMAN', f4(1.2)) + sub('SIDE', u2(3)) +
                sub('BLOK', sub('IMAP', u2(0)) + sub('COLR', f4(1, 1, 1) + u2(0))) +
                sub('CMNT', s0('pellar(chrome,soft)')) + sub('VCOL', b''))

lwo2 = {
    'two-layers': form('LWO2',
                       chunk('TAGS', s0('Default') + s0('Red')),
                       chunk('LAYR', u2(0) + u2(0) + f4(0, 0, 0) + s0('Base')),
                       chunk('PNTS', square),
                       chunk('BBOX', f4(0, 0, 0, 1, 1, 0)),
                       face((0, 1, 2), (0, 1, 2, 3), (0, 2, 3)),
                       chunk('PTAG', b'SURF' + u2(0) + u2(1) + u2(1) + u2(0) + u2(2) + u2(1)),
                       chunk('VMAP', b'TXUV' + u2(2) + s0('UV') + u2(0) + f4(0.5, 0.5)),
                       chunk('LAYR', u2(1) + u2(1) + f4(0, 0, 1) + s0('')),
                       chunk('PNTS', f4(0, 0, 2, 1, 0, 2, 0, 1, 2)),
                       face((0, 1, 2)),
                       surface),
    'layer-above-nine': form('LWO2',
                             chunk('TAGS', s0('A')),
                             chunk('PNTS', square), face((0, 1, 2)),
                             chunk('LAYR', u2(12) + u2(0) + f4(0, 0, 0) + s0('x')),
                             chunk('PNTS', square), face((0, 1, 2)),
                             chunk('LAYR', u2(3) + u2(0) + f4(0, 0, 0) + s0('y')),
                             chunk('PNTS', square), face((3, 2, 1)), face((0, 1, 2), kind='PTCH'),
                             chunk('PTAG', b'SURF' + u2(0) + u2(0))),
    'surface-before-tags': form('LWO2',
                                chunk('SURF', s0('A') + s0('') + sub('DIFF', f4(0.1) + u2(0))),
                                chunk('TAGS', s0('B') + s0('A') + s0('A')),
                                chunk('PNTS', square), face((0, 1, 2), (1, 2, 3)),
                                chunk('PTAG', b'SURF' + u2(0) + u2(2) + u2(1) + u2(1)),
                                chunk('SURF', s0('A') + s0('B') + sub('CMNT', s0('pellar(gold)')))),
    'odd-chunk': form('LWO2', chunk('ODD1', b'abc'), chunk('PNTS', square), face((2, 1, 0))),
}

lwob = {
    'details': form('LWOB',
                    chunk('SRFS', s0('Red') + s0('Blu') + s0('Green')),
                    chunk('PNTS', square + f4(2, 2, 1)),
                    chunk('POLS', b''.join(u2(v) for v in [
                        3, 0, 1, 2, 1,
                        4, 0, 1, 3, 2, 2,
                        3, 1, 2, 3, 0xFFFE, 2,
                        3, 2, 3, 4, 3,
                        4, 0, 1, 3, 4, 1,
                        3, 0, 2, 4, 0xFFFD, 0,
                        3, 4, 3, 2, 5]))),
    'no-surfaces': form('LWOB', chunk('PNTS', square), chunk('POLS', b''.join(u2(v) for v in [3, 0, 1, 2, 0]))),
}


def write(folder, files):
    d = os.path.join(here, 'corpus', folder)
    os.makedirs(d, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(d, name), 'wb') as f:
            f.write(data)


write('lwo2_reader', lwo2)
write('lwob_reader', dict(lwob, **{'lwo2-' + k: v for k, v in list(lwo2.items())[:1]}))
sys.exit(0)
