#!/usr/bin/python3
"""qx57ctl against an independent Modbus RTU server (Debian's python3-pymodbus)
holding the module's registers, across two pseudo-terminals joined back to
back: reads in the window's terms and writes with their read-back.

Usage: tst_CtlPymodbus.py PATH-TO-qx57ctl
Exits 77 (skipped) when pymodbus is not installed.
"""
import json
import os
import select
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                                "python"))
from checks import check, summary  # noqa: E402

try:
    from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                    ModbusSlaveContext)
    from pymodbus.framer.rtu_framer import ModbusRtuFramer
    from pymodbus.server import StartSerialServer
except ImportError as error:
    print(f"SKIP: pymodbus not importable ({error})")
    sys.exit(77)

# Register address -> value, as a QX57 holds them.
REGISTERS = {
    0x0001: 4,                   # station
    0x0003: 5,                   # baud code: 9600
    0x0005: 312,                 # module 31.2
    0x0028: 258,                 # channel 1 25.8
    0x0029: 0x10000 - 2048,      # channel 2: open sensor
    0x01F4: 5,                   # offset 1 0.5
    0x01F5: 0x10000 - 12,        # offset 2 -1.2
    0x0258: 6,                   # type B
    0x0259: 1,                   # type J
}


def serve(device):
    values = [0] * 0x300
    for address, value in REGISTERS.items():
        values[address] = value
    # zero_mode: register n is block entry n.
    block = ModbusSequentialDataBlock(0, values[:0x25A])
    context = ModbusServerContext(slaves=ModbusSlaveContext(hr=block, zero_mode=True),
                                  single=True)
    StartSerialServer(context=context, framer=ModbusRtuFramer, port=device, baudrate=9600,
                      timeout=0.005)


def relay(a, b, stop):
    """Carries bytes between two pty masters, as a null-modem cable would."""
    while not stop.is_set():
        ready, _, _ = select.select([a, b], [], [], 0.05)
        for fd in ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                continue
            os.write(b if fd == a else a, data)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--serve":
        serve(sys.argv[2])
        return 0
    ctl = sys.argv[1]
    server_master, server_slave = os.openpty()
    tool_master, tool_slave = os.openpty()
    server_path = os.ttyname(server_slave)
    tool_path = os.ttyname(tool_slave)
    stop = threading.Event()
    thread = threading.Thread(target=relay, args=(server_master, tool_master, stop), daemon=True)
    thread.start()
    server = subprocess.Popen([sys.executable, __file__, "--serve", server_path])
    try:
        time.sleep(1.5)  # the server opens its port

        def run(*args):
            done = subprocess.run([ctl, "--port", tool_path, "--json", *args],
                                  capture_output=True, text=True, timeout=30)
            if done.stderr:
                print(done.stderr.strip())
            lines = done.stdout.splitlines()
            return done.returncode, json.loads(lines[0]) if lines else None

        code, values = run("read", "all")
        check("read all: exit", code, 0)
        check("read all: values", values, {
            "ch1": 25.8, "ch2": None, "module_temp": 31.2, "ch1_offset": 0.5,
            "ch2_offset": -1.2, "ch1_type": "B", "ch2_type": "J", "station": 4, "baud": 9600,
            # 25.8 ℃ lies below type B's working range; an open sensor has none.
            "ch1_range": "outside_working", "ch2_range": None})
        code, result = run("set", "ch2-type", "T")
        check("set ch2-type T: exit", code, 0)
        check("set ch2-type T: took", result and result.get("took"), True)
        code, result = run("set", "ch1-offset", "-0.25")
        check("set ch1-offset -0.25: read back", result and result.get("read_back"), -0.2)
        code, values = run("read", "types")
        check("types after the write", values, {"ch1_type": "B", "ch2_type": "T"})
    finally:
        server.terminate()
        server.wait(timeout=10)
        stop.set()
        thread.join(timeout=2)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
