#!/usr/bin/env python3
"""Puts a Windows Installer package's summary information into a code page:
its PID_CODEPAGE property and every text property, written again in that
code page, in place (the summary is a property set stream of the package's
compound file; its texts only get shorter or stay, so it keeps its size).

usage: summary_codepage.py PACKAGE.msi CODEPAGE

msitools writes the summary as code page 1252 with UTF-8 texts: Windows
shows a Turkish letter there as two others."""
import struct
import sys

FREE, END = 0xFFFFFFFF, 0xFFFFFFFE
SUMMARY = '\x05SummaryInformation'


class CompoundFile:
    def __init__(self, data):
        self.data = data
        if data[:8] != b'\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1':
            raise SystemExit('summary_codepage: not a compound file')
        self.sector = 1 << struct.unpack_from('<H', data, 30)[0]
        self.mini = 1 << struct.unpack_from('<H', data, 32)[0]
        fat_sectors = struct.unpack_from('<I', data, 44)[0]
        self.directory_start = struct.unpack_from('<I', data, 48)[0]
        self.cutoff = struct.unpack_from('<I', data, 56)[0]
        minifat_start = struct.unpack_from('<I', data, 60)[0]
        difat = list(struct.unpack_from('<109I', data, 76))
        next_difat, difat_count = struct.unpack_from('<II', data, 68)
        for _ in range(difat_count):
            entries = struct.unpack_from('<%dI' % (self.sector // 4), data, self.offset(next_difat))
            difat += entries[:-1]
            next_difat = entries[-1]
        self.fat = []
        for s in difat[:fat_sectors]:
            self.fat += struct.unpack_from('<%dI' % (self.sector // 4), data, self.offset(s))
        self.minifat = []
        for s in self.chain(minifat_start):
            self.minifat += struct.unpack_from('<%dI' % (self.sector // 4), data, self.offset(s))
        self.entries = []
        for s in self.chain(self.directory_start):
            for i in range(self.sector // 128):
                self.entries.append(self.offset(s) + i * 128)
        root = self.entries[0]
        self.mini_stream = [self.offset(s) for s in self.chain(struct.unpack_from('<I', data, root + 116)[0])]

    def offset(self, sector):
        return (sector + 1) * self.sector

    def chain(self, start, fat=None):
        fat = self.fat if fat is None else fat
        found = []
        while start not in (FREE, END) and len(found) <= len(fat):
            found.append(start)
            start = fat[start]
        return found

    def stream(self, name):
        """The file offsets of the stream's pieces, and its size."""
        for entry in self.entries:
            length = struct.unpack_from('<H', self.data, entry + 64)[0]
            if length < 2 or self.data[entry + 66] != 2:
                continue
            if self.data[entry:entry + length - 2].decode('utf-16-le') != name:
                continue
            start, size = struct.unpack_from('<IQ', self.data, entry + 116)
            size &= 0xFFFFFFFF
            if size < self.cutoff:
                per_sector = self.sector // self.mini
                pieces = []
                for m in self.chain(start, self.minifat):
                    base = self.mini_stream[m // per_sector]
                    pieces.append((base + (m % per_sector) * self.mini, self.mini))
            else:
                pieces = [(self.offset(s), self.sector) for s in self.chain(start)]
            return pieces, size
        raise SystemExit('summary_codepage: no %r stream' % name)


def read(data, pieces, size):
    out = b''.join(bytes(data[o:o + n]) for o, n in pieces)
    return bytearray(out[:size])


def write(data, pieces, content):
    at = 0
    for o, n in pieces:
        part = content[at:at + n]
        data[o:o + len(part)] = part
        at += n


def recode(summary, codepage):
    section = struct.unpack_from('<I', summary, 44)[0]
    count = struct.unpack_from('<I', summary, section + 4)[0]
    for i in range(count):
        pid, where = struct.unpack_from('<II', summary, section + 8 + i * 8)
        at = section + where
        kind = struct.unpack_from('<I', summary, at)[0]
        if pid == 1 and kind == 2:  # PID_CODEPAGE, a VT_I2
            struct.pack_into('<h', summary, at + 4, codepage)
        elif kind == 30:  # VT_LPSTR: count (the final NUL included), bytes
            length = struct.unpack_from('<I', summary, at + 4)[0]
            old = bytes(summary[at + 8:at + 8 + length])
            text = old.rstrip(b'\0').decode('utf-8')
            new = text.encode('cp%d' % codepage) + b'\0'
            if len(new) > length:
                raise SystemExit('summary_codepage: %r is longer in code page %d' % (text, codepage))
            struct.pack_into('<I', summary, at + 4, len(new))
            summary[at + 8:at + 8 + length] = new + b'\0' * (length - len(new))
    return summary


def main():
    package, codepage = sys.argv[1], int(sys.argv[2])
    with open(package, 'rb') as f:
        data = bytearray(f.read())
    cfb = CompoundFile(data)
    pieces, size = cfb.stream(SUMMARY)
    write(data, pieces, recode(read(data, pieces, size), codepage))
    with open(package, 'wb') as f:
        f.write(data)


main()
