#!/usr/bin/python3
"""Checks of the whole Velgor program, started as scripts/run.sh starts it.

Usage: velgor_checks.py VELGOR CHECK

VELGOR is the built program; CHECK one of
  serve      ports 5045, 5145 and 48810 listen, the console loop writes its line once to a
             file, SIGTERM ends it with 0
  sigint     the same on a terminal, where the spinner turns, ended with SIGINT
  startfail  createServerPlugin throws: "Exception thrown!", the reason on standard error and
             a non-zero exit code
  portbusy   each of 5045, 5145 and 48810 held by another socket in turn: the program
             names the port and the reason, stops by itself with exit code 2, and leaves
             no port listening
  idn        *IDN? over the raw socket (PyVISA) and over HiSLIP (hislip10)
  fixroad    the road of a fix over PyVISA, then over HiSLIP; a refused set form of a fetch
             answers nothing, and a stop keeps the client's errors and enable mask
  rstmeas    *RST during a measurement: one reset, the measurement ends, no error, a new
             measurement starts at once; over PyVISA, then over HiSLIP
  readme     the road-of-a-fix script of README.md, taken from the README and run as it stands
  lockhandover  a raw-socket (PyVISA) and a HiSLIP client at once, in every pairing, through
             a lock hand-over: A locks, B's setting waits while A is served and gets -200 when
             the lock time-out passes or its turn when A releases; B is served after that
  together   rounds of 20 clients (raw socket and HiSLIP mixed) connecting at the same
             moment: every one is served
  fixloss    NFIX 200 at TBET 10 ms (the stand-in at time scale 1, then 0.01): every fix is
             fetched, in order, with no error; 1100 fixes at once (time scale 0.001): each
             fix is fetched or the loss is reported with -350, once
  rstdefaults  *RST and SYST:PRES bring every setting of a table back to its power-on value,
             and *RST;*CLS leaves no fix of the run before to fetch; over raw socket
  manual     the facts that docs/scpi-programming.md states about the running program: the
             shared error queue reset by the last client's close, the help block read with
             PyVISA, the fix line's 182 fields, the service request on bits 10 and 11,
             the log folder, the control port's DCL answer
  threadfail the framework's thread-failure notice (what a framework thread that ends by an
             exception sends), called in the serving program by a debugger: the thread is
             named on standard error and the program stops by itself with exit code 4,
             leaving no port listening (skipped without gdb or where it may not attach)
  connlimit  the soft descriptor limit is raised to the hard one; SCPI connections (raw
             socket and HiSLIP together) are served up to a limit of at least 32 at once,
             the next one of either kind gets its refusal and is closed, the earlier ones
             are still served, and a freed place takes a new client

The program runs without arguments in a temporary working folder of its own
(TEMP points there too) and is always ended before the script returns. Exit
code 0 when every check passed, 1 otherwise, 77 when PyVISA or gdb is missing.
"""

import errno
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "peers"))
import hislip_client  # noqa: E402

PORTS = (5045, 5145, 48810)
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "README.md")
README_BEGIN = "<!-- road-of-a-fix -->\n```python\n"
README_END = "```\n<!-- end of road-of-a-fix -->"
README_RUN_S = 120.0
IDN = "Ostrand,Taviron,999999/999999,12.53.3"
START_WAIT_S = 30.0
STOP_WAIT_S = 20.0
LOOP_TEXT = "Execution loop is running "
TIMEOUT_REPLY = ("I:0,E:1:Measurement Timeout,;;,-1,0,,,,,0,;;,,,,,0,;;,,,,,,,,,,,,0,;;,0,0,;;,0,")

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def listening_ports():
    """Local TCP ports in LISTEN state, from /proc (no connection is made)."""
    ports = set()
    for name in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(name) as table:
                next(table)
                for line in table:
                    fields = line.split()
                    if fields[3] == "0A":
                        ports.add(int(fields[1].rsplit(":", 1)[1], 16))
        except OSError:
            pass
    return ports


class Program:
    """Velgor in its own working folder, its output collected in a file."""

    def __init__(self, path, extra_env=None, preexec_fn=None, terminal=False):
        self.folder = tempfile.mkdtemp(prefix="velgor.")
        env = dict(os.environ)
        env["TEMP"] = self.folder
        env.pop("CORVEL_SCENARIO", None)
        env.pop("CORVEL_TIME_SCALE", None)
        env.update(extra_env or {})
        self.out_path = os.path.join(self.folder, "stdout.txt")
        self.err_path = os.path.join(self.folder, "stderr.txt")
        self.out = open(self.out_path, "wb")
        self.err = open(self.err_path, "wb")
        self.copier = None
        stdout = self.out
        if terminal:
            # Standard output on a pseudo-terminal, copied into the output file.
            master, slave = os.openpty()
            stdout = slave
            self.copier = threading.Thread(target=self.copy_terminal, args=(master,), daemon=True)
        self.process = subprocess.Popen([path], cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                                        stdout=stdout, stderr=self.err,
                                        preexec_fn=preexec_fn)
        if terminal:
            os.close(slave)
            self.copier.start()

    def copy_terminal(self, master):
        while True:
            try:
                data = os.read(master, 4096)
            except OSError:  # the program has closed its side
                break
            if not data:
                break
            self.out.write(data)
            self.out.flush()
        os.close(master)

    def corvel_log(self):
        """The stand-in's log lines (level and text), written below TEMP."""
        try:
            with open(os.path.join(self.folder, "Corvel", "Log", "Corvel.log"), "rb") as f:
                return f.read().decode("latin-1").splitlines()
        except OSError:
            return []

    def output(self):
        """What the program wrote to standard output."""
        with open(self.out_path, "rb") as f:
            return f.read().decode("latin-1")

    def errors(self):
        """What the program wrote to standard error."""
        with open(self.err_path, "rb") as f:
            return f.read().decode("latin-1")

    def wait_for_ports(self):
        deadline = time.monotonic() + START_WAIT_S
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            if set(PORTS) <= listening_ports():
                return True
            time.sleep(0.1)
        return False

    def stop(self, signum=signal.SIGTERM):
        """Sends the signal; the exit code, or None when it did not end in time."""
        if self.process.poll() is None:
            self.process.send_signal(signum)
        try:
            return self.process.wait(timeout=STOP_WAIT_S)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.copier is not None:
            self.copier.join(5)
        self.out.close()
        self.err.close()
        if failures:
            print("---- program output ----\n" + self.output())
            print("---- program errors ----\n" + self.errors())
        shutil.rmtree(self.folder, ignore_errors=True)


