// Link engine class VLNKclass (library VLNK3c): one object is one link with one board, its
// control and sensor data on UDP 7070 and its JPEG video on UDP 9876. The flat functions of
// VLNK3.h wrap one such object per process; the CAN and I2C relays are not part of it.
//
// The caller allocates the object, runs the constructor, calls Init, and calls Close before the
// destructor. Without links (before Init, after Close) every member returns its "no link"
// value (0 or null unless said otherwise) and changes nothing. The link's threads send, receive
// and reconnect in the background; no member reports a network error.
//
// Init and Close must not overlap any other call on the object, nor another object's Init or
// Close (all objects share config.txt's log mask and the run log); the other members may be
// called from any thread (the frame members from one reader thread at a time). Members that
// take a channel accept 0 to 3 and refuse any other with 0; members that queue a message return
// 0 when a pointer or length is out of range or the queue (50 messages) is full; every message
// they queued goes to the board in a datagram of its own, in order, after any control output
// waiting (messages beyond the few that go at once follow one per answer of the board). Members
// that take a received message return 0 when none is there.
#pragma once

#include <cstdint>

#include "vlnk_records.h"

#ifndef KAVO_HWND_DECLARED
#define KAVO_HWND_DECLARED
typedef struct HWND__* HWND;
#endif

#if defined(VLNK3C_BUILD)
#define VLNK3C_API __attribute__((visibility("default")))
#else
#define VLNK3C_API
#endif

class CtrlLink;
class VideoLink;

class VLNK3C_API VLNKclass {
 public:
  // Counts the objects of the process; no links yet.
  VLNKclass();
  // Does nothing: call Close first.
  ~VLNKclass();
  // Copies every field: the copy refers to the same links, so it must not be used once the
  // original is closed.
  VLNKclass& operator=(const VLNKclass& other);

