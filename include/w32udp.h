// UDP socket library DGRM_13: the class w32udp, one IPv4 UDP endpoint.
//
// A client talks to one peer; a server is bound to a local port on every local address. Both send
// to their one stored address (send) or to any given address (send_to), and receive one datagram
// at a time with a time-out. recv and recv_rt replace the stored address by the sender of each
// datagram they take, so that the next send answers the last sender; recv_from does not. A server
// has no peer until recv or recv_rt has taken a datagram, and its send fails until then.
//
// Time-outs: open takes milliseconds and keeps microseconds for recv and recv_from; recv_rt takes
// microseconds. 0 waits without limit, -1 (any negative value) does not wait.
//
// Porting from Windows Sockets 2:
//   WSAStartup / WSACleanup   nothing to do; open, retry and close keep their calling order only
//   socket, bind, sendto      the BSD calls of the same names (SOCK_CLOEXEC)
//   select on one socket      ppoll, so the time-out keeps its microseconds, may exceed a second,
//                             and any descriptor number works
//   recvfrom, WSAEMSGSIZE     Linux cuts a longer datagram silently; it is detected (MSG_TRUNC)
//                             and reported as -1 like Windows (see recv)
//   receive before 1st send   Windows fails (-1); here the wait simply runs (see recv)
//   sendto the any-address    Windows refuses it; Linux delivers it to this host, so a server's
//                             send without a peer fails here too (see send)
//
// Callers allocate the object, construct it with a mode text, open, use, close once, destroy.
// A send on one thread and a receive on another may run at once on one object. No file is read
// or written.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <mutex>

#if defined(DGRM13_BUILD)
#define DGRM13_API __attribute__((visibility("default")))
#else
#define DGRM13_API
#endif

class DGRM13_API w32udp {
 public:
  // "UDP_S" exactly (case counts) makes a server; any other text, or null, a client.
  explicit w32udp(const char* mode);
  // Does nothing: call close first.
  ~w32udp();
  // Copying shares the socket handle; only assignment is part of the interface.
  w32udp(const w32udp&) = delete;

  // Stores the time-out (ms > 0 becomes microseconds, a time-out above 2,147,483 ms cut to
  // 2,147,483,647 microseconds; 0 and -1 are kept), the address (a server: the any-address; a
  // client: the dotted-decimal ip, not validated, an invalid text giving 255.255.255.255) and the
  // port (its low 16 bits, so a port outside 0..65535 is taken as those), and creates the socket;
  // a server binds it. 0 ok, -1 failure.
  int open(const char* ip, int port, int timeout_ms);
  // Closes the socket when there is one.
  void close();
  // close, then a new socket as in open; a server binds again to the any-address and the port that
  // open bound. The stored address and time-out stay. 0 ok, -1 failure.
  int retry();

  // One datagram to the stored address. Bytes sent, -1 on error (or without a socket). A server
  // that has taken no datagram with recv or recv_rt yet has no peer: -1, and nothing is sent.
  int send(const void* data, unsigned int len);
  // Waits up to the stored time-out, then takes one datagram of at most size bytes; its sender
  // becomes the stored address. Bytes received, 0 on time-out, -1 on error or when the datagram
  // was longer than size (it is dropped and the stored address stays). An empty datagram returns
  // 0 like a time-out, but its sender still becomes the stored address.
  int recv(void* buf, unsigned int size);
  // As recv with the time-out given in microseconds (0 without limit, -1 no wait).
  int recv_rt(void* buf, unsigned int size, int timeout_us);
  // One datagram to the given address of addrlen bytes. Bytes sent, -1 on error.
  int send_to(const void* data, unsigned int len, const sockaddr* to, int addrlen);
  // As recv, but the sender goes to the caller's from and *fromlen (in: its size, out: the
  // address length, never more than its size); the stored address is untouched.
  int recv_from(void* buf, unsigned int size, sockaddr* from, int* fromlen);
  // Writes the dotted-decimal text of an address into text, which must hold 16 characters.
  // A null a means the stored address and len is not looked at; otherwise len must be 16, else
  // nothing is written. Length of the text; 0 when len is not 16.
  int get_ip_address(const sockaddr* a, int len, char* text) const;

  // Copies every field, the socket handle included.
  w32udp& operator=(const w32udp& other);

 private:
  sockaddr_in load_addr() const;
  void store_addr(const sockaddr_in& a);
  int make_socket();
  int receive(void* buf, unsigned int size, int timeout_us, sockaddr_in* sender, sockaddr* from,
              int* fromlen);

  int server;                    // 1 server, 0 client; fixed by the constructor
  int recv_timeout_us;           // time-out of recv and recv_from: 0 without limit, -1 no wait
  int sock;                      // socket descriptor; 0 means none
  sockaddr_in addr;              // peer (client) or any-address and port (server); replaced by recv
  uint16_t bind_port;            // network byte order; the port a server binds again in retry
  mutable std::mutex addr_lock;  // makes each replacement of addr whole for a sending thread
};