def check_served_and_stopped(path, signum, terminal):
    program = Program(path, terminal=terminal)
    try:
        check(program.wait_for_ports(), "ports 5045, 5145 and 48810 listen")
        time.sleep(1.2)
        text = program.output()
        if terminal:
            text = text.replace("\r\n", "\n")  # the terminal's line ends
        check(text.startswith("\n\n"), "an empty line comes first")
        if terminal:
            erase = "\b" * (len(LOOP_TEXT) + 1)
            check(text.startswith("\n\n" + erase + LOOP_TEXT + "\\"), "the loop line begins with \"\\\"")
            check((erase + LOOP_TEXT + "/") in text, "the spinner goes on with \"/\"")
        else:
            check(text == "\n\n" + LOOP_TEXT + "\n",
                  "standard output no terminal: the loop line once, no spinner (%r)" % text[:80])
        code = program.stop(signum)
        check(code == 0, "ended by signal %d with exit code 0 (got %r)" % (signum, code))
        check(not (set(PORTS) & listening_ports()), "no port listens after the stop")
    finally:
        program.close()


def check_start_failure(path):
    folder = tempfile.mkdtemp(prefix="velgor.scenario.")
    scenario = os.path.join(folder, "scenario.txt")
    with open(scenario, "w") as f:
        f.write("create = throw\n")
    program = Program(path, {"CORVEL_SCENARIO": scenario})
    try:
        try:
            code = program.process.wait(timeout=START_WAIT_S)
        except subprocess.TimeoutExpired:
            code = None
        check(code is not None and code != 0, "a start-up failure exits non-zero (got %r)" % code)
        check("Exception thrown!\n" in program.output(), "\"Exception thrown!\" is printed")
        check("Velgor: start-up failed: Corvel: plug-in creation failed\n" in program.errors(),
              "the reason is on standard error (%r)" % program.errors()[-200:])
    finally:
        program.close()
        shutil.rmtree(folder, ignore_errors=True)


THREAD_FAILURE_SYMBOL = "_ZN8QvOrvane19NotifyThreadFailureEPKc"  # QvOrvane::NotifyThreadFailure(const char*)
SKIPPED = 77


def check_thread_failure(path):
    gdb = shutil.which("gdb")
    if gdb is None:
        print("gdb is not installed: the thread-failure check is skipped")
        return SKIPPED
    # gdb places the thread's name in the program with malloc and never frees it: under the
    # leak checker that would be the program's leak.
    asan = os.environ.get("ASAN_OPTIONS", "")
    program = Program(path, {"ASAN_OPTIONS": (asan + ":" if asan else "") + "detect_leaks=0"})
    try:
        if not check(program.wait_for_ports(), "ports listen"):
            return None
        call = "call ((void (*)(const char*))%s)(\"YKT_Probe\")" % THREAD_FAILURE_SYMBOL
        debugger = subprocess.run([gdb, "-p", str(program.process.pid), "-batch", "-nx", "-ex", call],
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        if "ptrace" in debugger.stderr or "Operation not permitted" in debugger.stderr:
            print("gdb may not attach here: the thread-failure check is skipped")
            return SKIPPED
        try:
            code = program.process.wait(timeout=STOP_WAIT_S)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 4, "the program stops by itself with exit code 4 (got %r%s)"
              % (code, "" if code == 4 else "; gdb: %r" % (debugger.stdout[-200:] + debugger.stderr[-200:])))
        check("Velgor: fatal error: thread YKT_Probe ended by an exception; stopping\n" in program.errors(),
              "the thread is named on standard error (%r)" % program.errors()[-200:])
        check(not (set(PORTS) & listening_ports()), "no port listens after the stop")
    finally:
        program.close()
    return None


def check_port_busy(path):
    reason = os.strerror(errno.EADDRINUSE)
    for port in PORTS:
        holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        holder.bind(("0.0.0.0", port))
        holder.listen(1)
        program = Program(path)
        try:
            try:
                code = program.process.wait(timeout=START_WAIT_S)
            except subprocess.TimeoutExpired:
                code = None
            check(code == 2, "port %d held: the program ends by itself with 2 (got %r)" % (port, code))
            text = program.errors()
            check(("Velgor: cannot listen on port %d: %s" % (port, reason)) in text,
                  "port %d held: the port and the reason are named" % port)
            check("Velgor: error: Binding port to IPv4 server socket for " in text,
                  "port %d held: the error report reaches standard error" % port)
            check(not ((set(PORTS) - {port}) & listening_ports()), "port %d held: no other port listens after" % port)
        finally:
            program.close()
            holder.close()


