#!/usr/bin/env python3
"""Writes the seed inputs of fuzz/corpus/: for the run target one per row of
the failure table (the file name is the row, the replay test checks it),
with a few variants; for the decode target the replies worth starting from;
for the trace target a few short traces, kept and refused.
The input formats are described in fuzzed_printer.h and decode_target.cpp."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- The run target ----

W_FAIL, W_SHORT = 1, 2
R_FAIL, R_NO_REPLY, R_SHORT = 4, 5, 6


def header(tick=0, printers=1, faults=0):
    return struct.pack('<IBB', tick, printers, faults)


def rec(write=0, read=0, wcount=None, rcount=None, delay=None, content=b''):
    control = write | read << 2 | (0x20 if delay is not None else 0) | (0x40 if content else 0)
    out = bytes([control])
    if write >= 2:
        out += bytes([wcount])
    if read >= 6:
        out += bytes([rcount])
    if delay is not None:
        out += bytes([delay])
    return out + content


OK = rec()
GD0_BUSY = rec(content=bytes([1, 0x37]))
GD0_FIT = rec(content=bytes([0, 0x5A]))


def gd0_unfit(rule):
    return rec(content=bytes([2 | rule << 3, 0x11]))


def reading(a, b, c):
    return rec(content=bytes([0]) + struct.pack('>HHH', a, b, c))


NO_READING = rec(content=bytes([1]))
SENSOR_FAULT = rec(content=bytes([2]))
TARGETS = (1230, 922, 1254, 1338)


def read_back(*values):
    return rec(content=bytes([1]) + struct.pack('<HHHH', *values))


# Records of the exchanges before vM on: EWU, one ready GD0.
READY = OK + OK
# Through vM on and a69C.
SENSING = READY + OK + OK

RUN_SEEDS = {
    'success': header(),
    'success.busy-then-ready': header() + OK + GD0_BUSY + GD0_BUSY + GD0_FIT,
    'success.reading-after-three-polls': header() + SENSING + NO_READING * 3 + reading(300, 400, 500),
    'success.mixed-reading': header() + SENSING + reading(0xFFFF, 300, 0xFFFF),
    'success.reading-8080-8080-0000': header() + SENSING + reading(0x8080, 0x8080, 0x0000),
    'success.second-device-half-open': header(printers=2, faults=0x80),
    'success.slow-printer': header() + rec(delay=0x3F) + rec(delay=0xFF) + rec(delay=0x9A) +
    rec(delay=0x55) + rec(delay=0xF1) + rec(delay=0x2C) + rec(delay=0xEE) + rec(delay=0x77),
    'no-printer': header(printers=0),
    'no-printer.vendor-refused': header(faults=0x01),
    'no-printer.pipe-missing-at-count': header(faults=0x10),
    'several-printers': header(printers=2),
    'several-printers.three': header(printers=3),
    'open-fails': header(faults=0x40),
    'open-fails.write-pipe': header(faults=0x20),
    'open-fails.vendor-refused': header(faults=0x02),
    'ewu-fails': header() + rec(write=W_FAIL),
    'ewu-fails.short': header() + rec(write=W_SHORT, wcount=3),
    'status-query-fails': header() + OK + rec(content=bytes([3 | 1 << 3, 0x22])),
    'status-query-fails.short-reply': header() + OK + rec(read=R_SHORT, rcount=71),
    'status-query-fails.no-reply': header() + OK + rec(read=R_NO_REPLY),
    'status-query-fails.write': header() + OK + rec(write=W_FAIL),
    'ready-timeout': header() + OK + GD0_BUSY,
    'ready-timeout.slow-replies': header() + OK + rec(delay=0xF8, content=bytes([1, 0x01])),
    'ready-timeout.tick-wraps': header(tick=0xFFFFFFFF - 299) + OK + GD0_BUSY * 2 + GD0_FIT,
    'vm-on-fails': header() + READY + rec(write=W_FAIL),
    'vm-on-fails.short-reply': header() + READY + rec(read=R_SHORT, rcount=5) + OK,
    'a69c-fails': header() + READY + OK + rec(read=R_NO_REPLY),
    'sensor-read-fails': header() + SENSING + rec(read=R_SHORT, rcount=11),
    'sensor-fault': header() + SENSING + SENSOR_FAULT,
    'no-reading': header() + SENSING + NO_READING,
    'write-values-fails': header() + SENSING + OK + rec(read=R_FAIL),
    'write-values-fails.short-write': header() + SENSING + OK + rec(write=W_SHORT, wcount=21),
    'read-values-fails': header() + SENSING + OK + OK + rec(read=R_SHORT, rcount=21),
    'readback-differs': header() + SENSING + OK + OK + read_back(1230, 922, 1254, 1339),
}
for rule in range(7):
    RUN_SEEDS['status-unfit.rule%d' % rule] = header() + OK + gd0_unfit(rule)

# ---- The decode target ----


def fit_status(status=0x21):
    r = bytearray(72)
    r[0:4] = b'\xe4GD0'
    r[4] = status
    r[14] = r[15] = 0xFF
    r[34] = 0x01
    r[38] = 0x20
    r[39] = 0xFD
    r[57] = 0xFE
    return r


def decode(reported, reply, timeout=0):
    return bytes([reported, timeout]) + bytes(reply)


def changed(reply, offset, value):
    r = bytearray(reply)
    r[offset] = value
    return r


sensor = bytearray(12)
sensor[6:12] = bytes([0x04, 0xCE, 0x03, 0x9A, 0x80, 0x80])
stored = bytearray(22)
stored[14:22] = bytes([0xCE, 0x04, 0x9A, 0x03, 0xE6, 0x04, 0x3A, 0x05])

DECODE_SEEDS = {
    'status-fit-2100': decode(72, fit_status()),
    'status-fit-2800': decode(72, fit_status(0x28)),
    'status-busy': decode(72, changed(fit_status(), 7, 0x01), timeout=60),
    'status-bad-signature': decode(72, changed(fit_status(), 3, 0x31)),
    'status-71-bytes': decode(71, fit_status()),
    'status-all-zero-after-signature': decode(72, b'\xe4GD0' + bytes(68)),
    'sensor-reading': decode(12, sensor),
    'sensor-11-bytes': decode(11, sensor),
    'read-back': decode(22, stored),
}
for name, (offset, value) in {'status-2101': (5, 0x01), 'byte6': (6, 0x01), 'word14-fffe': (15, 0xFE),
                              'byte34': (34, 0x00), 'byte38': (38, 0xDF), 'byte39': (39, 0x02),
                              'byte57': (57, 0x01)}.items():
    DECODE_SEEDS['status-unfit-' + name] = decode(72, changed(fit_status(), offset, value))

# ---- The trace target: trace texts as rx8140kt-diag --trace writes them ----


def trace_line(ms, text, data=b''):
    hex_bytes = ' '.join('%02X' % b for b in data)
    return ('%10.3f  %s' % (ms, text) + ('  ' + hex_bytes if data else '') + '\n').encode()


def calls(*results):
    return b''.join(trace_line(1, text) for text in [
        'SetVenderID(0x1209) -> 1', 'SetProductID(0x0001, 1)'] + list(results))


COUNT = calls('UsbOpenCont(0, 0) -> ok', 'UsbOpenBulk(PIPE00, 0) -> ok', 'UsbOpenBulk(PIPE01, 0) -> ok',
              'UsbOpenCont(1, 0) -> fail', 'UsbOpenBulk(PIPE00, 1) -> fail', 'UsbOpenBulk(PIPE01, 1) -> fail')
OPEN = calls('UsbOpenBulk(PIPE00, 0) -> ok', 'UsbOpenBulk(PIPE01, 0) -> ok')
EWU = bytes([0x1B, 0x45, 0x57, 0x55])
GD0 = bytes([0x1B, 0x47, 0x44, 0x30, 0x05, 0x15, 0x1A, 0x1E, 0x2A, 0x65])
STATUS = (b'# rx8140kt-diag status\n' + COUNT + OPEN + trace_line(2, 'write EWU 4/4', EWU) +
          trace_line(2, 'write GD0 10/10', GD0) + trace_line(52, 'read GD0 72/72', fit_status()))
TRACE_SEEDS = {
    'count': b'# rx8140kt-diag count\n' + COUNT,
    'status-fit': STATUS,
    'status-busy': STATUS.replace(trace_line(52, 'read GD0 72/72', fit_status()),
                                  trace_line(52, 'read GD0 72/72', changed(fit_status(), 7, 1))),
    'status-short-read': STATUS.replace(b'read GD0 72/72', b'read GD0 36/72'),
    'refused-wrapped-count': COUNT + trace_line(2, 'write EWU 4294967300/4', EWU),
    'refused-negative-time': COUNT.replace(b'     1.000', b'    -1.000', 1),
    'refused-control-characters': COUNT + b'\x1b[2J\x07\r\n',
}


def write(folder, seeds):
    path = os.path.join(HERE, 'corpus', folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    write('run', RUN_SEEDS)
    write('decode', DECODE_SEEDS)
    write('trace', TRACE_SEEDS)
    sys.exit(0)
