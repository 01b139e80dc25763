/* I2C relay library XBUSI2C: one TCP connection to the board's port 52000 carrying fixed
 * 35-byte records in both directions, with a sender and a receiver thread between the calls
 * below and the socket. Every call made while the library is not initialised returns 0.
 *
 * The connection is made in the background and made again at once when it is lost (every
 * 100 ms while the board refuses it); no call reports a network error. Each queue holds 50
 * records: a record to send that finds its queue full is refused, a received one is dropped.
 * Every write and read request accepted goes out, in the order accepted. The send and receive
 * calls may come from any thread; init and close must not overlap any other call. No file is
 * read or written. Usable from C and C++. */
#ifndef KAVO_XBUSI2C_H
#define KAVO_XBUSI2C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One I2C relay record, the same layout in both directions. */
typedef struct xbus_i2c_str {
  uint8_t command; /* 'P' write, 'R' read request (PC to board); not read from the board */
  uint8_t address; /* I2C device address, 0 to 127 */
  uint8_t count;   /* data bytes to write or to read, 1 to 32; from the board: valid bytes */
  uint8_t data[32];
} xbus_i2c_str;

#ifdef __cplusplus
static_assert(sizeof(xbus_i2c_str) == 35, "xbus_i2c_str is 35 bytes on the wire");
static_assert(offsetof(xbus_i2c_str, command) == 0, "xbus_i2c_str layout");
static_assert(offsetof(xbus_i2c_str, address) == 1, "xbus_i2c_str layout");
static_assert(offsetof(xbus_i2c_str, count) == 2, "xbus_i2c_str layout");
static_assert(offsetof(xbus_i2c_str, data) == 3, "xbus_i2c_str layout");
#else
_Static_assert(sizeof(xbus_i2c_str) == 35, "xbus_i2c_str is 35 bytes on the wire");
#endif

#if defined(XBUS_BUILD_I2C)
#define XBUSI2C_API __attribute__((visibility("default")))
#else
#define XBUSI2C_API
#endif

/* Starts the library for the board at dotted-decimal IPv4 address ip (four decimal parts,
 * blanks and tabs around them allowed): 1 when started, 0 when already running, ip is NULL or
 * longer than 29 characters. Any other text (a host name, "127.1") is accepted all the same (1),
 * and the library then never connects. */
XBUSI2C_API int XBUSI2C_init(const char* ip);
/* Stops both threads and discards queued records: 1 when closed, 0 when not running. */
XBUSI2C_API int XBUSI2C_close(void);
/* Queues a write of len (1 to 32) bytes of data to device addr (0 to 127): len + 6, or 0 when
 * refused (also while not connected or while the send queue is full). */
XBUSI2C_API int XBUSI2C_Send_data(const char* data, int addr, int len);
/* Queues a read request for len (1 to 32) bytes from device addr (0 to 127): 6, or 0 when
 * refused (also while not connected or while the send queue is full). */
XBUSI2C_API int XBUSI2C_Req_Recv_data(int addr, int len);
/* Clears the first four bytes of dst, then takes the oldest received record into it: 35, or 0
 * when none is there. Never waits. */
XBUSI2C_API int XBUSI2C_Recv_data(xbus_i2c_str* dst);

#ifdef __cplusplus
}
#endif

#endif /* KAVO_XBUSI2C_H */
