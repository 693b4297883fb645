#!/usr/bin/env python3
"""Writes a small SMBIOS structure table to standard output.

Without an argument, smbios_memory.bin, four memory devices:
1. SMBIOS 2.8 layout, 16 GiB DDR4 at 3200 MT/s, width 72, maker "Samsung", serial with blanks.
2. An empty socket (size 0), to be left out.
3. SMBIOS 3.3 layout, 64 GiB through Extended Size, DDR5 at 8000 through Extended Speed,
   unknown width, no maker.
4. SMBIOS 2.1 layout, 512 KiB in KiB units, type "Unknown", nothing else.
A BIOS structure comes first and bytes after the end-of-table structure are ignored.

With "two-modules", x86_two_packages/sys/firmware/dmi/tables/DMI, SMBIOS 3.2 layout:
1. 16 GiB DDR4 at 2933 MT/s, width 72, maker "Samsung", serial with blanks.
2. An empty socket.
3. 8 GiB DDR4 at 2666 MT/s, width 72, maker "Micron Technology".
"""
import struct
import sys


def strings(*texts):
    if not texts:
        return b"\0\0"
    return b"".join(t.encode() + b"\0" for t in texts) + b"\0"


def memory_device(length, total_width, size, memory_type, speed, maker, serial,
                  extended_size=0, extended_speed=0):
    body = struct.pack("<HHHHHBBBBBHH", 0x1000, 0xFFFE, total_width, 64, size, 0x09, 0,
                       1, 2, memory_type, 0x0080, speed)
    body += struct.pack("<BBBBB", maker, serial, 0, 0, 0)
    body += struct.pack("<I", extended_size) + struct.pack("<H", 0)
    body = body.ljust(0x54 - 4, b"\0") + struct.pack("<II", extended_speed, 0)
    header = struct.pack("<BBH", 17, length, 0x1100)
    return (header + body)[:length]


def bios():
    return struct.pack("<BBH", 0, 0x18, 0) + bytes(0x18 - 4) + strings("Vendor", "1.0")


def end_of_table():
    return struct.pack("<BBH", 127, 4, 0xFEFF) + strings()


if sys.argv[1:] == ["two-modules"]:
    table = bios()
    table += memory_device(0x54, 72, 0x4000, 0x1A, 2933, 3, 4) + strings(
        "CPU1_DIMM_A1", "P0_Node0_Channel0_Dimm0", "Samsung", "  40E1A2B3 ")
    table += memory_device(0x54, 0xFFFF, 0, 0x02, 0, 0, 0) + strings(
        "CPU1_DIMM_A2", "P0_Node0_Channel0_Dimm1")
    table += memory_device(0x54, 72, 0x2000, 0x1A, 2666, 3, 4) + strings(
        "CPU2_DIMM_A1", "P1_Node1_Channel0_Dimm0", "Micron Technology", "FF00AA11")
    table += end_of_table()
    sys.stdout.buffer.write(table)
    sys.exit(0)

table = b""
table += struct.pack("<BBH", 0, 0x18, 0) + bytes(0x18 - 4) + strings("Vendor", "1.0")
table += memory_device(0x28, 72, 0x4000, 0x1A, 3200, 3, 4) + strings(
    "DIMM_A1", "BANK 0", "Samsung", "  12345678 ")
table += memory_device(0x28, 72, 0, 0x1A, 0, 0, 0) + strings("DIMM_A2", "BANK 0")
table += memory_device(0x5C, 0xFFFF, 0x7FFF, 0x22, 0xFFFF, 0, 3, extended_size=65536,
                       extended_speed=8000) + strings("DIMM_B1", "BANK 1", "S2")
table += memory_device(0x15, 0xFFFF, 0x8200, 0x02, 0, 0, 0) + strings()
table += struct.pack("<BBH", 127, 4, 0xFEFF) + strings()
table += b"\x11\xff garbage after the end"
sys.stdout.buffer.write(table)
