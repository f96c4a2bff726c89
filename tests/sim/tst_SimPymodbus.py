#!/usr/bin/python3
"""An independent Modbus client (Debian's python3-pymodbus) reads and writes
the virtual module at address 0 over its pseudo-terminal, showing that the
model speaks Modbus RTU and not only our own dialect of it.

Usage: tst_SimPymodbus.py PATH-TO-qx57-sim
Exits 77 (skipped) when pymodbus is not installed.
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                                "python"))
from checks import check, fail, failures, summary  # noqa: E402

try:
    from pymodbus.client import ModbusSerialClient
    from pymodbus.framer.rtu_framer import ModbusRtuFramer
except ImportError as error:
    print(f"SKIP: pymodbus not importable ({error})")
    sys.exit(77)

def registers(reply):
    return None if reply.isError() else list(reply.registers)


def exception_code(reply):
    return reply.exception_code if reply.isError() else None


def run(client):
    # slave=0 is the address byte 00 that the module answers.
    check("probe block 0000-0004", registers(client.read_holding_registers(0, 5, slave=0)),
          [0x0057, 1, 0x0102, 5, 0])
    check("both channels", registers(client.read_holding_registers(0x28, 2, slave=0)),
          [258, 0x10000 - 35])
    check("write channel 1 offset 1.5",
          client.write_register(0x1F4, 15, slave=0).isError(), False)
    check("channel 1 with its offset", registers(client.read_holding_registers(0x28, 1, slave=0)),
          [273])
    check("write both types (10)", client.write_registers(0x258, [3, 7], slave=0).isError(),
          False)
    check("types read back", registers(client.read_holding_registers(0x258, 2, slave=0)), [3, 7])
    check("own station address 1", registers(client.read_holding_registers(1, 1, slave=1)), [1])
    check("read outside the map", exception_code(client.read_holding_registers(6, 1, slave=0)), 2)
    check("type 8", exception_code(client.write_register(0x258, 8, slave=0)), 3)


def main():
    sim = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        link = os.path.join(folder, "com")
        process = subprocess.Popen(
            [sim, "--link", link, "--no-drift", "--ch1", "25.8", "--ch2", "-3.5"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            deadline = time.monotonic() + 10
            while not os.path.exists(link):
                if process.poll() is not None or time.monotonic() > deadline:
                    print("qx57-sim did not create its link:", process.communicate()[0])
                    return 1
                time.sleep(0.01)
            client = ModbusSerialClient(port=link, framer=ModbusRtuFramer, baudrate=9600,
                                        timeout=1, retries=0)
            if not client.connect():
                print("pymodbus could not open", link)
                return 1
            try:
                run(client)
            finally:
                client.close()
        finally:
            process.terminate()
            output = process.communicate(timeout=10)[0]
        if failures:
            print("qx57-sim output:\n" + output)
        if os.path.lexists(link):
            fail("link left behind")
    return summary()


if __name__ == "__main__":
    sys.exit(main())
