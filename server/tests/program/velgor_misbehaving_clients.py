#!/usr/bin/python3
"""Checks of the whole Velgor program with one client that misbehaves beside well-behaved ones.

Usage: velgor_misbehaving_clients.py VELGOR CHECK

VELGOR is the built program; CHECK one of
  halfmessage    half a message (one byte, a blank, a HiSLIP Data without DataEnd) stays with
                 its client: raw (plain and PyVISA), HiSLIP and new clients are answered, and the
                 half message, finished later, runs whole
  drippers       ten clients dripping a long message one byte each 100 ms: another raw and a
                 HiSLIP client are answered throughout; the drippers' messages run when whole
  nonreader      a client that asks for about 10 MB and never reads: others are answered,
                 control-port POL and DCL and a HiSLIP device clear answer, SIGTERM ends the
                 program with 0 within 2 s
  pipeliner      a client sending queries back to back: another client is answered meanwhile
  lockwait       SYST:LOCK:REQ? 5000 from a locked-out client (raw and HiSLIP owner): the owner
                 and a third client are served, the owner's release wakes the waiter with 1
  lockinf        SYST:LOCK:REQ? INF ended by the waiter's disconnect, its HiSLIP device clear
                 and a control-port DCL: the owner is served, the ended wait never gets the lock
  lockorder      waiters parked for a lock get it in arrival order when the owner closes
  parkedclear    a message parked behind another client's lock is dropped by its client's
                 device clear (HiSLIP and control-port DCL): no setting, no stale reply
  otherclear     one client's device clear leaves another client's half-received input and
                 unread reply whole (a 50-field reply stays 50 fields)
  dropmidreply   a client that drops in the middle of a large reply (raw and HiSLIP): the next
                 client's reply is whole
  macroend       a macro call ended by a HiSLIP DataEnd without LF runs as its own message
  indefblock     *DMC with an indefinite block ended by LF over the raw socket ends there
  splitexpansion a command split over two TCP reads after a large macro expansion stays whole
  ctrllimit      control-port connections are limited to 64: the next is closed at once, data
                 clients are still served, a freed place takes a new control connection
  halfclose      a raw client that sends *OPC? and shuts its write side gets "1" (30 of 30)
  limitreuse     at the connection limit a close followed at once by a connect is served
  asynctimeout   a HiSLIP session whose asynchronous channel does not open within 5 s is
                 closed and frees its place; one that opens it after 2 s is served
  longturns      sixteen raw clients each running a long message (a macro called repeatedly): a
                 raw and a HiSLIP client each get ten *IDN? answered, one after the other,
                 before the first long message ends; every long message ends whole
  lockmidmessage another client's lock request (raw and HiSLIP, with a time-out and without) while
                 a long message runs: that message ends whole with no -200, the request is
                 granted after it, and a third client is served meanwhile
  triggerflood   a HiSLIP session sending Trigger messages as fast as it can for 3 s: the
                 program's memory grows by less than 64 MiB, raw, PyVISA and HiSLIP clients are
                 answered meanwhile and afterwards, the flooding session too
  memorylimit    eight clients that leave replies of about 10 MB unread, under an address-space
                 limit (ulimit -v) of 40 MiB above what the program uses once it serves, less than
                 the replies need, so allocations fail: new raw, PyVISA and HiSLIP clients are
                 answered meanwhile; after the non-readers leave, each kind is answered within
                 10 s (a message may fail with -225 until their memory is back) and SIGTERM ends
                 the program with 0 within 10 s (skipped for a sanitizer build, whose shadow
                 memory no such limit leaves room for)
  hislipstall    a HiSLIP message stopped half-way (an AsyncMaximumMessageSize header whose
                 payload is held back, 4 bytes on a fresh connection, half an asynchronous
                 header, half a lock string): every other client, the control port and the
                 session's own data channel are answered; when the client leaves everything goes
                 on; SIGTERM with such a message pending ends the program with 0 within 2 s

Every wait is bounded; the program and every client end before the script returns. Exit code
0 when every check passed, 1 otherwise, 77 when PyVISA is missing or the check cannot run here.
"""

import os
import resource
import select
import signal
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "peers"))
import hislip_client  # noqa: E402
import velgor_checks  # noqa: E402
from velgor_checks import IDN, RAW_REFUSAL, check  # noqa: E402

# What the others must see: an answer within this bound.
ANSWER_S = 2.0
# Setting up a client, and replies that carry a megabyte.
SETUP_S = 10.0
STOP_S = 2.0
CONTROL_LIMIT = 64
NO_ERROR = "0,\"No error\""


class Timeout(Exception):
    pass