  // Starts both links to the board at address (dotted-decimal IPv4 text; null: the built-in
  // 192.168.0.200; longer than 31 characters: refused, no links). window (or null) gets its
  // client area invalidated for each new frame. mode: bits 0-1 the communication request (see
  // SetComReq), bit 4 (0x10) the video relay on UDP 9877. Reads config.txt in the working
  // directory; a $MASK line other than 0 appends a start line to log_file.txt (Close an end
  // line), bad lines are written to err_log.txt. Once per object.
  void Init(char* address, HWND window, int mode);
  // Stops and deletes both links and ends the run log's use. A frame lent by GetJpegFile must be
  // freed first.
  void Close();
  // The board address in use (the object's own text).
  char* GetIPaddr();
  // Sets the communication request sent to the board: bit 0 JPEG video, bit 1 serial (SIO),
  // bit 2 user channel; a changed one makes the link reconnect. With wait_ms > 0, waits that
  // long for the board to report it. 0, -2 when it did not, -1 without links.
  int SetComReq(int request, int wait_ms);
  // The communication request in force.
  int GetComReq();
  // The status the board reported last, bits as the request's; 0 while it does not answer.
  int GetComStat();
  // Bit 0 of the control flag byte in the output area: on = 1 clears it (control on), 0 sets
  // it. Nothing is sent by this call, and the next SetCtrlData clears the bit again.
  void SetCtrlOn(int on);
  // Sends control output at once: size bytes, rounded up to whole OUT_DT_STR blocks (1 to 4;
  // 177 to 512 bytes are sent as raw output); other sizes do nothing. records must hold the
  // rounded size.
  void SetCtrlData(OUT_DT_STR* records, int size);
  // Waits up to timeout_ms for the next sensor message, then copies size bytes (at most 136,
  // four INP_DT_STR blocks) of the last sensor data, whether one came or not.
  void GetSensData(INP_DT_STR* records, int size, int timeout_ms);
  // Selects the board's camera 0 to 3; a larger number does nothing.
  void ChangeCamera(int camera);
  // The wireless link value the board reports.
  int GetWlink();
  // window gets a WM_USER message for every sensor message; null does nothing.
  void SetSync(HWND window);
  // The video type asked of the board: 0 QVGA (320x240), 1 VGA (640x480).
  void SetVideoType(int type);
  // The video type set last.
  int GetVideoType();
  // Byte 5 of the board's last datagram, its sequence byte.
  int GetComm();
  // The board's protocol version: 0 until the link's thread has started (about a millisecond
  // after Init), then 120 until the board answers; 0 after an invalid datagram.
  int GetVersion();
  // Queues length bytes (1 to 1024) of message, with channel written into it: length, or 0.
  int SendCMDdata(int channel, mctrl_dt_t* message, int length);
  // Waits up to timeout_ms (0: not at all) for a response message of the channel and takes it
  // into buffer (1024 bytes): its length, or 0.
  int RecvRESdata(int channel, mctrl_dt_t* buffer, int timeout_ms);
  // Lends the oldest complete JPEG frame not yet taken (not the latest) until FreeJpegFile, its
  // length in *size; wait_new != 0 drops it and waits up to timeout_ms (-1 or below: without
  // limit) for a new one. Null when there is none, one is still lent or the wait ends.
  void* GetJpegFile(int wait_new, int timeout_ms, int* size);
  // Gives back the frame that GetJpegFile lent.
  void FreeJpegFile();
  // Waits up to 2000 ms for a new frame and copies it: its length, -1 when larger than size, -2
  // when none came.
  int GetJpegData(void* buffer, int size);
  // The video speed asked of the board in kbit/s (4000 at start).
  void SetVSpeed(int kbps);
  // The measured bit rate of the last frame in kbit/s.
  int GetVSpeed();
  // The control link's state: 0 no answer, 2 waiting for the first answer, 3 answering, 4
  // steady (more than ten answers), -1 failed and reconnecting; -1 without links.
  int GetComMode();
  // The monotonic time in ms (32 bits) at which the last frame ended.
  uint32_t GetJpegTimeStamp();
  // The network delay in ms, averaged over the last 10 answers.
  int GetDtime();
  // The stay time the board reports.
  int GetStaytime();
  // The link quality in per cent: the share of the last 255 sequence numbers that arrived.
  int GetClink();
  // The camera number of the current frame; -1 without links.
  int GetCamNo();
  // The status byte of sensor block 0 to 3 of the last sensor message; 0 for another block.
  int GetBoardStat(int block);
  // The automatic-control byte sent in every keep-alive.
  void SetAutoCtrl(int on);
  // No GPS data is received: always 0.
  int RecvGPSData(mctrl_gps_t* gps);
  // Queues one CAN frame with length data bytes (above 8 taken as 8): length + 10, or 0.
  int SendCANData(int channel, mctrl_can_str* frame, int length);
  // Takes one received CAN frame: its data length (at most 8), or 0.
  int RecvCANData(int channel, mctrl_can_str* frame);
  // No effect; always 0.
  int SetrSIOPara(int a, int b);
  // Queues a write of length (1 to 32) bytes to I2C device address: length + 6, or 0.
  int SendI2CData(int channel, char* data, int address, int length);
  // Takes one received I2C record: its bytes into data (32 bytes), device and count into
  // *address and *length; the count, or 0.
  int RecvI2CData(int channel, char* data, int* address, int* length);
  // Queues a request to read length (1 to 32) bytes from I2C device address: 6, or 0.
  int ReqRecvI2CData(int channel, int address, int length);
  // Asks for the channel's PI data: 4, or 0.
  int ReqRecvPIData(int channel);
  // Asks the board to reset the channel's PI data: 5, or 0.
  int ReqResetPIData(int channel);
  // Takes one received PI record into pi: 32, or 0.
  int RecvPIData(int channel, INP_PI_DT_STR* pi);
  // The video frame rate asked of the board.
  void SetVideoFps(int fps);

 private:
  int32_t instance_ = 0;
  char board_address_[32] = {};
  uint8_t* output_area_ = nullptr;
  CtrlLink* ctrl_ = nullptr;
  VideoLink* video_ = nullptr;
};
