#!/usr/bin/python3
"""PyVISA checks of the raw-socket channel against the transport test host.

Usage: pyvisa_socket_checks.py <path of qv_transport_test_host>

Starts the host on free ports of 127.0.0.1, talks to it through PyVISA
(TCPIP::127.0.0.1::<port>::SOCKET resources with "\\n" terminations, the
pyvisa-py backend) and through plain sockets where a check needs exact bytes,
and stops the host. A HiSLIP check drives the host's HiSLIP port with the
independent client hislip_client.py beside this script. Exit code 0 when every check passed, 1 otherwise, 77 when
PyVISA is not installed.
"""

import os
import select
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache files beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hislip_client  # noqa: E402  (the independent HiSLIP client beside this script)

try:
    import pyvisa
except ImportError:
    print("pyvisa is not installed (scripts/setup.sh installs python3-pyvisa)")
    sys.exit(77)

IDENTITY = "Peer Check,Raw Socket Host,424242,0.1"
OUT_OF_RESOURCES = b"ERROR: Out of resources (too many open remote connections).\n\0"
TIMEOUT_S = 5.0

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


class Host:
    """The test host process and its ports."""

    def __init__(self, program, *arguments):
        self.process = subprocess.Popen(
            [program, "--identity", IDENTITY, *arguments],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.ports = {}
        pending = b""
        deadline = time.monotonic() + 20
        while "READY" not in self.ports:
            if b"\n" not in pending:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                    raise RuntimeError("the host did not get ready")
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    raise RuntimeError("the host ended: " + self.process.stderr.read().decode())
                pending += chunk
                continue
            line, pending = pending.split(b"\n", 1)
            words = line.decode().split()
            if words:
                self.ports[words[0]] = int(words[1]) if len(words) > 1 else 0
        self.data_port = self.ports["DATA_PORT"]
        self.control_port = self.ports["CONTROL_PORT"]

    def stop(self):
        self.process.stdin.close()
        try:
            code = self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            code = None
        errors = self.process.stderr.read().decode()
        check(code == 0, "host stops cleanly" + (": " + errors if errors else ""))


def raw_connect(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT_S)
    s.settimeout(TIMEOUT_S)
    return s


def read_until(s, terminator):
    data = b""
    while not data.endswith(terminator):
        chunk = s.recv(1)
        if not chunk:
            break
        data += chunk
    return data


def read_to_close(s):
    data = b""
    try:
        while True:
            chunk = s.recv(4096)
            if not chunk:
                return data, True
            data += chunk
    except socket.timeout:
        return data, False


def quiet(s, seconds=0.2):
    s.settimeout(seconds)
    try:
        data = s.recv(4096)
    except socket.timeout:
        data = b""
    s.settimeout(TIMEOUT_S)
    return data


def open_socket_resource(rm, port):
    inst = rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % port)
    inst.read_termination = "\n"
    inst.write_termination = "\n"
    inst.timeout = int(TIMEOUT_S * 1000)
    return inst


def default_mode_checks(program, rm):
    host = Host(program, "--max-connections", "1")
    try:
        control = open_socket_resource(rm, host.control_port)
        check(control.query("STB") == "STB +0", "STB without a data connection gives STB +0")
        control.write_raw(b"&POL\r\n")
        check(control.read().rstrip("\r") == "&000", "&POL gives &000")

        data = open_socket_resource(rm, host.data_port)
        check(data.query("*IDN?") == IDENTITY, "*IDN? answers the host's identity")

        refused = raw_connect(host.data_port)
        received, closed = read_to_close(refused)
        refused.close()
        check(received == OUT_OF_RESOURCES and closed,
              "at the maximum a new data connection gets the out-of-resources text with its zero byte and is closed")
        check(control.query("STB").startswith("STB +"), "the control port works beside the data connection")

        data.write("*SRE 16")
        check(data.query("*IDN?") == IDENTITY, "query after *SRE 16")
        check(control.read() == "SRQ +80", "a written response sends SRQ +80 on the control connection")
        # An unknown command queues an error: bit 2 of the manager's status byte.
        data.write("*SRE 4")
        data.write("BOGUS")
        check(control.read() == "SRQ +68", "the error bit enabled by *SRE 4 sends SRQ +68")
        check(control.query("POL") == "POL +68", "POL reads the request bit")
        check(control.query("POL") == "POL +4", "POL cleared bit 6")
        check(control.query("DCL") == "DCL", "DCL is answered once the clear has finished")
        check(data.query("*OPC?") == "1", "the data connection serves after the clear")
        data.close()
        control.close()
    finally:
        host.stop()


def ieee1174_mode_checks(program):
    host = Host(program, "--mode", "5")
    try:
        data = raw_connect(host.data_port)
        data.sendall(b"*STB?\n&POL\r\n")
        check(read_until(data, b"\r\n") == b"&000\r\n", "mode 5 answers &POL at once")
        check(read_until(data, b"\n") == b"0\n", "mode 5 passes the query on")
        data.sendall(b"DATA #15&POL!\n*OPC?\n")
        check(read_until(data, b"\n") == b"1\n" and quiet(data) == b"", "a block passes the filter unexamined")

        control = raw_connect(host.control_port)
        # Answered only once the host has the control connection in its list.
        control.sendall(b"&STB\r\n")
        check(read_until(control, b"\r\n").startswith(b"&0"), "&STB is answered")
        data.sendall(b"*SRE 16\n*OPC?\n")
        check(read_until(data, b"\n") == b"1\n", "query after *SRE 16")
        check(read_until(data, b"\r\n") == b"&SRQ\r\n", "mode 5 sends &SRQ on the data connection")
        check(read_until(control, b"\r\n") == b"&SRQ\r\n", "mode 5 sends &SRQ on the control connection")
        control.close()
        data.close()
    finally:
        host.stop()


def hislip_checks(program):
    host = Host(program, "--max-connections", "1")
    try:
        port = host.ports["HISLIP_PORT"]
        result = hislip_client.run("127.0.0.1", port, "hislip0", "*IDN?\n")
        check(result.get("reply") == IDENTITY + "\n", "*IDN? over HiSLIP answers the host's identity")
        check(result.get("reply_message_id") == result.get("request_message_id"),
              "the HiSLIP reply carries the request's message ID")

        # The raw-socket data connection takes the only counted connection, once the
        # session above has given it back (its close completes asynchronously).
        deadline = time.monotonic() + 10
        while True:
            data = raw_connect(host.data_port)
            data.sendall(b"*OPC?\n")
            served = read_until(data, b"\n") == b"1\n"
            if served or time.monotonic() > deadline:
                break
            data.close()
            time.sleep(0.1)
        check(served, "the data connection is served")
        try:
            hislip_client.run("127.0.0.1", port, "hislip0", "*IDN?\n")
            refused = ""
        except hislip_client.ProtocolError as error:
            refused = str(error)
        check(refused == "FatalError 4: HiSLIP initialization error: too many connections",
              "a session beyond the maximum gets FatalError 4 (" + refused + ")")
        data.close()
    finally:
        host.stop()


def main():
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK):
        print(__doc__)
        return 2
    rm = pyvisa.ResourceManager("@py")
    default_mode_checks(sys.argv[1], rm)
    ieee1174_mode_checks(sys.argv[1])
    hislip_checks(sys.argv[1])
    rm.close()
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
