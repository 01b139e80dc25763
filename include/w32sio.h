// Serial port library SERL_10: the class w32sio, one serial port used synchronously.
//
// Framing is fixed at 8 data bits, no parity, one stop bit. open takes the baud rate (4800, 9600,
// 14400, 19200, 38400, 57600 or 115200), the handshake (0 none, 1 hardware; any other value keeps
// the stored one) and the read time-out in milliseconds (-1: a read returns at once with what has
// arrived; 0: a read waits until every requested byte has arrived; above 0: at most that long).
//
// Result codes of open and retry: 0 open and configured; 16 the device could not be opened
// (missing, in use, no access); 32 queue sizes; 48 clearing the output side; 64 reading or setting
// the time-outs; 80 reading, 81 writing, 82 reading back the line settings; 96 clearing the event
// mask; 128 unsupported baud rate (the port stays open, not configured). Every failure but 128
// closes the port.
//
// The device name is the full path of the port (e.g. "/dev/ttyUSB0", a pseudo-terminal's name);
// at most its first 15 characters are kept.
//
// Callers allocate the object, construct it with the device name, open, use, close, destroy.
// One thread uses an object at a time. Nothing but the device is opened.
#pragma once

#if defined(SERL10_BUILD)
#define SERL10_API __attribute__((visibility("default")))
#else
#define SERL10_API
#endif

class SERL10_API w32sio {
 public:
  // Keeps the device name (its first 15 characters; null: none); opens nothing.
  explicit w32sio(const char* device);
  // Does nothing: call close first.
  ~w32sio();
  // Copying shares the port handle; only assignment is part of the interface.
  w32sio(const w32sio&) = delete;

  // Stores the settings, opens the port when there is no handle yet and configures it.
  // 0 or a result code.
  int open(int baud, int handshake, int read_timeout_ms);
  // 0 at once while open; else opens and configures with the stored settings, closing the port
  // again when that fails. 0 or a result code.
  int retry();
  // Lowers DTR, clears the output side (when lowering DTR worked) and closes the port.
  void close();

  // Writes len bytes within 1 ms a byte plus 10 ms. Bytes written; 0 on failure or without a port.
  int send(const void* data, unsigned int len);
  // Reads up to len bytes under the read time-out. Bytes read; 0 on failure, on time-out without
  // data, or without a port. A hang-up (the far end closed, an adapter unplugged) ends the read at
  // once, whatever the time-out, with what arrived before it (0 when nothing did); send fails there.
  int recv(void* buf, unsigned int len);
  // Raise (on != 0) or lower the DTR or RTS line; failures are ignored.
  void dtr(int on);
  void rts(int on);

  // Copies every field, the handle included.
  w32sio& operator=(const w32sio& other);

 private:
  int configure();

  char device[16];      // full device name, at most 15 characters and a zero
  int baud;             // 4800 until open
  int flow;             // 1 hardware handshake (RTS/CTS), 0 none
  int read_timeout_ms;  // -1 return at once, 0 no time-out, else milliseconds
  int opened;           // 1 while open and configured
  int handle;           // file descriptor; -1 when no port is open
};
