#!/usr/bin/python3
"""A minimal HiSLIP 1.0 client (IVI-6.1) for checking a server from outside.

It opens a session the way the standard describes it: the synchronous
connection sends Initialize with the sub-address, the InitializeResponse
carries the session ID, and a second connection binds itself to that session
with AsyncInitialize. A request goes out as one DataEnd message; the reply is
collected up to its DataEnd. The result is printed as one JSON object.

Usage: hislip_client.py HOST PORT SUBADDRESS [REQUEST]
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
ASYNC_INITIALIZE = 17
ASYNC_INITIALIZE_RESPONSE = 18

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
    request = argv[4].encode("latin-1").decode("unicode_escape") if len(argv) == 5 else None
    try:
        result = run(argv[1], int(argv[2]), argv[3], request)
    except (OSError, ProtocolError) as error:
        print(json.dumps({"error": str(error)}))
        return 1
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