class Raw:
    """One plain raw-socket connection on 5045."""

    def __init__(self, receive_buffer=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer is not None:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.sock.settimeout(SETUP_S)
        self.sock.connect(("127.0.0.1", 5045))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.pending = b""

    def send(self, data):
        self.sock.settimeout(SETUP_S)
        self.sock.sendall(data if isinstance(data, bytes) else data.encode("latin-1"))

    def write(self, text):
        self.send(text + "\n")

    def read_line(self, bound=ANSWER_S):
        deadline = time.monotonic() + bound
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Timeout("no reply within %.1f s" % bound)
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                raise Timeout("no reply within %.1f s" % bound)
            if not chunk:
                raise ConnectionError("closed by the server")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("latin-1")

    def read_exactly(self, count, bound=SETUP_S):
        deadline = time.monotonic() + bound
        while len(self.pending) < count:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Timeout("no reply within %.1f s" % bound)
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(1 << 20)
            except socket.timeout:
                raise Timeout("no reply within %.1f s" % bound)
            if not chunk:
                raise ConnectionError("closed by the server")
            self.pending += chunk
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def read_block(self, bound=SETUP_S):
        """A definite-length block and its LF; the block's data."""
        head = self.read_exactly(2, bound)
        if head[:1] != b"#" or not head[1:2].isdigit():
            raise ValueError("no block: %r" % head)
        digits = int(head[1:2])
        length = int(self.read_exactly(digits, bound))
        data = self.read_exactly(length, bound)
        if self.read_exactly(1, bound) != b"\n":
            raise ValueError("the block does not end with LF")
        return data

    def query(self, text, bound=ANSWER_S):
        self.write(text)
        return self.read_line(bound)

    def close(self):
        self.sock.close()


class Visa:
    """One PyVISA (@py) raw-socket session on 5045."""

    def __init__(self):
        import pyvisa
        self.rm = pyvisa.ResourceManager("@py")
        self.inst = self.rm.open_resource("TCPIP::127.0.0.1::5045::SOCKET")
        self.inst.read_termination = "\n"
        self.inst.write_termination = "\n"
        self.inst.timeout = int(ANSWER_S * 1000)

    def write(self, text):
        self.inst.write(text)

    def read_line(self, bound=ANSWER_S):
        self.inst.timeout = int(bound * 1000)
        return self.inst.read()

    def query(self, text, bound=ANSWER_S):
        self.inst.timeout = int(bound * 1000)
        return self.inst.query(text)

    def close(self):
        self.inst.close()
        self.rm.close()


class HiSlip:
    """One HiSLIP session on hislip10; messages as DataEnd, or as Data without its end."""

    def __init__(self):
        self.session = hislip_client.Session("127.0.0.1", 48810, "hislip10")
        self.sync = self.session.sync
        self.asynchronous = self.session.asynchronous
        self.message_id = hislip_client.FIRST_MESSAGE_ID
        self.rmt_delivered = 1

    def send(self, text, end=True):
        message_type = hislip_client.DATA_END if end else hislip_client.DATA
        hislip_client.send_message(self.sync, message_type, self.rmt_delivered, self.message_id,
                                   text.encode("latin-1"))
        self.rmt_delivered = 0
        if end:
            self.message_id = (self.message_id + 2) & 0xFFFFFFFF

    def write(self, text):
        self.send(text + "\n")

    def read_raw(self, bound=ANSWER_S):
        """The reply's payload up to its DataEnd."""
        deadline = time.monotonic() + bound
        reply = b""
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Timeout("no reply within %.1f s" % bound)
            self.sync.settimeout(left)
            try:
                message_type, _, _, payload = hislip_client.receive_message(self.sync)
            except socket.timeout:
                raise Timeout("no reply within %.1f s" % bound)
            if message_type not in (hislip_client.DATA, hislip_client.DATA_END):
                raise hislip_client.ProtocolError("unexpected message type %d" % message_type)
            reply += payload
            if message_type == hislip_client.DATA_END:
                self.rmt_delivered = 1
                return reply

    def read_line(self, bound=ANSWER_S):
        return self.read_raw(bound).decode("latin-1").rstrip("\n")

    def query(self, text, bound=ANSWER_S):
        self.write(text)
        return self.read_line(bound)

    def device_clear(self, bound=ANSWER_S):
        """The device-clear handshake over both channels; false when a step is not answered."""
        try:
            self.asynchronous.settimeout(bound)
            self.sync.settimeout(bound)
            self.session.device_clear()
        except (socket.timeout, OSError, hislip_client.ProtocolError):
            return False
        self.message_id = hislip_client.FIRST_MESSAGE_ID
        self.rmt_delivered = 1
        return True

    def close(self):
        self.session.close()


class Control:
    """One control-port connection on 5145."""

    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", 5145), timeout=SETUP_S)

    def request(self, text, bound=ANSWER_S):
        self.sock.sendall(text.encode("latin-1"))
        self.sock.settimeout(bound)
        reply = b""
        try:
            while not reply.endswith(b"\n"):
                chunk = self.sock.recv(256)
                if not chunk:
                    raise ConnectionError("closed by the server")
                reply += chunk
        except socket.timeout:
            raise Timeout("no control-port reply within %.1f s" % bound)
        return reply.decode("latin-1")

    def closed_by_server(self, bound):
        """True when the server closes the connection within bound."""
        readable, _, _ = select.select([self.sock], [], [], bound)
        if not readable:
            return False
        try:
            return self.sock.recv(256) == b""
        except ConnectionResetError:
            return True

    def close(self):
        self.sock.close()


def answered(client, text, wanted, what, bound=ANSWER_S):
    """One query of client answered with wanted within bound, as a check."""
    try:
        reply = client.query(text, bound)
    except Exception as error:  # a time-out, a closed connection or a PyVISA error
        reply = "%s: %s" % (type(error).__name__, error)
    return check(reply == wanted, "%s (got %r)" % (what, reply[:120]))


def others_answered(what, existing=()):
    """Clients connected before and a new raw, PyVISA and HiSLIP client each answer *IDN? within
    the bound."""
    ok = True
    for n, client in enumerate(existing):
        ok = answered(client, "*IDN?", IDN, "%s: client %d connected before is answered" % (what, n + 1)) and ok
    for name, client_type in (("a raw client", Raw), ("a PyVISA client", Visa), ("a HiSLIP client", HiSlip)):
        try:
            client = client_type()
        except Exception as error:  # a refused or unanswered connection
            ok = check(False, "%s: %s connects (%s: %s)" % (what, name, type(error).__name__, error)) and ok
            continue
        try:
            ok = answered(client, "*IDN?", IDN, "%s: %s is answered" % (what, name)) and ok
        finally:
            client.close()
    return ok


def stopped_in_time(program, what, bound=STOP_S):
    """SIGTERM ends the program with 0 within bound."""
    program.process.send_signal(signal.SIGTERM)
    try:
        code = program.process.wait(timeout=bound)
    except Exception:  # still running
        code = None
    return check(code == 0, "%s: SIGTERM ends the program with 0 within %.0f s (got %r)" % (what, bound, code))


def run_program(path, body, what, extra_env=None):
    """body(program) against a program of its own that is always ended afterwards."""
    program = velgor_checks.Program(path, extra_env)
    clients = []
    try:
        if not check(program.wait_for_ports(), "%s: ports listen" % what):
            return
        try:
            body(program, clients)
        except Exception as error:  # a failed step ends this case only
            check(False, "%s: %s: %s" % (what, type(error).__name__, error))
    finally:
        for client in clients:
            try:
                client.close()
            except Exception:  # already closed
                pass
        program.close()


def define_macro(client, label, body):
    """*DMC with a definite-length block body, confirmed by *OPC?."""
    length = str(len(body))
    client.send(("*DMC \"%s\",#%d%s" % (label, len(length), length)).encode("latin-1") + body + b";*OPC?\n")
    return client.read_line(SETUP_S) == "1"


BIG_MACRO = b"A" * 900000


# ---- half message and drippers ----

HALF_MESSAGES = (
    # name, client type, the half, the rest
    ("one byte over raw", Raw, "*", "IDN?\n"),
    ("a blank over raw", Raw, " ", "*IDN?\n"),
    ("HiSLIP Data without DataEnd", HiSlip, "*ID", "N?"),
)


def check_half_message(path):
    for name, client_type, half, rest in HALF_MESSAGES:
        def body(program, clients, client_type=client_type, half=half, rest=rest, name=name):
            existing = [Raw(), HiSlip()]
            clients.extend(existing)
            half_client = client_type()
            clients.append(half_client)
            if client_type is HiSlip:
                half_client.send(half, end=False)
            else:
                half_client.send(half)
            time.sleep(0.2)
            others_answered(name, existing)
            time.sleep(1.0)
            others_answered(name + ", 1 s later", existing)
            half_client.send(rest)
            reply = half_client.read_line()
            check(reply == IDN, "%s: the finished message runs whole (got %r)" % (name, reply))
            stopped_in_time(program, name)
        run_program(path, body, name)


def check_drippers(path, count=10, drip_s=3.0):
    def body(program, clients):
        message = ("*ESE 0;" * 200 + "*IDN?\n").encode("latin-1")
        drippers = [Raw() for _ in range(count)]
        clients.extend(drippers)
        raw = Raw()
        hislip = HiSlip()
        clients.extend((raw, hislip))
        stop = threading.Event()

        def drip():
            at = 0
            while not stop.is_set() and at < len(message) - 1:
                for dripper in drippers:
                    dripper.send(message[at:at + 1])
                at += 1
                stop.wait(0.1)
            return at

        sent = []
        thread = threading.Thread(target=lambda: sent.append(drip()))
        thread.start()
        slow = []
        served = 0
        deadline = time.monotonic() + drip_s
        try:
            while time.monotonic() < deadline:
                for client in (raw, hislip):
                    try:
                        reply = client.query("*IDN?")
                    except Exception as error:  # a time-out or a closed connection
                        reply = "%s: %s" % (type(error).__name__, error)
                    if reply != IDN:
                        slow.append(reply)
                        break
                    served += 1
                if slow:
                    break
        finally:
            stop.set()
            thread.join(10)
        check(not slow and served > 0, "ten drippers: a raw and a HiSLIP client are answered within %.0f s "
              "throughout (%d answered, %r)" % (ANSWER_S, served, slow[:1]))
        at = sent[0] if sent else 0
        wrong = []
        for dripper in drippers:
            dripper.send(message[at:])
        for dripper in drippers:
            try:
                reply = dripper.read_line(SETUP_S)
            except Exception as error:  # a time-out or a closed connection
                reply = "%s: %s" % (type(error).__name__, error)
            if reply != IDN:
                wrong.append(reply)
        check(not wrong, "ten drippers: each dripped message runs when whole (%r)" % wrong[:2])
        stopped_in_time(program, "ten drippers")
    run_program(path, body, "ten drippers")


# ---- a client that never reads ----

def big_reply_query(queries=12):
    """One message whose reply is about 10 MB (separate messages would interrupt the replies
    before them)."""
    return b";".join([b"*GMC? \"NRBIG\""] * queries) + b"\n"


def start_non_reader(clients):
    """A raw client with a small receive window asking for a reply of about 10 MB."""
    reader = Raw(receive_buffer=4096)
    clients.append(reader)
    if not check(define_macro(reader, "NRBIG", BIG_MACRO), "the non-reader defines its macro"):
        return None
    reader.send(big_reply_query())
    # Until its window and the server's send buffer are full.
    time.sleep(1.0)
    return reader


def poll_reply(control):
    """A control connection's answer to POL, or what kept it from answering."""
    try:
        return control.request("POL\n")
    except Exception as error:  # a time-out or a closed connection
        return "%s: %s" % (type(error).__name__, error)


def control_poll_answers(clients, what):
    """A new control-port connection's POL is answered; the connection is returned."""
    control = Control()
    clients.append(control)
    reply = poll_reply(control)
    check(reply.startswith("POL +"), "%s: control-port POL answers (got %r)" % (what, reply))
    return control


def check_non_reader(path):
    def body(program, clients):
        reader = start_non_reader(clients)
        if reader is None:
            return
        what = "a client that never reads"
        others_answered(what)
        control = control_poll_answers(clients, what)
        hislip = HiSlip()
        clients.append(hislip)
        check(hislip.device_clear(), "%s: another client's HiSLIP device clear is answered" % what)
        answered(hislip, "*IDN?", IDN, "%s: the HiSLIP client is served after its clear" % what)
        try:
            reply = control.request("DCL\n")
        except Exception as error:  # a time-out or a closed connection
            reply = "%s: %s" % (type(error).__name__, error)
        check(reply == "DCL\n", "%s: control-port DCL answers (got %r)" % (what, reply))
        # The cleared replies are gone, but the window is still full: the next ones wait again.
        reader.send(big_reply_query())
        time.sleep(0.5)
        others_answered(what + ", after the clear")
        stopped_in_time(program, what)
    run_program(path, body, "a client that never reads")


def check_pipeliner(path, rounds=20):
    def body(program, clients):
        greedy = Raw()
        clients.append(greedy)
        stop = threading.Event()
        received = [0]

        def pipeline():
            burst = b"*IDN?\n" * 64
            done = 0
            greedy.sock.setblocking(False)
            while not stop.is_set():
                readable, writable, _ = select.select([greedy.sock], [greedy.sock], [], 0.1)
                try:
                    if readable:
                        chunk = greedy.sock.recv(65536)
                        if not chunk:
                            return
                        received[0] += chunk.count(b"\n")
                    if writable:
                        done = (done + greedy.sock.send(burst[done:])) % len(burst)
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    return

        thread = threading.Thread(target=pipeline)
        thread.start()
        try:
            time.sleep(0.3)
            for client_type, name in ((Raw, "raw"), (HiSlip, "HiSLIP")):
                other = client_type()
                clients.append(other)
                wrong = []
                for _ in range(rounds):
                    try:
                        reply = other.query("*IDN?")
                    except Exception as error:  # a time-out or a closed connection
                        reply = "%s: %s" % (type(error).__name__, error)
                    if reply != IDN:
                        wrong.append(reply)
                        break
                check(not wrong, "a pipeliner: a %s client's %d queries are each answered within %.0f s (%r)"
                      % (name, rounds, ANSWER_S, wrong[:1]))
        finally:
            stop.set()
            thread.join(10)
        # Each query that finds the next one behind it is interrupted (-410):
        # a client that never stops pipelining may get no reply at all, but
        # once it waits for its answer it gets one.
        answered_after = False
        if received[0] == 0:
            greedy.sock.setblocking(True)
            greedy.send(b"\n")  # ends a query the burst left half-sent
            # What it read ahead (at most 64 KiB of queries) is worked off first.
            deadline = time.monotonic() + 20
            greedy.pending = b""
            try:
                greedy.sock.settimeout(0.3)
                while greedy.sock.recv(65536):
                    pass
            except (socket.timeout, BlockingIOError):
                pass
            greedy.send(b"*IDN?\n")
            try:
                while time.monotonic() < deadline and not answered_after:
                    answered_after = greedy.read_line(max(0.1, deadline - time.monotonic())) == IDN
            except Exception:  # a time-out or a closed connection
                pass
        check(received[0] > 0 or answered_after,
              "a pipeliner: the pipeliner is answered too (%d replies while pipelining)" % received[0])
        stopped_in_time(program, "a pipeliner")
    run_program(path, body, "a pipeliner")


# ---- lock waits ----

def check_lock_wait(path):
    pairs = (("raw owner, HiSLIP waiter", Raw, HiSlip), ("HiSLIP owner, PyVISA waiter", HiSlip, Visa))
    for name, owner_type, waiter_type in pairs:
        def body(program, clients, name=name, owner_type=owner_type, waiter_type=waiter_type):
            owner = owner_type()
            waiter = waiter_type()
            third = Raw()
            clients.extend((owner, waiter, third))
            if not answered(owner, "SYST:LOCK:REQ?", "1", "%s: the owner gets the lock" % name):
                return
            waiter.write("SYST:LOCK:REQ? 5000")
            time.sleep(0.2)
            answered(owner, "*IDN?", IDN, "%s: the owner is served while the other waits" % name)
            answered(third, "*IDN?", IDN, "%s: a third client is served while the other waits" % name)
            answered(owner, "*ESE?", "0", "%s: the owner is served again" % name)
            owner.write("SYST:LOCK:REL")
            try:
                reply = waiter.read_line()
            except Exception as error:  # a time-out or a closed connection
                reply = "%s: %s" % (type(error).__name__, error)
            check(reply == "1", "%s: the owner's release wakes the waiter, which answers 1 (got %r)" % (name, reply))
            answered(owner, "SYST:LOCK:REQ?", "0", "%s: the waiter now holds the lock" % name)
            answered(waiter, "SYST:LOCK:REL;*OPC?", "1", "%s: the waiter releases the lock" % name)
            answered(owner, "SYST:LOCK:REQ?", "1", "%s: the waiter's release frees the lock" % name)
            stopped_in_time(program, name)
        run_program(path, body, "lock wait, " + name)


def end_by_disconnect(waiter, clients):
    waiter.close()
    clients.remove(waiter)
    return True


def end_by_hislip_clear(waiter, clients):
    return waiter.device_clear()


def end_by_control_clear(waiter, clients):
    control = Control()
    clients.append(control)
    return control.request("DCL\n") == "DCL\n"


LOCK_INF_ENDS = (
    # name, waiter type, how the wait ends, whether the waiter is still there afterwards
    ("disconnect of a raw waiter", Raw, end_by_disconnect, False),
    ("disconnect of a HiSLIP waiter", HiSlip, end_by_disconnect, False),
    ("HiSLIP device clear of the waiter", HiSlip, end_by_hislip_clear, True),
    ("control-port DCL of a raw waiter", Raw, end_by_control_clear, True),
)


def check_lock_inf(path):
    for name, waiter_type, end_wait, stays in LOCK_INF_ENDS:
        def body(program, clients, name=name, waiter_type=waiter_type, end_wait=end_wait, stays=stays):
            owner = HiSlip() if waiter_type is Raw else Raw()
            waiter = waiter_type()
            clients.extend((owner, waiter))
            if not answered(owner, "SYST:LOCK:REQ?", "1", "%s: the owner gets the lock" % name):
                return
            waiter.write("SYST:LOCK:REQ? INF")
            time.sleep(0.2)
            answered(owner, "*IDN?", IDN, "%s: the owner is served while the other waits without limit" % name)
            check(end_wait(waiter, clients), "%s: the ending step is answered" % name)
            answered(owner, "*IDN?", IDN, "%s: the owner is served after the wait ended" % name)
            if stays:
                answered(waiter, "*IDN?", IDN, "%s: the waiter's next query is answered, nothing stale before it"
                         % name)
            answered(owner, "SYST:LOCK:REL;*OPC?", "1", "%s: the owner releases the lock" % name)
            newcomer = Raw()
            clients.append(newcomer)
            # A raw client's close (FIN) looks like a half-close, which keeps its
            # connection for its answer: its ended wait may still be granted,
            # answered and let go at once with the connection. The lock is free
            # again within a moment either way, and nobody keeps it.
            answered(newcomer, "SYST:LOCK:REQ? 3000", "1",
                     "%s: the ended wait does not keep the released lock" % name)
            stopped_in_time(program, name)
        run_program(path, body, "lock INF, " + name)


def check_lock_order(path):
    what = "lock order"

    def body(program, clients):
        owner = Raw()
        first = HiSlip()
        second = Raw()
        clients.extend((owner, first, second))
        if not answered(owner, "SYST:LOCK:REQ?", "1", "%s: the owner gets the lock" % what):
            return
        first.write("SYST:LOCK:REQ? 10000")
        time.sleep(0.3)
        second.write("SYST:LOCK:REQ? 10000")
        time.sleep(0.3)
        owner.close()
        clients.remove(owner)
        newcomer = Raw()
        clients.append(newcomer)
        answered(newcomer, "SYST:LOCK:REQ?", "0", "%s: a newcomer after the owner's close does not get the lock"
                 % what)
        try:
            reply = first.read_line()
        except Exception as error:  # a time-out or a closed connection
            reply = "%s: %s" % (type(error).__name__, error)
        check(reply == "1", "%s: the first parked waiter gets the lock (got %r)" % (what, reply))
        readable, _, _ = select.select([second.sock], [], [], 0.3)
        check(not readable and not second.pending, "%s: the second waiter still waits" % what)
        first.write("SYST:LOCK:REL")
        try:
            reply = second.read_line()
        except Exception as error:  # a time-out or a closed connection
            reply = "%s: %s" % (type(error).__name__, error)
        check(reply == "1", "%s: the second waiter gets it on the first one's release (got %r)" % (what, reply))
        stopped_in_time(program, what)
    run_program(path, body, what)


# ---- device clears ----

def clear_by_hislip(client, clients):
    return client.device_clear()


def check_parked_clear(path):
    cases = (("HiSLIP device clear", HiSlip, clear_by_hislip), ("control-port DCL", Raw, end_by_control_clear))
    for name, client_type, clear in cases:
        def body(program, clients, name=name, client_type=client_type, clear=clear):
            owner = Raw() if client_type is HiSlip else HiSlip()
            parked = client_type()
            clients.extend((owner, parked))
            if not answered(owner, "*ESE 0;:SYST:LOCK:TIM 10000;:SYST:LOCK:REQ?", "1", "%s: the owner gets the lock"
                            % name):
                return
            parked.write("*ESE 16;*ESE?")
            time.sleep(0.3)
            check(clear(parked, clients), "%s: the clear of the parked client is answered" % name)
            answered(parked, "*IDN?", IDN, "%s: the cleared client's next query is answered while the lock is held"
                     % name)
            answered(owner, "SYST:LOCK:REL;*OPC?", "1", "%s: the owner releases the lock" % name)
            answered(parked, "*ESE?", "0", "%s: the parked setting is dropped, no stale reply" % name)
            stopped_in_time(program, name)
        run_program(path, body, "parked message, " + name)


FIELDS = 50


def fifty_field_query():
    return ";".join(["*ESE?"] * FIELDS)


OTHER_CLEARS = (
    # name, the client with input in flight, the clearing client's kind
    ("raw input, HiSLIP device clear", Raw, "hislip"),
    ("HiSLIP input, HiSLIP device clear", HiSlip, "hislip"),
    ("HiSLIP input, control-port DCL", HiSlip, "control"),
)


def check_other_clear(path):
    for name, client_type, clearer in OTHER_CLEARS:
        def body(program, clients, name=name, client_type=client_type, clearer=clearer):
            victim = client_type()
            clients.append(victim)
            if clearer == "hislip":
                clearing = HiSlip()
                clients.append(clearing)
                clear = clearing.device_clear
            else:
                # A control-port DCL answers once a raw data connection has been cleared.
                bystander = Raw()
                control = Control()
                clients.extend((bystander, control))
                clear = lambda: control.request("DCL\n") == "DCL\n"  # noqa: E731
            if not check(define_macro(victim, "OCBIG", BIG_MACRO) if client_type is Raw
                         else victim.query("*DMC \"OCBIG\",\"%s\";*OPC?" % ("A" * 60000), SETUP_S) == "1",
                         "%s: the victim defines its macro" % name):
                return
            text = fifty_field_query()
            half = len(text) // 2
            if client_type is HiSlip:
                victim.send(text[:half], end=False)
            else:
                victim.send(text[:half])
            time.sleep(0.2)
            check(clear(), "%s: the other client's clear is answered" % name)
            victim.send(text[half:] + "\n")
            try:
                reply = victim.read_line()
            except Exception as error:  # a time-out or a closed connection
                reply = "%s: %s" % (type(error).__name__, error)
            check(reply == ";".join(["0"] * FIELDS), "%s: the half-received message runs whole, %d fields (got %d: %r)"
                  % (name, FIELDS, len(reply.split(";")), reply[:60]))
            # A large reply not yet read when the other client clears.
            victim.write("*GMC? \"OCBIG\"")
            time.sleep(0.3)
            check(clear(), "%s: the other client's second clear is answered" % name)
            try:
                if client_type is HiSlip:
                    data = victim.read_raw(SETUP_S)
                    whole = data == b"#560000" + b"A" * 60000 + b"\n"
                else:
                    whole = victim.read_block() == BIG_MACRO
            except Exception as error:  # a time-out, a closed connection or no block
                whole = False
                print("     %s: %s" % (type(error).__name__, error))
            check(whole, "%s: the unread reply stays whole" % name)
            answered(victim, "SYST:ERR?", NO_ERROR, "%s: no error is entered" % name)
            stopped_in_time(program, name)
        run_program(path, body, "other's clear, " + name)


# ---- drops, macros and blocks ----

def check_drop_mid_reply(path, rounds=5):
    def body(program, clients):
        setup = Raw()
        clients.append(setup)
        if not check(define_macro(setup, "DRBIG", BIG_MACRO), "the macro is defined"):
            return
        for client_type, name in ((Raw, "raw"), (HiSlip, "HiSLIP")):
            wrong = []
            for _ in range(rounds):
                waiting = [Raw(), HiSlip()]
                dropper = client_type()
                dropper.write(";".join(["*GMC? \"DRBIG\""] * 3))
                if client_type is Raw:
                    dropper.read_exactly(65536)
                else:
                    dropper.sync.settimeout(SETUP_S)
                    hislip_client.receive_message(dropper.sync)
                # Queries that arrive while the dropper's reply is being sent, then the drop.
                for other in waiting:
                    other.write("*IDN?")
                time.sleep(0.3)
                dropper.close()
                for other in waiting:
                    try:
                        reply = other.read_line()
                    except Exception as error:  # a time-out or a closed connection
                        reply = "%s: %s" % (type(error).__name__, error)
                    if reply != IDN:
                        wrong.append(reply)
                for other_type in (Raw, HiSlip):
                    waiting.append(other_type())
                    try:
                        reply = waiting[-1].query("*IDN?")
                    except Exception as error:  # a time-out or a closed connection
                        reply = "%s: %s" % (type(error).__name__, error)
                    if reply != IDN:
                        wrong.append(reply)
                for other in waiting:
                    other.close()
            check(not wrong, "a %s client dropping mid-reply: the next clients' replies are whole (%r)"
                  % (name, wrong[:2]))
        stopped_in_time(program, "drop mid-reply")
    run_program(path, body, "drop mid-reply")


def check_macro_end(path):
    what = "macro call ended by END alone"

    def body(program, clients):
        client = HiSlip()
        other = Raw()
        clients.extend((client, other))
        if not answered(client, "*EMC 1;*DMC \"SETESE\",\"*ESE 1\";*ESE 0;*OPC?", "1", "%s: the macro is defined"
                        % what):
            return
        client.send("SETESE")
        answered(other, "*IDN?", IDN, "%s: another client is served" % what)
        client.send("*ESE?")
        try:
            reply = client.read_line()
        except Exception as error:  # a time-out or a closed connection
            reply = "%s: %s" % (type(error).__name__, error)
        check(reply == "1", "%s: the macro ran as its own message, the next query answers 1 (got %r)" % (what, reply))
        answered(client, "SYST:ERR?", NO_ERROR, "%s: no error is entered" % what)
        stopped_in_time(program, what)
    run_program(path, body, what)


def check_indefinite_block(path):
    what = "indefinite block over the raw socket"

    def body(program, clients):
        client = Raw()
        other = HiSlip()
        clients.extend((client, other))
        client.send("*DMC \"b\",#0xyz\n")
        answered(other, "*IDN?", IDN, "%s: another client is served" % what)
        client.write("*GMC? \"b\"")
        try:
            data = client.read_block(ANSWER_S)
        except Exception as error:  # a time-out or no block
            data = ("%s: %s" % (type(error).__name__, error)).encode("latin-1")
        check(data.startswith(b"xyz") and len(data) <= 4, "%s: the message ended at its LF, the macro holds "
              "the block (got %r)" % (what, data[:60]))
        answered(client, "SYST:ERR?", NO_ERROR, "%s: no error is entered" % what)
        stopped_in_time(program, what)
    run_program(path, body, what)


def check_split_expansion(path):
    what = "command split after a large macro expansion"

    def body(program, clients):
        client = Raw()
        clients.append(client)
        expansion = ";".join(["*ESE 0"] * 148000).encode("latin-1")
        if not check(define_macro(client, "BIGX", expansion), "%s: the macro is defined" % what):
            return
        answered(client, "*EMC 1;*OPC?", "1", "%s: macros are enabled" % what)
        client.send("BIGX;" + "*ESE 0;" * 3000 + "*ES")
        time.sleep(0.5)
        client.send("E?\n")
        try:
            reply = client.read_line(SETUP_S)
        except Exception as error:  # a time-out or a closed connection
            reply = "%s: %s" % (type(error).__name__, error)
        check(reply == "0", "%s: the command is answered whole (got %r)" % (what, reply[:60]))
        answered(client, "SYST:ERR?", NO_ERROR, "%s: no -113 is entered" % what)
        stopped_in_time(program, what)
    run_program(path, body, what)


# ---- limits and connection ends ----

def check_control_limit(path, extra=16):
    what = "control-port limit"

    def body(program, clients):
        controls = []
        for _ in range(CONTROL_LIMIT):
            controls.append(Control())
        clients.extend(controls)
        answered_first = controls[0].request("POL\n")
        check(answered_first.startswith("POL +"), "%s: the first control connection answers POL (got %r)"
              % (what, answered_first))
        errors_before = program.errors().count("\n")
        past = [Control() for _ in range(extra)]
        clients.extend(past)
        closed = [c.closed_by_server(ANSWER_S) for c in past]
        check(all(closed), "%s: each control connection past %d is closed at once (%d of %d)"
              % (what, CONTROL_LIMIT, closed.count(True), extra))
        check(program.errors().count("\n") > errors_before, "%s: the refusal is written to standard error" % what)
        still = [c.closed_by_server(0.05) for c in controls]
        check(not any(still), "%s: the first %d stay open" % (what, CONTROL_LIMIT))
        reply = poll_reply(controls[-1])
        check(reply.startswith("POL +"), "%s: the 64th control connection answers POL (got %r)" % (what, reply))
        others_answered(what)
        controls.pop(0).close()
        time.sleep(0.2)
        newer = Control()
        clients.append(newer)
        reply = poll_reply(newer)
        check(reply.startswith("POL +"), "%s: a freed place takes a new control connection (got %r)" % (what, reply))
        stopped_in_time(program, what)
    run_program(path, body, what)


def check_half_close(path, rounds=30):
    what = "half-close after *OPC?"

    def body(program, clients):
        replies = []
        for n in range(rounds):
            client = Raw()
            try:
                # Every other round the query and the FIN leave in one segment.
                corked = n % 2 == 1
                if corked:
                    client.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
                client.send("*OPC?\n")
                client.sock.shutdown(socket.SHUT_WR)
                if corked:
                    client.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 0)
                rest = b""
                deadline = time.monotonic() + ANSWER_S
                while time.monotonic() < deadline:
                    client.sock.settimeout(max(0.01, deadline - time.monotonic()))
                    try:
                        chunk = client.sock.recv(256)
                    except socket.timeout:
                        break
                    if not chunk:
                        break
                    rest += chunk
                replies.append(rest)
            finally:
                client.close()
        served = replies.count(b"1\n")
        check(served == rounds, "%s: the reply comes before the close %d of %d times (%r)"
              % (what, served, rounds, [r for r in replies if r != b"1\n"][:3]))
        others_answered(what)
        stopped_in_time(program, what)
    run_program(path, body, what)