def open_visa():
    import pyvisa
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource("TCPIP::127.0.0.1::5045::SOCKET")
    inst.read_termination = "\n"
    inst.write_termination = "\n"
    inst.timeout = 5000
    return rm, inst


class HiSlipSession:
    """One HiSLIP session on hislip10 for several requests in turn."""

    def __init__(self):
        self.sync = hislip_client.connect("127.0.0.1", 48810)
        hislip_client.send_message(self.sync, hislip_client.INITIALIZE, 0,
                                   (hislip_client.PROTOCOL_1_0 << 16) | hislip_client.CLIENT_VENDOR, b"hislip10")
        message_type, _, parameter, _ = hislip_client.receive_message(self.sync)
        if message_type != hislip_client.INITIALIZE_RESPONSE:
            raise hislip_client.ProtocolError("no InitializeResponse")
        self.asynchronous = hislip_client.connect("127.0.0.1", 48810)
        hislip_client.send_message(self.asynchronous, hislip_client.ASYNC_INITIALIZE, 0, parameter & 0xFFFF)
        if hislip_client.receive_message(self.asynchronous)[0] != hislip_client.ASYNC_INITIALIZE_RESPONSE:
            raise hislip_client.ProtocolError("no AsyncInitializeResponse")
        self.message_id = hislip_client.FIRST_MESSAGE_ID
        # RMT-delivered: set on the first message after a whole response was read.
        self.rmt_delivered = False

    def write(self, text):
        hislip_client.send_message(self.sync, hislip_client.DATA_END, 1 if self.rmt_delivered else 0,
                                   self.message_id, text.encode("latin-1"))
        self.rmt_delivered = False
        self.message_id = (self.message_id + 2) & 0xFFFFFFFF

    def query(self, text):
        self.write(text)
        return self.read()

    def read(self):
        reply = b""
        while True:
            message_type, _, _, payload = hislip_client.receive_message(self.sync)
            reply += payload
            if message_type == hislip_client.DATA_END:
                self.rmt_delivered = True
                return reply.decode("latin-1").rstrip("\n")

    def close(self):
        self.asynchronous.close()
        self.sync.close()


class VisaSession:
    def __init__(self):
        self.rm, self.inst = open_visa()

    def write(self, text):
        self.inst.write(text)

    def query(self, text):
        return self.inst.query(text)

    def read(self):
        return self.inst.read()

    def close(self):
        self.inst.close()
        self.rm.close()


class RawSocketSession:
    """One raw-socket connection on 5045, plain bytes without PyVISA."""

    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", 5045), timeout=10.0)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.pending = b""

    def query(self, text):
        self.sock.sendall(text.encode("latin-1") + b"\n")
        while b"\n" not in self.pending:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("closed by the server")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("latin-1")

    def rest_until_closed(self):
        """The bytes after the last line, up to the end of the connection."""
        rest = self.pending
        while True:
            chunk = self.sock.recv(4096)
            if not chunk:
                return rest
            rest += chunk

    def close(self):
        self.sock.close()


RAW_REFUSAL = "ERROR: Out of resources (too many open remote connections)."
HISLIP_REFUSAL = "FatalError 4: HiSLIP initialization error: too many connections"


def check_together(path, rounds=10, clients=20):
    program = Program(path)
    try:
        if not check(program.wait_for_ports(), "ports listen"):
            return
        for n in range(rounds):
            barrier = threading.Barrier(clients)
            results = [None] * clients
            sessions = []

            def client(i):
                session_type = HiSlipSession if i % 2 else RawSocketSession
                try:
                    barrier.wait(timeout=30)
                    session = session_type()
                    sessions.append(session)
                    results[i] = session.query("*IDN?")
                except Exception as error:  # a refusal or any failure of the client
                    results[i] = "%s: %s" % (type(error).__name__, error)

            threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(60)
            for session in sessions:
                session.close()
            wrong = [r for r in results if r != IDN]
            check(not wrong, "round %d: %d clients connecting at once are all served (%r)" % (n + 1, clients, wrong[:3]))
        check(program.stop() == 0, "SIGTERM ends it with 0")
    finally:
        program.close()


def open_hislip_or_refusal():
    """A served HiSLIP session and None, or None and the refusal's text."""
    try:
        session = HiSlipSession()
    except hislip_client.ProtocolError as error:
        return None, str(error)
    reply = session.query("*IDN?")
    if reply != IDN:
        session.close()
        raise hislip_client.ProtocolError("unexpected reply %r" % reply)
    return session, None


def lower_soft_descriptor_limit():
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(1024, hard), hard))


def descriptor_limits(pid):
    """(soft, hard) of "Max open files" in /proc/PID/limits."""
    with open("/proc/%d/limits" % pid) as f:
        for line in f:
            if line.startswith("Max open files"):
                fields = line.split()
                return fields[3], fields[4]
    return None


