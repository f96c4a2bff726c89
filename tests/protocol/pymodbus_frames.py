#!/usr/bin/python3
"""Builds Modbus RTU frames for the module at address 0 with an independent
Modbus implementation (Debian's python3-pymodbus), one for each line read
from standard input:

    read FIRST COUNT            read holding registers (03)
    write REGISTER VALUE        write one register (06)
    write-many FIRST VALUE...   write registers (10)

Numbers are decimal or 0x hexadecimal. Prints each frame, CRC included, as
upper-case hexadecimal bytes separated by spaces, one line per request.
Exits 77 when pymodbus is not importable, 2 on a request it cannot read.
"""
import sys

try:
    from pymodbus.factory import ClientDecoder
    from pymodbus.framer.rtu_framer import ModbusRtuFramer
    from pymodbus.register_read_message import ReadHoldingRegistersRequest
    from pymodbus.register_write_message import (WriteMultipleRegistersRequest,
                                                 WriteSingleRegisterRequest)
except ImportError as error:
    print(f"pymodbus not importable ({error})", file=sys.stderr)
    sys.exit(77)

framer = ModbusRtuFramer(ClientDecoder())


def request(words):
    kind, numbers = words[0], [int(word, 0) for word in words[1:]]
    if kind == "read" and len(numbers) == 2:
        return ReadHoldingRegistersRequest(numbers[0], numbers[1], unit=0)
    if kind == "write" and len(numbers) == 2:
        return WriteSingleRegisterRequest(numbers[0], numbers[1], unit=0)
    if kind == "write-many" and len(numbers) >= 2:
        return WriteMultipleRegistersRequest(numbers[0], numbers[1:], unit=0)
    raise ValueError(" ".join(words))


for line in sys.stdin:
    if not line.strip():
        continue
    try:
        packet = framer.buildPacket(request(line.split()))
    except ValueError as error:
        print(f"cannot build: {error}", file=sys.stderr)
        sys.exit(2)
    print(" ".join(f"{byte:02X}" for byte in packet))