def open_raw_or_refusal():
    """A served raw client and None, or None and the refusal's line."""
    client = Raw()
    try:
        reply = client.query("*IDN?", SETUP_S)
    except Exception as error:  # closed after the refusal
        client.close()
        return None, "%s: %s" % (type(error).__name__, error)
    if reply == IDN:
        return client, None
    client.close()
    return None, reply


def check_limit_reuse(path, cycles=100, bound=200):
    what = "close then connect at the limit"

    def body(program, clients):
        refusal = None
        while len(clients) < bound:
            client, refusal = open_raw_or_refusal()
            if refusal is not None:
                break
            clients.append(client)
        if not check(refusal == RAW_REFUSAL,
                     "%s: the limit is reached after %d clients (%r)" % (what, len(clients), refusal)):
            return
        refused = []
        for _ in range(cycles):
            clients.pop().close()
            client, refusal = open_raw_or_refusal()
            if client is None:
                refused.append(refusal)
                continue
            clients.append(client)
        check(not refused, "%s: a new client is served after each close (%d refused of %d, %r)"
              % (what, len(refused), cycles, refused[:1]))
        stopped_in_time(program, what)
    run_program(path, body, what)


def initialize_only():
    """A HiSLIP synchronous connection after Initialize, or None when the server refused it."""
    sync = hislip_client.connect("127.0.0.1", 48810)
    hislip_client.send_message(sync, hislip_client.INITIALIZE, 0,
                               (hislip_client.PROTOCOL_1_0 << 16) | hislip_client.CLIENT_VENDOR, b"hislip10")
    try:
        message_type, _, parameter, _ = hislip_client.receive_message(sync)
    except hislip_client.ProtocolError:
        sync.close()
        return None, None
    if message_type != hislip_client.INITIALIZE_RESPONSE:
        sync.close()
        return None, None
    return sync, parameter & 0xFFFF