def check_connection_limit(path, raw_clients=16, bound=200):
    program = Program(path, preexec_fn=lower_soft_descriptor_limit)
    sessions = []
    try:
        if not check(program.wait_for_ports(), "ports listen"):
            return
        soft, hard = descriptor_limits(program.process.pid)
        check(soft == hard, "the soft descriptor limit is raised to the hard one (%s, %s)" % (soft, hard))
        for _ in range(raw_clients):
            session = RawSocketSession()
            sessions.append(session)
            if not check(session.query("*IDN?") == IDN, "raw client %d is served" % len(sessions)):
                return
        # HiSLIP sessions on top of the raw clients, until one is refused.
        refusal = None
        while len(sessions) < bound:
            session, refusal = open_hislip_or_refusal()
            if refusal is not None:
                break
            sessions.append(session)
        served = len(sessions)
        if not check(refusal is not None, "a client past the limit is refused (%d served)" % served):
            return
        check(served >= 32, "at least 32 clients are served at once (%d)" % served)
        check(refusal == HISLIP_REFUSAL, "the HiSLIP client past the limit gets FatalError 4 (%r)" % refusal)
        # A raw client past the limit is refused as soon as it connects (it sends nothing, so
        # that the server closes a connection without unread bytes).
        raw = RawSocketSession()
        try:
            rest = raw.rest_until_closed()
        except OSError as error:
            rest = "%s: %s" % (type(error).__name__, error)
        raw.close()
        check(rest == (RAW_REFUSAL + "\n\0").encode("latin-1"),
              "the raw client past the limit gets the refusal text with its zero byte and is closed (%r)" % rest)
        wrong = []
        for session in sessions:
            try:
                reply = session.query("*IDN?")
            except Exception as error:  # a closed connection or a time-out
                reply = "%s: %s" % (type(error).__name__, error)
            if reply != IDN:
                wrong.append(reply)
        check(not wrong, "the %d earlier clients are still served (%r)" % (len(sessions), wrong[:3]))
        # A freed place takes a new client once the server has seen the raw client go.
        sessions.pop(0).close()
        for _ in range(50):
            session, refusal = open_hislip_or_refusal()
            if session is not None:
                sessions.append(session)
                break
            time.sleep(0.1)
        check(refusal is None, "a freed place takes a new HiSLIP client (%r)" % refusal)
        for session in sessions:
            session.close()
        sessions = []
        check(program.stop() == 0, "SIGTERM ends it with 0")
    finally:
        for session in sessions:
            session.close()
        program.close()


def check_idn(path):
    program = Program(path)
    try:
        if not check(program.wait_for_ports(), "ports listen"):
            return
        for name, session_type in (("raw socket", VisaSession), ("HiSLIP", HiSlipSession)):
            session = session_type()
            try:
                check(session.query("*IDN?") == IDN, "*IDN? over %s" % name)
            finally:
                session.close()
        check(program.stop() == 0, "SIGTERM ends it with 0")
    finally:
        program.close()


def wait_for_condition(session, wanted, bound_s=30.0):
    """Polls STAT:QUES:COND? every 0.25 s until it answers wanted; the last answer."""
    deadline = time.monotonic() + bound_s
    condition = session.query("STAT:QUES:COND?")
    while condition != wanted and time.monotonic() < deadline:
        time.sleep(0.25)
        condition = session.query("STAT:QUES:COND?")
    return condition


def road_of_a_fix(session, name):
    for command in ("*RST;*CLS", "CONF:LBS:LBS:SIGP LPP", "CONF:GNSS:LBS:TRAN:PLAN CPL",
                    "CONF:GNSS:LBS:REFL \"48.1,11.5,520,48.1,11.5,520,10,0\"", "CONF:GNSS:NFIX 3",
                    "CONF:GNSS:TBET 1000", "INIT:GNSS:MEAS:FIX"):
        session.write(command)
    # The stand-in makes one fix a second and the server queues what each poll finds, so
    # bit 11 may announce one fix or several; fetching the last queued one clears it until
    # the next arrives. A client therefore waits for the bit before every fetch.
    for n in range(3):
        condition = wait_for_condition(session, "2048")
        if not check(condition == "2048", "%s: STAT:QUES:COND? reaches 2048 before fix %d (last %r)"
                     % (name, n + 1, condition)):
            return
        reply = session.query("FETC:GNSS:MEAS:FIX?")
        check(reply.startswith("I:") and ",48.1,11.5,520," in reply, "%s: fix %d %r" % (name, n + 1, reply[:80]))
    reply = session.query("FETC:GNSS:MEAS:FIX?")
    check(reply == TIMEOUT_REPLY, "%s: the fourth reply is the time-out record (got %r)" % (name, reply))
    condition = session.query("STAT:QUES:COND?")
    check(condition == "0", "%s: STAT:QUES:COND? is 0 after the last fix (got %r)" % (name, condition))
    error = session.query("SYST:ERR?")
    check(error == "0,\"No error\"", "%s: SYST:ERR? has no error (got %r)" % (name, error))


def replies_stay_in_step(session, name):
    """A refused set form answers nothing; a stop leaves the client's errors and enables."""
    for command in ("CONF:GNSS:NFIX 3", "INIT:GNSS:MEAS:FIX"):
        session.write(command)
    condition = wait_for_condition(session, "2048")
    if not check(condition == "2048", "%s: fixes arrive (last %r)" % (name, condition)):
        return
    session.write("FETC:POS:LBS:FIX GNSS")
    reply = session.query("*OPC?")
    check(reply == "1", "%s: *OPC? after the set form of a fetch answers 1 (got %r)" % (name, reply[:80]))
    error = session.query("SYST:ERR?")
    check(error.startswith("-103,"), "%s: the set form of a fetch is refused (got %r)" % (name, error))
    session.write("STAT:QUES:ENAB 3072")
    session.write("CONF:GNSS:NFIX -1")
    session.write("STOP:GNSS:MEAS:FIX")
    enable = session.query("STAT:QUES:ENAB?")
    check(enable == "3072", "%s: STOP keeps the enable mask (got %r)" % (name, enable))
    error = session.query("SYST:ERR?")
    check(error.startswith("-222,"), "%s: STOP keeps the error queue (got %r)" % (name, error))
    session.write("STAT:QUES:ENAB 0")
    error = session.query("SYST:ERR?")
    check(error == "0,\"No error\"", "%s: no further error (got %r)" % (name, error))


