// Video relay server: copies the board's accepted video packets to up to four other PCs.
//
// One relay per process. A PC registers by sending any datagram to local UDP port 9877 and stays
// registered while it keeps sending. The video link's receive thread opens the relay after each
// open of its video socket, puts every accepted packet into the relay's ring, kicks it after each
// frame end or drop, and closes it at the end of each connection pass. A registration thread keeps
// the client table; a forwarding burst empties the ring to every client after each kick.
#pragma once

#include <cstdint>

// Local port that clients register on and that the copies come from.
constexpr int kVideoRelayPort = 9877;
constexpr int kVideoRelayClients = 4;
constexpr int kVideoRelayRing = 128;
constexpr int kVideoRelayPacket = 1400;
constexpr int kVideoRelayLifetime = 100;  // registration passes

class VideoRelay {
 public:
  VideoRelay() = delete;  // process-wide state only

  // All five are called from the video link's receive thread.
  static void Open();
  static void Close();
  // Stores a copy of one video packet (1 to 1400 bytes): the length, or 0 when refused.
  static int Put(const uint8_t* packet, int length);
  // Empties the ring, only while no forwarding burst runs.
  static void Clear();
  // Starts a forwarding burst when none runs.
  static void Kick();

  // Whether the relay is open, how many clients are registered, and how many registration
  // datagrams the registration thread has handled since Open (for tests and diagnostics).
  static bool IsOpen();
  static int ClientCount();
  static int DatagramsHandled();
};