def closed_within(sock, bound):
    """True when the server closes sock within bound (a FatalError before the close counts)."""
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        readable, _, _ = select.select([sock], [], [], max(0.0, deadline - time.monotonic()))
        if not readable:
            return False
        try:
            if sock.recv(4096) == b"":
                return True
        except OSError:
            return True
    return False


def check_async_timeout(path, wait_s=5.0, bound_s=3.0, sessions=64):
    what = "HiSLIP session without asynchronous channel"

    def body(program, clients):
        late_sync, late_id = initialize_only()
        if not check(late_sync is not None, "%s: a session that opens its asynchronous channel later starts"
                     % what):
            return
        clients.append(late_sync)
        started = time.monotonic()
        waiting = []
        for _ in range(sessions):
            sync, _ = initialize_only()
            if sync is None:
                break
            waiting.append(sync)
        clients.extend(waiting)
        time.sleep(max(0.0, started + 2.0 - time.monotonic()))
        late_async = hislip_client.connect("127.0.0.1", 48810)
        clients.append(late_async)
        hislip_client.send_message(late_async, hislip_client.ASYNC_INITIALIZE, 0, late_id)
        late_async.settimeout(ANSWER_S)
        try:
            reply_type = hislip_client.receive_message(late_async)[0]
        except Exception as error:  # refused or unanswered
            reply_type = "%s: %s" % (type(error).__name__, error)
        check(reply_type == hislip_client.ASYNC_INITIALIZE_RESPONSE,
              "%s: an asynchronous channel opened 2 s after its session is accepted (got %r)" % (what, reply_type))
        deadline = started + wait_s + bound_s
        closed = [closed_within(sync, max(0.0, deadline - time.monotonic())) for sync in waiting]
        check(waiting and all(closed), "%s: %d sessions left without asynchronous channel are closed within "
              "%.0f s (%d closed)" % (what, len(waiting), wait_s + bound_s, closed.count(True)))
        late_sync.settimeout(ANSWER_S)
        message_id = hislip_client.FIRST_MESSAGE_ID
        hislip_client.send_message(late_sync, hislip_client.DATA_END, 1, message_id, b"*IDN?\n")
        try:
            message_type, _, _, payload = hislip_client.receive_message(late_sync)
            reply = payload.decode("latin-1").rstrip("\n") if message_type == hislip_client.DATA_END else message_type
        except Exception as error:  # closed or unanswered
            reply = "%s: %s" % (type(error).__name__, error)
        check(reply == IDN, "%s: the session whose channel opened in time is served (got %r)" % (what, reply))
        others_answered(what + ", places freed")
        stopped_in_time(program, what)
    run_program(path, body, what)