def check_fix_road(path):
    program = Program(path)
    try:
        if not check(program.wait_for_ports(), "ports listen"):
            return
        for name, session_type in (("raw socket", VisaSession), ("HiSLIP", HiSlipSession)):
            session = session_type()
            try:
                road_of_a_fix(session, name)
                replies_stay_in_step(session, name)
            finally:
                session.close()
        check(program.stop() == 0, "SIGTERM ends it with 0")
    finally:
        program.close()


def fetch_until_timeout(session, bound=100):
    """Fetches until the time-out record; the number of fixes fetched."""
    for n in range(bound):
        if session.query("FETC:GNSS:MEAS:FIX?") == TIMEOUT_REPLY:
            return n
    return bound


def reset_during_measurement(program, session, name):
    """*RST while fixes arrive, then a new measurement; the checks of one session."""
    first_line = len(program.corvel_log())
    for command in ("CONF:LBS:LBS:SIGP LPP", "CONF:GNSS:LBS:TRAN:PLAN CPL",
                    "CONF:GNSS:LBS:REFL \"48.1,11.5,520,48.1,11.5,520,10,0\"", "CONF:GNSS:NFIX 64",
                    "CONF:GNSS:TBET 1000", "INIT:GNSS:MEAS:FIX"):
        session.write(command)
    condition = wait_for_condition(session, "2048")
    if not check(condition == "2048", "%s: fixes arrive (last %r)" % (name, condition)):
        return
    session.write("*RST")
    error = session.query("SYST:ERR?")
    check(error == "0,\"No error\"", "%s: *RST during the measurement enters no error (got %r)" % (name, error))
    fetch_until_timeout(session)
    # Shows that nothing arrives any more: two polling cycles of the measurement.
    time.sleep(2.5)
    condition = session.query("STAT:QUES:COND?")
    check(condition == "0", "%s: no fix arrives after the reset (STAT:QUES:COND? %r)" % (name, condition))
    reply = session.query("FETC:GNSS:MEAS:FIX?")
    check(reply == TIMEOUT_REPLY, "%s: the queue stays empty after the reset (got %r)" % (name, reply[:80]))
    lines = program.corvel_log()[first_line:]
    starts = [n for n, line in enumerate(lines) if line.endswith("ResetConfig() Start")]
    check(len(starts) == 1, "%s: one reset of the configuration (%d)" % (name, len(starts)))
    check(any(line.endswith("MeasurementThreadLpp() Stop") for line in lines[starts[0]:] if starts),
          "%s: the measurement thread ends after the reset" % name)
    check(not any(line.endswith("Close Measr Thread") for line in lines),
          "%s: the reset's stop does not give up on the thread" % name)
    # The reset brought back the defaults: the session is configured again.
    for command in ("CONF:LBS:LBS:SIGP LPP", "CONF:GNSS:LBS:TRAN:PLAN CPL",
                    "CONF:GNSS:LBS:REFL \"48.1,11.5,520,48.1,11.5,520,10,0\"", "CONF:GNSS:NFIX 3",
                    "CONF:GNSS:TBET 1000", "INIT:GNSS:MEAS:FIX"):
        session.write(command)
    condition = wait_for_condition(session, "2048")
    check(condition == "2048", "%s: a new measurement after the reset delivers fixes (last %r)" % (name, condition))
    reply = session.query("FETC:GNSS:MEAS:FIX?")
    check(reply.startswith("I:") and ",48.1,11.5,520," in reply, "%s: its fix %r" % (name, reply[:80]))
    session.write("STOP:GNSS:MEAS:FIX")
    error = session.query("SYST:ERR?")
    check(error == "0,\"No error\"", "%s: the new measurement enters no error (got %r)" % (name, error))


def drain_errors(session):
    """The error queue's entries up to 0,"No error"."""
    errors = []
    for _ in range(50):
        error = session.query("SYST:ERR?")
        if error.startswith("0,"):
            break
        errors.append(error)
    return errors


def fetch_run(session, amount, interval_ms, bound_s=240.0, quiet_s=30.0):
    """Runs a measurement of amount fixes and fetches until they are all in or nothing more
    comes for quiet_s; the response times of the fixes fetched, in order."""
    for command in ("*RST;*CLS", "CONF:LBS:LBS:SIGP LPP", "CONF:GNSS:LBS:TRAN:PLAN CPL",
                    "CONF:GNSS:LBS:REFL \"48.1,11.5,520,48.1,11.5,520,10,0\"", "CONF:GNSS:NFIX %d" % amount,
                    "CONF:GNSS:TBET %d" % interval_ms, "INIT:GNSS:MEAS:FIX"):
        session.query(command + ";*OPC?")
    times = []
    deadline = time.monotonic() + bound_s
    idle_since = None
    while len(times) < amount and time.monotonic() < deadline:
        reply = session.query("FETC:GNSS:MEAS:FIX?")
        if reply != TIMEOUT_REPLY:
            times.append(int(reply.split(",")[3]))
            idle_since = None
            continue
        # Nothing queued: the run is over once the server's polls found nothing more for
        # a while (converting a large batch takes many seconds under the sanitizers, and a
        # stop while it converts would end by its time-out).
        if idle_since is None:
            idle_since = time.monotonic()
        elif time.monotonic() - idle_since > quiet_s:
            break
        time.sleep(0.05)
    session.query("STOP:GNSS:MEAS:FIX;*OPC?")
    return times


