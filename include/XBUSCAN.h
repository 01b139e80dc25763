/* CAN relay library XBUSCAN: one TCP connection to the board's port 51000 carrying fixed
 * 12-byte records in both directions, with a sender and a receiver thread between the calls
 * below and the socket. Every call made while the library is not initialised returns 0.
 *
 * The connection is made in the background and made again at once when it is lost (every
 * 100 ms while the board refuses it); no call reports a network error. Each queue holds 1024
 * records: a frame to send that finds its queue full is refused, a received one is dropped.
 * Every frame that XBUSCAN_Send_data accepted goes out, in the order accepted. The send and
 * receive calls may come from any thread; init and close must not overlap any other call. No
 * file is read or written. Usable from C and C++. */
#ifndef KAVO_XBUSCAN_H
#define KAVO_XBUSCAN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One CAN relay record, the same layout in both directions. */
typedef struct xbus_can_str {
  uint8_t tag;     /* carried unchanged (byte 1 of mctrl_can_str) */
  uint8_t length;  /* data bytes, 1 to 8; written by XBUSCAN_Send_data */
  uint8_t word[2]; /* carried unchanged, byte for byte (bytes 4-5 of mctrl_can_str) */
  uint8_t data[8]; /* PC to board: zero after the first length bytes */
} xbus_can_str;

#ifdef __cplusplus
static_assert(sizeof(xbus_can_str) == 12, "xbus_can_str is 12 bytes on the wire");
static_assert(offsetof(xbus_can_str, tag) == 0, "xbus_can_str layout");
static_assert(offsetof(xbus_can_str, length) == 1, "xbus_can_str layout");
static_assert(offsetof(xbus_can_str, word) == 2, "xbus_can_str layout");
static_assert(offsetof(xbus_can_str, data) == 4, "xbus_can_str layout");
#else
_Static_assert(sizeof(xbus_can_str) == 12, "xbus_can_str is 12 bytes on the wire");
#endif

#if defined(XBUS_BUILD_CAN)
#define XBUSCAN_API __attribute__((visibility("default")))
#else
#define XBUSCAN_API
#endif

/* Starts the library for the board at dotted-decimal IPv4 address ip (four decimal parts,
 * blanks and tabs around them allowed). Always 0; does nothing when already running, ip is NULL
 * or longer than 29 characters. Any other text (a host name, "127.1") starts the library all
 * the same, and it then never connects. */
XBUSCAN_API int XBUSCAN_init(const char* ip);
/* Stops both threads and discards queued records. Always 0. */
XBUSCAN_API int XBUSCAN_close(void);
/* Cuts len to at most 8, writes it into rec->length and queues the first len + 4 bytes of rec
 * (zero-filled to 12): len + 10 with the cut length, or 0 when refused (len <= 0, rec NULL, not
 * connected, the send queue full: a board that reads nothing fills it). */
XBUSCAN_API int XBUSCAN_Send_data(xbus_can_str* rec, int len);
/* Takes the oldest received record into dst: 12, or 0 (dst untouched) when none is there.
 * Never waits. */
XBUSCAN_API int XBUSCAN_Recv_data(xbus_can_str* dst);

#ifdef __cplusplus
}
#endif

#endif /* KAVO_XBUSCAN_H */