def async_flooder():
    """A HiSLIP session whose asynchronous connection has a 4 KiB receive window, or None."""
    sync, session_id = initialize_only()
    if sync is None:
        return None
    asynchronous = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    asynchronous.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    asynchronous.settimeout(ANSWER_S)
    asynchronous.connect(("127.0.0.1", 48810))
    hislip_client.send_message(asynchronous, hislip_client.ASYNC_INITIALIZE, 0, session_id)
    if hislip_client.receive_message(asynchronous)[0] != hislip_client.ASYNC_INITIALIZE_RESPONSE:
        asynchronous.close()
        sync.close()
        return None
    return sync, asynchronous


def check_async_flood(path, bursts=1024):
    what = "a HiSLIP client that asks on its asynchronous channel and reads no answer"

    def body(program, clients):
        flooder = async_flooder()
        if not check(flooder is not None, "%s: its session starts" % what):
            return
        clients.extend(flooder)
        sync, asynchronous = flooder
        burst = hislip_client.HEADER.pack(b"HS", hislip_client.ASYNC_STATUS_QUERY, 1, 0, 0) * 4096
        closed = False
        for i in range(bursts):
            try:
                asynchronous.sendall(burst)
            except socket.timeout:  # the server stopped reading without closing
                break
            except OSError:  # the server closed the channel
                closed = True
                break
            if i % 128 == 0:
                others_answered(what)
        check(closed, "%s: its asynchronous channel is closed before %d MiB of queries" % (what, bursts // 16))
        check(closed_within(sync, ANSWER_S), "%s: its session ends with it" % what)
        others_answered(what + ", after it was closed")
        control_poll_answers(clients, what)
        stopped_in_time(program, what)
    run_program(path, body, what)


def stalled_hislip_message(name):
    """A client whose HiSLIP message stops half-way: (the connections to close, the HiSLIP client
    whose data channel is still to be served or None)."""
    header = hislip_client.HEADER
    if name == "a fresh connection with 4 bytes":
        sock = hislip_client.connect("127.0.0.1", 48810)
        sock.sendall(header.pack(b"HS", hislip_client.INITIALIZE, 0, 0x01000000, 0)[:4])
        return [sock], None
    session = HiSlip()
    if name == "AsyncMaximumMessageSize without its payload":
        stalled = header.pack(b"HS", hislip_client.ASYNC_MAXIMUM_MESSAGE_SIZE, 0, 0, 8)
    elif name == "half an asynchronous header":
        stalled = header.pack(b"HS", hislip_client.ASYNC_STATUS_QUERY, 1, 0, 0)[:8]
    else:
        stalled = header.pack(b"HS", hislip_client.ASYNC_LOCK, 1, 1000, 6) + b"sha"
    session.asynchronous.sendall(stalled)
    return [session], session


STALLS = ("AsyncMaximumMessageSize without its payload", "a fresh connection with 4 bytes",
          "half an asynchronous header", "half a lock string")


def check_hislip_stall(path):
    for name in STALLS:
        def body(program, clients, name=name):
            what = "a HiSLIP client with " + name
            closers, session = stalled_hislip_message(name)
            clients.extend(closers)
            if session is not None:
                answered(session, "*IDN?", IDN, "%s: its own data channel is answered" % what)
            others_answered(what)
            control_poll_answers(clients, what)
            for closer in closers:
                closer.close()
            time.sleep(0.2)
            others_answered(what + ", after it left")
            # Another one is left pending for the end.
            more, _ = stalled_hislip_message(name)
            clients.extend(more)
            others_answered(what + ", a second time")
            stopped_in_time(program, what + " pending")
        run_program(path, body, "HiSLIP stall: " + name)


# ---- long messages ----

def define_work_macro(client, what, calls=8):
    """A macro WORK of 2000 commands, enabled; how long one call of it takes alone (s)."""
    body = ";".join(["*ESE 0"] * 2000).encode("latin-1")
    if not check(define_macro(client, "WORK", body), "%s: the macro is defined" % what):
        return None
    if not answered(client, "*EMC 1;*OPC?", "1", "%s: macros are enabled" % what):
        return None
    start = time.monotonic()
    if not answered(client, ";".join(["WORK"] * calls) + ";*OPC?", "1", "%s: the macro runs" % what, SETUP_S):
        return None
    return max((time.monotonic() - start) / calls, 0.0001)


def long_message(one_call_s, run_s):
    """A message of WORK calls that runs about run_s alone, then *OPC?."""
    return ";".join(["WORK"] * max(2, int(run_s / one_call_s))) + ";*OPC?"


def none_answered(long_clients):
    """True while no long client has a byte of its reply."""
    readable, _, _ = select.select([c.sock for c in long_clients], [], [], 0)
    return not readable and not any(c.pending for c in long_clients)


def check_long_turns(path, longs=16, rounds=10):
    what = "short messages beside long ones"

    def body(program, clients):
        first = Raw()
        clients.append(first)
        one_call_s = define_work_macro(first, what)
        if one_call_s is None:
            return
        # Each long message needs several slices alone; together they take many rounds.
        message = long_message(one_call_s, 1.0)
        long_clients = [Raw() for _ in range(longs)]
        clients.extend(long_clients)
        for client in long_clients:
            client.write(message)
        # Every long message has used its first slice by now.
        time.sleep(0.15 * longs)
        raw, hislip = Raw(), HiSlip()
        clients.extend((raw, hislip))
        ok = True
        for n in range(rounds):
            for name, client in (("raw", raw), ("HiSLIP", hislip)):
                ok = answered(client, "*IDN?", IDN, "%s: %s query %d is answered" % (what, name, n + 1),
                              SETUP_S) and ok
        check(ok and none_answered(long_clients), "%s: %d queries of each were answered before the first long "
              "message ended (one call %.4f s)" % (what, rounds, one_call_s))
        replies = []
        for client in long_clients:
            try:
                replies.append(client.read_line(60.0))
            except Exception as error:  # a time-out or a closed connection
                replies.append("%s: %s" % (type(error).__name__, error))
        check(replies == ["1"] * longs, "%s: every long message ends whole (got %r)" % (what, replies))
        answered(first, "SYST:ERR?", NO_ERROR, "%s: no error is entered" % what)
        stopped_in_time(program, what)
    run_program(path, body, what)


LOCK_REQUESTS = (("a HiSLIP request with a time-out", HiSlip, "SYST:LOCK:REQ? 20000"),
                 ("a raw request without one", Raw, "SYST:LOCK:REQ?"))


def check_lock_mid_message(path):
    for name, requester_type, request in LOCK_REQUESTS:
        what = "lock request mid-message, " + name

        def body(program, clients, what=what, requester_type=requester_type, request=request):
            runner = Raw()
            clients.append(runner)
            one_call_s = define_work_macro(runner, what)
            if one_call_s is None:
                return
            # Several slices alone, within the lock time-out of a request without its own.
            runner.write(long_message(one_call_s, 0.8))
            time.sleep(0.25)
            requester, third = requester_type(), Raw()
            clients.extend((requester, third))
            requester.write(request)
            answered(third, "*IDN?", IDN, "%s: a third client is served meanwhile" % what, SETUP_S)
            try:
                ended = runner.read_line(30.0)
            except Exception as error:  # a time-out or a closed connection
                ended = "%s: %s" % (type(error).__name__, error)
            check(ended == "1", "%s: the long message ends whole (got %r)" % (what, ended))
            try:
                granted = requester.read_line(30.0)
            except Exception as error:  # a time-out or a closed connection
                granted = "%s: %s" % (type(error).__name__, error)
            check(granted == "1", "%s: the request is granted after it (got %r)" % (what, granted))
            # One error queue for the instrument: a -200 of the long message would be here.
            answered(requester, "SYST:ERR?", NO_ERROR, "%s: no unit of the long message was locked out" % what)
            answered(requester, "SYST:LOCK:REL;*OPC?", "1", "%s: the lock is released" % what)
            stopped_in_time(program, what)
        run_program(path, body, what)


HISLIP_TRIGGER = 12


def resident_kib(program):
    """The program's resident set (KiB), or None."""
    try:
        with open("/proc/%d/status" % program.process.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def check_trigger_flood(path, flood_s=3.0, bound_kib=64 * 1024):
    what = "a HiSLIP Trigger flood"

    def body(program, clients):
        flooder, monitor = HiSlip(), Raw()
        clients.extend((flooder, monitor))
        if not answered(flooder, "*IDN?", IDN, "%s: the flooding session is served first" % what):
            return
        before = resident_kib(program)
        burst = hislip_client.HEADER.pack(b"HS", HISLIP_TRIGGER, 0, flooder.message_id, 0) * 4096
        stop = threading.Event()
        sent = [0]

        def flood():
            while not stop.is_set():
                try:
                    flooder.sync.settimeout(ANSWER_S)
                    flooder.sync.sendall(burst)
                except OSError:  # the server stopped reading or closed
                    return
                sent[0] += 4096

        flooding = threading.Thread(target=flood)
        flooding.start()
        ok = True
        try:
            deadline = time.monotonic() + flood_s
            while time.monotonic() < deadline:
                ok = answered(monitor, "*IDN?", IDN, "%s: a raw client is answered meanwhile" % what) and ok
            ok = others_answered(what) and ok
        finally:
            stop.set()
            flooding.join(SETUP_S)
        grown = resident_kib(program)
        check(before is not None and grown is not None and grown - before < bound_kib,
              "%s: %d Triggers grew the program by less than %d KiB (%r -> %r)"
              % (what, sent[0], bound_kib, before, grown))
        check(ok, "%s: others were answered throughout" % what)
        # Its own Triggers still being read may interrupt this query's reply (-410): only it is asked.
        answered(flooder, "*IDN?", IDN, "%s: the flooding session is served after it" % what, SETUP_S)
        stopped_in_time(program, what)
    # Under AddressSanitizer freed memory waits in a quarantine (256 MB by default) that counts
    # as resident; a small one lets the figure show what the program keeps.
    asan = os.environ.get("ASAN_OPTIONS", "")
    run_program(path, body, what, {"ASAN_OPTIONS": (asan + ":" if asan else "") + "quarantine_size_mb=4"})


SKIPPED = 77


def sanitized(path):
    """Whether the program is built with a sanitizer (its shadow memory takes terabytes of
    address space)."""
    with open(path, "rb") as binary:
        image = binary.read()
    return b"__asan_init" in image or b"__tsan_init" in image


def virtual_kib(program):
    """The program's address space (KiB), or None."""
    try:
        with open("/proc/%d/status" % program.process.pid) as status:
            for line in status:
                if line.startswith("VmSize:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def serving_size_kib(path):
    """The address space of the program once it has served a raw, a PyVISA and a HiSLIP client."""
    program = velgor_checks.Program(path)
    try:
        if not check(program.wait_for_ports(), "the program without a limit: ports listen"):
            return None
        others_answered("the program without a limit")
        return virtual_kib(program)
    finally:
        program.close()


def answered_once_memory_is_back(what, bound=SETUP_S):
    """A new raw, PyVISA and HiSLIP client each answer *IDN? within bound: while the memory the
    non-readers held is not yet given back, a message may still fail (-225, no reply), so a
    fresh client asks again until the bound."""
    for name, client_type in (("a raw client", Raw), ("a PyVISA client", Visa), ("a HiSLIP client", HiSlip)):
        deadline = time.monotonic() + bound
        reply = None
        while reply != IDN and time.monotonic() < deadline:
            try:
                client = client_type()
            except Exception as error:  # a refused or unanswered connection
                reply = "%s: %s" % (type(error).__name__, error)
                time.sleep(0.2)
                continue
            try:
                reply = client.query("*IDN?", ANSWER_S)
            except Exception as error:  # a time-out or a closed connection
                reply = "%s: %s" % (type(error).__name__, error)
            finally:
                client.close()
        check(reply == IDN, "%s: %s is answered within %.0f s (got %r)" % (what, name, bound, reply[:120]))


def check_memory_limit(path, non_readers=8, extra_mib=40):
    what = "non-readers under a memory limit"
    if sanitized(path):
        print("%s: skipped, the program is built with a sanitizer" % what)
        return SKIPPED
    size = serving_size_kib(path)
    if size is None:
        return None
    limit = size * 1024 + extra_mib * 1024 * 1024

    def limit_address_space():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    program = velgor_checks.Program(path, preexec_fn=limit_address_space)
    readers = []
    try:
        if not check(program.wait_for_ports(), "%s: ports listen" % what):
            return None
        for _ in range(non_readers):
            reader = Raw(receive_buffer=4096)
            readers.append(reader)
            if not check(define_macro(reader, "NRBIG", BIG_MACRO), "%s: a non-reader defines its macro" % what):
                return None
            reader.send(big_reply_query())
        # Until their windows and the server's send buffers are full.
        time.sleep(2.0)
        others_answered("%s (%d MiB above %d KiB)" % (what, extra_mib, size))
        alive = program.process.poll() is None
        check(alive, "%s: the program lives on at %r KiB of %d (exit code %r, stderr %r)"
              % (what, virtual_kib(program), limit // 1024, program.process.poll(), program.errors()[-300:]))
        for reader in readers:
            reader.close()
        readers = []
        if alive:
            answered_once_memory_is_back(what + ", after the non-readers left")
            # The stop is not the subject here: a generous bound.
            stopped_in_time(program, what, SETUP_S)
    finally:
        for reader in readers:
            reader.close()
        program.close()
    return None


CHECKS = {
    "halfmessage": check_half_message,
    "drippers": check_drippers,
    "nonreader": check_non_reader,
    "pipeliner": check_pipeliner,
    "lockwait": check_lock_wait,
    "lockinf": check_lock_inf,
    "lockorder": check_lock_order,
    "parkedclear": check_parked_clear,
    "otherclear": check_other_clear,
    "dropmidreply": check_drop_mid_reply,
    "macroend": check_macro_end,
    "indefblock": check_indefinite_block,
    "splitexpansion": check_split_expansion,
    "ctrllimit": check_control_limit,
    "halfclose": check_half_close,
    "limitreuse": check_limit_reuse,
    "asynctimeout": check_async_timeout,
    "hislipstall": check_hislip_stall,
    "asyncflood": check_async_flood,
    "longturns": check_long_turns,
    "lockmidmessage": check_lock_mid_message,
    "triggerflood": check_trigger_flood,
    "memorylimit": check_memory_limit,
}


def main(argv):
    if len(argv) != 3 or argv[2] not in CHECKS:
        sys.stderr.write(__doc__)
        return 2
    try:
        import pyvisa  # noqa: F401
    except ImportError:
        print("pyvisa is not installed (scripts/setup.sh installs python3-pyvisa)")
        return 77
    try:
        if CHECKS[argv[2]](argv[1]) == SKIPPED and not velgor_checks.failures:
            return SKIPPED
    except Exception as error:  # any failure of a peer is a failed check
        check(False, "%s: %s: %s" % (argv[2], type(error).__name__, error))
    return 1 if velgor_checks.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
