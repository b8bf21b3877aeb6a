#pragma once
// Local (Unix-domain, abstract namespace) message sockets of this host, the
// passing of descriptors between processes with SCM_RIGHTS, and the peer's
// credentials (SO_PEERCRED). Every descriptor made or received here is
// close-on-exec. Descriptors that came from another process are plain ints
// that the receiver owns; CloseDescriptor frees one without shutting a
// connection down (its peer process may still use it).
// Threading: plain functions; a descriptor's owner serialises its use.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Platform/QvPlatformSocket.h"

namespace QvPlatform {

struct SPeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
};

// A non-blocking SOCK_SEQPACKET listener bound to the abstract name; invalid
// when the name is taken or on failure.
CSocket ListenLocal(const std::string& name);
// The next pending connection of a local listener, or invalid.
CSocket AcceptLocal(SocketHandle listener);
// A connection to the abstract name; invalid when nobody listens there.
CSocket ConnectLocal(const std::string& name);

// The process at the other end of a local connection (as of its connect).
bool GetPeerCredentials(SocketHandle handle, SPeerCredentials& credentials);
uid_t CurrentUserId();

// One message with the descriptors as SCM_RIGHTS; false on failure or when
// it cannot go out within timeoutMs.
bool SendWithDescriptors(SocketHandle handle, const std::string& bytes, const std::vector<int>& descriptors,
                         int timeoutMs);
// One whole message of at most maximum bytes and the descriptors that came
// with it (MSG_CMSG_CLOEXEC). False on failure, time-out, the peer's end or
// a truncated message or descriptor list; received descriptors are closed then.
bool ReceiveWithDescriptors(SocketHandle handle, size_t maximum, std::string& bytes, std::vector<int>& descriptors,
                            int timeoutMs);

// Closes the descriptor alone (no shutdown).
void CloseDescriptor(int descriptor);
// The descriptor is an open TCP socket (IPv4 or IPv6 stream).
bool IsStreamSocket(int descriptor);
// The numeric host (IPv4, IPv6 or IPv4-mapped IPv6) is a loopback address.
bool IsLoopbackHost(const std::string& host);

}  // namespace QvPlatform