def check_fix_loss(path):
    for scale in ("1", "0.01"):
        program = Program(path, {"CORVEL_TIME_SCALE": scale})
        try:
            if not check(program.wait_for_ports(), "ports listen"):
                continue
            session = RawSocketSession()
            try:
                times = fetch_run(session, 200, 10)
                check(times == [10 * k for k in range(1, 201)],
                      "time scale %s: the 200 fixes of TBET 10 are all fetched, in order (%d, first %r)" %
                      (scale, len(times), times[:3]))
                errors = drain_errors(session)
                check(not errors, "time scale %s: no error (%r)" % (scale, errors))
            finally:
                session.close()
            check(program.stop() == 0, "time scale %s: SIGTERM ends it with 0" % scale)
        finally:
            program.close()
    # More fixes at once than the fix queue holds: what is not fetched is reported.
    program = Program(path, {"CORVEL_TIME_SCALE": "0.001"})
    try:
        if not check(program.wait_for_ports(), "ports listen"):
            return
        session = RawSocketSession()
        try:
            times = fetch_run(session, 1100, 10)
            errors = drain_errors(session)
            overflows = [e for e in errors if e.startswith("-350,")]
            check(times == sorted(times) and len(set(times)) == len(times),
                  "1100 fixes at once: the fixes fetched come in order (%d)" % len(times))
            check(len(times) == 1100 or len(overflows) == 1,
                  "1100 fixes at once: %d fetched, the loss reported once with -350 (%r)" % (len(times), errors))
            check(len(errors) == len(overflows), "1100 fixes at once: no other error (%r)" % errors)
        finally:
            session.close()
        check(program.stop() == 0, "SIGTERM ends it with 0")
    finally:
        program.close()


# Settings that *RST brings back: the query, and set forms of which at least one changes it.
RESET_SETTINGS = (
    ("CONF:GNSS:NFIX?", ("CONF:GNSS:NFIX 7", "CONF:GNSS:NFIX 3")),
    ("CONF:GNSS:TBET?", ("CONF:GNSS:TBET 2000", "CONF:GNSS:TBET 1000")),
    ("CONF:GNSS:LBS:REFL?", ("CONF:GNSS:LBS:REFL \"48.1,11.5,520,48.1,11.5,520,10,0\"",)),
    ("CONF:OTD:BS:REFL?", ("CONF:OTD:BS:REFL \"1,2,3\"",)),
    ("CONF:LBS:LBS:SIGP?", ("CONF:LBS:LBS:SIGP LPP", "CONF:LBS:LBS:SIGP RRLP")),
    ("CONF:GNSS:LBS:TRAN:PLAN?", ("CONF:GNSS:LBS:TRAN:PLAN UPL", "CONF:GNSS:LBS:TRAN:PLAN CPL")),
    ("CONF:GNSS:LBS:RESP?", ("CONF:GNSS:LBS:RESP 20", "CONF:GNSS:LBS:RESP 30")),
)


def reset_restores_settings(session, reset):
    """Each setting of the table changed, then the reset: the power-on values again."""
    power_on = [session.query(query) for query, _ in RESET_SETTINGS]
    for (query, settings), before in zip(RESET_SETTINGS, power_on):
        changed = None
        for setting in settings:
            session.query(setting + ";*OPC?")
            changed = session.query(query)
            if changed != before:
                break
        check(changed != before, "%s: %s can be changed from %r (%r)" % (reset, query, before, changed))
    errors = drain_errors(session)
    check(not errors, "%s: the settings are taken without error (%r)" % (reset, errors))
    session.query(reset + ";*OPC?")
    after = [session.query(query) for query, _ in RESET_SETTINGS]
    for (query, _), was, now in zip(RESET_SETTINGS, power_on, after):
        check(now == was, "%s: %s answers its power-on value %r (%r)" % (reset, query, was, now))


def check_reset_defaults(path):
    program = Program(path, {"CORVEL_TIME_SCALE": "0.01"})
    try:
        if not check(program.wait_for_ports(), "ports listen"):
            return
        session = RawSocketSession()
        try:
            reset_restores_settings(session, "*RST")
            reset_restores_settings(session, "SYST:PRES")
            # A run whose fixes are not fetched, then *RST;*CLS: nothing of it is left.
            for command in ("CONF:LBS:LBS:SIGP LPP", "CONF:GNSS:LBS:TRAN:PLAN CPL",
                            "CONF:GNSS:LBS:REFL \"48.1,11.5,520,48.1,11.5,520,10,0\"", "CONF:GNSS:NFIX 5",
                            "CONF:GNSS:TBET 1000", "INIT:GNSS:MEAS:FIX"):
                session.query(command + ";*OPC?")
            condition = wait_for_condition(session, "2048")
            check(condition == "2048", "fixes of the run before wait (%r)" % condition)
            session.query("*RST;*CLS;*OPC?")
            condition = session.query("STAT:QUES:COND?")
            check(condition == "0", "after *RST;*CLS no fix bit is set (%r)" % condition)
            reply = session.query("FETC:GNSS:MEAS:FIX?")
            check(reply == TIMEOUT_REPLY, "after *RST;*CLS no fix is left to fetch (%r)" % reply[:60])
            time.sleep(2.5)  # two polls of the measurement thread, were it still running
            reply = session.query("FETC:GNSS:MEAS:FIX?")
            check(reply == TIMEOUT_REPLY, "nor does one come later (%r)" % reply[:60])
            errors = drain_errors(session)
            check(not errors, "no error (%r)" % errors)
        finally:
            session.close()
        check(program.stop() == 0, "SIGTERM ends it with 0")
    finally:
        program.close()


