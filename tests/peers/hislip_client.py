#!/usr/bin/python3
"""A minimal HiSLIP 1.0 client (IVI-6.1) for checking a server from outside.

It opens a session the way the standard describes it: the synchronous
connection sends Initialize with the sub-address, the InitializeResponse
carries the session ID, and a second connection binds itself to that session
with AsyncInitialize. A request goes out as one DataEnd message; the reply is
collected up to its DataEnd. The result is printed as one JSON object.

With REQUEST "--checks" it runs two sessions, A and B, through the
asynchronous services of the standard: the maximum message size exchange,
remote/local control, service requests and the status query, device clear,
and exclusive and shared locks with the lock information.

Usage: hislip_client.py HOST PORT SUBADDRESS [REQUEST | --checks]
"""

import json
import socket
import struct
import sys

# IVI-6.1 message header: "HS", type, control code, 32-bit parameter,
# 64-bit payload length, all fields big-endian.
HEADER = struct.Struct(">2sBBIQ")

INITIALIZE = 0
INITIALIZE_RESPONSE = 1
FATAL_ERROR = 2
ERROR = 3
DATA = 6
DATA_END = 7
DEVICE_CLEAR_COMPLETE = 8
DEVICE_CLEAR_ACKNOWLEDGE = 9
ASYNC_LOCK = 4
ASYNC_LOCK_RESPONSE = 5
ASYNC_REMOTE_LOCAL_CONTROL = 10
ASYNC_REMOTE_LOCAL_RESPONSE = 11
ASYNC_MAXIMUM_MESSAGE_SIZE = 15
ASYNC_MAXIMUM_MESSAGE_SIZE_RESPONSE = 16
ASYNC_INITIALIZE = 17
ASYNC_INITIALIZE_RESPONSE = 18
ASYNC_DEVICE_CLEAR = 19
ASYNC_SERVICE_REQUEST = 20
ASYNC_STATUS_QUERY = 21
ASYNC_STATUS_RESPONSE = 22
ASYNC_DEVICE_CLEAR_ACKNOWLEDGE = 23
ASYNC_LOCK_INFO = 24
ASYNC_LOCK_INFO_RESPONSE = 25

# The 16-byte header counts in the maximum message size.
SIZE = struct.Struct(">Q")

PROTOCOL_1_0 = 0x0100
CLIENT_VENDOR = 0x5059  # "PY"
FIRST_MESSAGE_ID = 0xFFFFFF00
TIMEOUT_S = 5.0


class ProtocolError(Exception):
    pass


def receive_exactly(sock, count):
    chunks = []
    while count > 0:
        chunk = sock.recv(count)
        if not chunk:
            raise ProtocolError("connection closed by the server")
        chunks.append(chunk)
        count -= len(chunk)
    return b"".join(chunks)


def send_message(sock, message_type, control, parameter, payload=b""):
    sock.sendall(HEADER.pack(b"HS", message_type, control, parameter, len(payload)) + payload)


def receive_message(sock):
    prologue, message_type, control, parameter, length = HEADER.unpack(receive_exactly(sock, HEADER.size))
    if prologue != b"HS":
        raise ProtocolError("bad prologue %r" % prologue)
    payload = receive_exactly(sock, length) if length else b""
    if message_type in (FATAL_ERROR, ERROR):
        raise ProtocolError("%s %d: %s" % ("FatalError" if message_type == FATAL_ERROR else "Error", control,
                                            payload.decode("latin-1")))
    return message_type, control, parameter, payload


def connect(host, port):
    sock = socket.create_connection((host, port), timeout=TIMEOUT_S)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