def check_manual(path):
    program = Program(path, {"CORVEL_TIME_SCALE": "0.01"})
    try:
        if not check(program.wait_for_ports(), "ports listen"):
            return
        # One instrument: the error and its query in one message; a second connection
        # after the first one's close (the last client) finds the queue reset.
        # The last client's close presets the SCPI registers and the lock time-out; *ESE stays.
        first = RawSocketSession()
        check(first.query("BOGUS;:SYST:ERR?") == '-113,"Undefined header;BOGUS"',
              "the error and its query in one message")
        first.sock.sendall(b"BOGUS;*ESE 12;:STAT:QUES:ENAB 8;:SYST:LOCK:TIM 500\n")
        first.query("*OPC?")
        first.close()
        time.sleep(0.5)
        second = RawSocketSession()
        error = second.query("SYST:ERR?")
        check(error == '0,"No error"', "after the last client's close the error is gone (%r)" % error)
        kept = second.query("*ESE?;:STAT:QUES:ENAB?;:SYST:LOCK:TIM?")
        check(kept == "12;0;2000", "*ESE stays, the enables and the lock time-out are preset (%r)" % kept)
        # A refused setting sets no QUEStionable bit.
        refused = second.query("*ESE 0;*CLS;:CONF:GNSS:TBET 70000;:SYST:ERR?;:STAT:QUES:EVEN?")
        check(refused == '-222,"Data out of range;:CONF:GNSS:TBET 70000";0',
              "a refused setting is -222 and sets no QUEStionable bit (%r)" % refused)
        second.close()

        rm, inst = open_visa()
        try:
            data = inst.query_binary_values("SYST:HELP:HEAD?", datatype="s", container=bytes)
            check(b"\n*IDN?/qonly/\n" in data, "the help block reads with query_binary_values (%d bytes)" % len(data))
            check(data.startswith(b"\n") and b"\n\n" not in data[1:],
                  "the header listing is an empty line, then one header a line")
            folder = inst.query("FETC:GNSS:LOGD?")
            check(folder == os.path.join(program.folder, "Corvel", "Log"),
                  "the log folder is TEMP/Corvel/Log (%r)" % folder)
            for command in ("*RST;*CLS", "CONF:LBS:LBS:SIGP LPP", "CONF:GNSS:LBS:TRAN:PLAN CPL",
                            "CONF:GNSS:LBS:REFL \"48.1,11.5,520,48.1,11.5,520,10,0\"", "CONF:GNSS:NFIX 3",
                            "CONF:GNSS:TBET 1000", "*CLS;STAT:QUES:ENAB 3072;*SRE 8", "INIT:GNSS:MEAS:FIX"):
                inst.write(command)
            check(inst.query("*SRQ? 30000") == "1", "the service request comes with the first fixes")
            check(int(inst.query("STAT:QUES:COND?")) & 3072 != 0, "bit 10 or 11 stands")
            fix = inst.query("FETC:GNSS:MEAS:FIX?")
            check(len(fix.split(",")) == 182, "the stand-in's fix line holds 182 fields (%d)" % len(fix.split(",")))
            check(fix.count(",") == 181 and fix.endswith(","), "181 commas, the last one ending the line")
            inst.write("STOP:GNSS:MEAS:FIX")
            check(inst.query("SYST:ERR?") == '0,"No error"', "no error")
            # An answer left unread in an open connection (a query cut by Ctrl-C): the
            # control port's DCL clears the server's side, clear() the client's buffer.
            inst.write("*IDN?")
            time.sleep(0.3)
            control = socket.create_connection(("127.0.0.1", 5145), timeout=10.0)
            try:
                control.sendall(b"DCL\n")
                check(control.recv(16) == b"DCL\n", "the control port answers DCL")
            finally:
                control.close()
            inst.clear()
            reply = inst.query("*OPC?")
            check(reply == "1", "after DCL and clear() the next query reads its own answer (%r)" % reply)
        finally:
            inst.close()
            rm.close()
        check(program.stop() == 0, "SIGTERM ends it with 0")
    finally:
        program.close()


def check_reset_during_measurement(path):
    program = Program(path)
    try:
        if not check(program.wait_for_ports(), "ports listen"):
            return
        for name, session_type in (("raw socket", VisaSession), ("HiSLIP", HiSlipSession)):
            session = session_type()
            try:
                reset_during_measurement(program, session, name)
            finally:
                session.close()
        check(program.stop() == 0, "SIGTERM ends it with 0")
    finally:
        program.close()


def readme_script():
    """The script between the README's road-of-a-fix marks, or None."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    begin = text.find(README_BEGIN)
    end = text.find(README_END, begin + 1)
    if begin < 0 or end < 0:
        return None
    return text[begin + len(README_BEGIN):end]


def check_readme_road(path):
    script = readme_script()
    if not check(script is not None, "README.md holds the road-of-a-fix script between its marks"):
        return
    program = Program(path)
    try:
        if not check(program.wait_for_ports(), "ports listen"):
            return
        script_path = os.path.join(program.folder, "road_of_a_fix.py")
        with open(script_path, "w", encoding="utf-8") as f:
            f.write(script)
        try:
            run = subprocess.run(["/usr/bin/python3", script_path], cwd=program.folder, capture_output=True,
                                 text=True, timeout=README_RUN_S)
            code, out, err = run.returncode, run.stdout, run.stderr
        except subprocess.TimeoutExpired as expired:
            code, out, err = None, expired.stdout or "", expired.stderr or ""
        print(out + err, end="")
        check(code == 0, "the README's script ends with 0 (got %r)" % code)
        lines = out.splitlines()
        check(any(line.startswith("fix 3: latitude 48.1, longitude 11.5, altitude 520") for line in lines),
              "it fetches three fixes at the reference position")
        check("empty queue: I:0,E:1:Measurement Timeout" in lines, "it shows the Measurement Timeout line")
        check('error queue: 0,"No error"' in lines, "it ends without error")
        check(program.stop() == 0, "SIGTERM ends it with 0")
    finally:
        program.close()


def lock_hand_over(owner, other, name):
    """A (owner) locks; B (other) is answered at once where the lock allows it, waits
    otherwise while A is served, and gets -200 after the time-out or its turn after A's
    release."""
    if not check(owner.query("SYST:LOCK:REQ?") == "1", "%s: A gets the lock" % name):
        return
    released = False
    try:
        check(other.query("SYST:LOCK:REQ?") == "0", "%s: B's lock request answers 0 at once" % name)
        check(other.query("*IDN?") == IDN, "%s: B's *IDN? answers under the lock" % name)
        # The lock time-out is the manager's, shared by both in single mode.
        other.write("SYST:LOCK:TIM 500;*ESE 8;*IDN?")
        check(owner.query("*OPC?") == "1", "%s: A is served while B waits" % name)
        check(other.read() == IDN, "%s: the rest of B's message runs after the time-out" % name)
        error = other.query("SYST:ERR?")
        check(error == "-200,\"Execution error;Instrument locked\"", "%s: B's setting got -200 (got %r)"
              % (name, error))
        other.write("SYST:LOCK:TIM 10000;*ESE 4;*ESE?")
        check(owner.query("*ESE?") == "0", "%s: A is served while B waits again" % name)
        owner.write("SYST:LOCK:REL")
        released = True
        reply = other.read()
        check(reply == "4", "%s: B's setting runs after A's release (got %r)" % (name, reply))
        error = other.query("SYST:LOCK:TIM 2000;*ESE 0;:SYST:ERR?")
        check(error == "0,\"No error\"", "%s: B is served after the release (got %r)" % (name, error))
    finally:
        # The error queue is the one manager's: nothing is left for the next pairing.
        if not released:
            owner.write("SYST:LOCK:REL")
        owner.query("*CLS;*OPC?")


def check_lock_hand_over(path):
    program = Program(path)
    try:
        if not check(program.wait_for_ports(), "ports listen"):
            return
        pairs = (("raw socket A, HiSLIP B", VisaSession, HiSlipSession),
                 ("HiSLIP A, raw socket B", HiSlipSession, VisaSession),
                 ("raw socket A and B", VisaSession, VisaSession),
                 ("HiSLIP A and B", HiSlipSession, HiSlipSession))
        for name, owner_type, other_type in pairs:
            owner = owner_type()
            other = other_type()
            try:
                lock_hand_over(owner, other, name)
            except Exception as error:  # a failed pairing does not stop the others
                check(False, "%s: %s: %s" % (name, type(error).__name__, error))
            finally:
                other.close()
                owner.close()
        check(program.stop() == 0, "SIGTERM ends it with 0")
    finally:
        program.close()


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    path, which = argv[1], argv[2]
    if which in ("idn", "fixroad", "rstmeas", "readme", "lockhandover", "manual"):
        try:
            import pyvisa  # noqa: F401
        except ImportError:
            print("pyvisa is not installed (scripts/setup.sh installs python3-pyvisa)")
            return 77
    checks = {
        "serve": lambda: check_served_and_stopped(path, signal.SIGTERM, False),
        "sigint": lambda: check_served_and_stopped(path, signal.SIGINT, True),
        "startfail": lambda: check_start_failure(path),
        "portbusy": lambda: check_port_busy(path),
        "idn": lambda: check_idn(path),
        "fixroad": lambda: check_fix_road(path),
        "rstmeas": lambda: check_reset_during_measurement(path),
        "readme": lambda: check_readme_road(path),
        "lockhandover": lambda: check_lock_hand_over(path),
        "together": lambda: check_together(path),
        "connlimit": lambda: check_connection_limit(path),
        "threadfail": lambda: check_thread_failure(path),
        "fixloss": lambda: check_fix_loss(path),
        "rstdefaults": lambda: check_reset_defaults(path),
        "manual": lambda: check_manual(path),
    }
    if which not in checks:
        sys.stderr.write(__doc__)
        return 2
    try:
        if checks[which]() == SKIPPED and not failures:
            return SKIPPED
    except Exception as error:  # any failure of a peer is a failed check
        check(False, "%s: %s: %s" % (which, type(error).__name__, error))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