class Session:
    """One client session: the synchronous and the asynchronous connection."""

    def __init__(self, host, port, subaddress):
        self.sync = connect(host, port)
        send_message(self.sync, INITIALIZE, 0, (PROTOCOL_1_0 << 16) | CLIENT_VENDOR, subaddress.encode("ascii"))
        message_type, _, parameter, _ = receive_message(self.sync)
        if message_type != INITIALIZE_RESPONSE:
            raise ProtocolError("expected InitializeResponse, got type %d" % message_type)
        self.asynchronous = connect(host, port)
        send_message(self.asynchronous, ASYNC_INITIALIZE, 0, parameter & 0xFFFF)
        self.expect(self.asynchronous, ASYNC_INITIALIZE_RESPONSE)
        self.message_id = FIRST_MESSAGE_ID
        self.last_sent_id = FIRST_MESSAGE_ID - 2
        self.rmt_delivered = 1

    def close(self):
        self.asynchronous.close()
        self.sync.close()

    @staticmethod
    def expect(sock, wanted):
        message_type, control, parameter, payload = receive_message(sock)
        if message_type != wanted:
            raise ProtocolError("expected type %d, got type %d" % (wanted, message_type))
        return control, parameter, payload

    def query(self, text):
        """DataEnd request; the reply's payload and the sizes of its messages."""
        send_message(self.sync, DATA_END, self.rmt_delivered, self.message_id, text.encode("latin-1"))
        self.last_sent_id = self.message_id
        self.message_id = (self.message_id + 2) & 0xFFFFFFFF
        reply, sizes = b"", []
        while True:
            message_type, _, parameter, payload = receive_message(self.sync)
            if message_type not in (DATA, DATA_END) or parameter != self.last_sent_id:
                raise ProtocolError("unexpected reply message type %d id %d" % (message_type, parameter))
            reply += payload
            sizes.append(HEADER.size + len(payload))
            if message_type == DATA_END:
                self.rmt_delivered = 1
                return reply.decode("latin-1"), sizes

    def write(self, text):
        send_message(self.sync, DATA_END, self.rmt_delivered, self.message_id, text.encode("latin-1"))
        self.last_sent_id = self.message_id
        self.message_id = (self.message_id + 2) & 0xFFFFFFFF

    def maximum_message_size(self, size):
        send_message(self.asynchronous, ASYNC_MAXIMUM_MESSAGE_SIZE, 0, 0, SIZE.pack(size))
        _, _, payload = self.expect(self.asynchronous, ASYNC_MAXIMUM_MESSAGE_SIZE_RESPONSE)
        return SIZE.unpack(payload)[0]

    def remote_local(self, code):
        send_message(self.asynchronous, ASYNC_REMOTE_LOCAL_CONTROL, code, self.last_sent_id)
        self.expect(self.asynchronous, ASYNC_REMOTE_LOCAL_RESPONSE)

    def service_request(self):
        control, _, _ = self.expect(self.asynchronous, ASYNC_SERVICE_REQUEST)
        return control

    def status(self, rmt_delivered=0):
        send_message(self.asynchronous, ASYNC_STATUS_QUERY, rmt_delivered, self.last_sent_id)
        control, _, _ = self.expect(self.asynchronous, ASYNC_STATUS_RESPONSE)
        return control

    def device_clear(self):
        send_message(self.asynchronous, ASYNC_DEVICE_CLEAR, 0, 0)
        self.expect(self.asynchronous, ASYNC_DEVICE_CLEAR_ACKNOWLEDGE)
        send_message(self.sync, DEVICE_CLEAR_COMPLETE, 0, 0)
        self.expect(self.sync, DEVICE_CLEAR_ACKNOWLEDGE)
        self.message_id = FIRST_MESSAGE_ID
        self.last_sent_id = FIRST_MESSAGE_ID - 2

    def lock(self, timeout_ms, lock_string=b""):
        send_message(self.asynchronous, ASYNC_LOCK, 1, timeout_ms, lock_string)
        control, _, _ = self.expect(self.asynchronous, ASYNC_LOCK_RESPONSE)
        return control

    def unlock(self):
        send_message(self.asynchronous, ASYNC_LOCK, 0, self.last_sent_id)
        control, _, _ = self.expect(self.asynchronous, ASYNC_LOCK_RESPONSE)
        return control

    def lock_info(self):
        send_message(self.asynchronous, ASYNC_LOCK_INFO, 0, 0)
        control, parameter, _ = self.expect(self.asynchronous, ASYNC_LOCK_INFO_RESPONSE)
        return [control, parameter]


def run_checks(host, port, subaddress):
    result = {}
    a = Session(host, port, subaddress)
    b = Session(host, port, subaddress)
    try:
        result["server_maximum_message_size"] = a.maximum_message_size(1024)
        reply, sizes = a.query("RESP 3000\n")
        result["split_reply_length"] = len(reply)
        result["split_message_sizes"] = sizes
        for code in range(7):
            a.remote_local(code)
        result["remote_local_codes_answered"] = 7
        a.write("*SRE 16\n")
        reply, _ = a.query("*IDN?\n")
        result["service_request_status"] = a.service_request()
        result["status_query"] = a.status()
        a.device_clear()
        result["device_clear"] = "acknowledged"
        result["lock_a_exclusive"] = a.lock(0)
        result["lock_b_exclusive_100ms"] = b.lock(100)
        result["lock_info_b"] = b.lock_info()
        result["unlock_a"] = a.unlock()
        result["lock_b_shared"] = b.lock(1000, b"grp")
        result["lock_b_shared_again"] = b.lock(0, b"grp")
        result["unlock_b_shared"] = b.unlock()
        result["unlock_b_without_lock"] = b.unlock()
    finally:
        b.close()
        a.close()
    return result


def run(host, port, subaddress, request):
    result = {}
    sync = connect(host, port)
    try:
        send_message(sync, INITIALIZE, 0, (PROTOCOL_1_0 << 16) | CLIENT_VENDOR, subaddress.encode("ascii"))
        message_type, control, parameter, payload = receive_message(sync)
        if message_type != INITIALIZE_RESPONSE or payload:
            raise ProtocolError("expected InitializeResponse, got type %d" % message_type)
        result["initialize_response_parameter"] = parameter
        result["overlapped"] = bool(control & 1)
        session_id = parameter & 0xFFFF

        asynchronous = connect(host, port)
        try:
            send_message(asynchronous, ASYNC_INITIALIZE, 0, session_id)
            message_type, _, parameter, _ = receive_message(asynchronous)
            if message_type != ASYNC_INITIALIZE_RESPONSE:
                raise ProtocolError("expected AsyncInitializeResponse, got type %d" % message_type)
            result["async_initialize_response_parameter"] = parameter

            if request is not None:
                # RMT-delivered is 1 for the first message of a session.
                send_message(sync, DATA_END, 1, FIRST_MESSAGE_ID, request.encode("latin-1"))
                reply = b""
                while True:
                    message_type, _, parameter, payload = receive_message(sync)
                    if message_type not in (DATA, DATA_END):
                        raise ProtocolError("unexpected message type %d in the reply" % message_type)
                    reply += payload
                    if message_type == DATA_END:
                        break
                result["request_message_id"] = FIRST_MESSAGE_ID
                result["reply_message_id"] = parameter
                result["reply"] = reply.decode("latin-1")
        finally:
            asynchronous.close()
    finally:
        sync.close()
    return result


def main(argv):
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    checks = len(argv) == 5 and argv[4] == "--checks"
    request = argv[4].encode("latin-1").decode("unicode_escape") if len(argv) == 5 and not checks else None
    try:
        if checks:
            result = run_checks(argv[1], int(argv[2]), argv[3])
        else:
            result = run(argv[1], int(argv[2]), argv[3], request)
    except (OSError, ProtocolError) as error:
        print(json.dumps({"error": str(error)}))
        return 1
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
