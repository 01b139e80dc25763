// Control link: the PC end of the board's control channel (UDP port 7070).
//
// Two threads of its own: the send thread sends one datagram per wake-up and a keep-alive after
// 100 ms without one; queued messages that outnumber the wake-ups it remembers leave one per
// board answer. The receive thread opens the socket, runs the connect/reconnect state
// machine, checks and dispatches the board's datagrams and keeps the delay, stay time and link
// quality. The receive thread sleeps in the kernel until a datagram comes, its wait ends or Stop
// wakes it (a plain UDP socket and an eventfd, polled together). VLNKclass fills the control output area and
// reads the input area under data_lock; the video link reads com_mode.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/tm.h"
#include "msg_fifo.h"
#include "platform/sync/sync.h"
#include "platform/types/win_types.h"
#include "vlnk_records.h"

// link_state values.
constexpr int kLinkStopping = -1;
constexpr int kLinkStopped = 0;
constexpr int kLinkConnecting = 1;
constexpr int kLinkRunning = 2;
constexpr int kLinkReconnecting = 3;

// com_mode values.
constexpr int kComFailed = -1;
constexpr int kComNoAnswer = 0;
constexpr int kComOpen = 2;
constexpr int kComAnswering = 3;
constexpr int kComStable = 4;

constexpr int kCtrlPort = 7070;
constexpr int kCtrlDatagramMax = 1056;  // 32-byte header and up to 1024 bytes of payload
constexpr int kControlHeadLen = 6;      // 07 00 10 00 FF FF
constexpr int kControlDataMax = 512;    // the output area behind the head
constexpr int kControlAreaLen = kControlHeadLen + kControlDataMax;
constexpr int kInputAreaLen = 4 * 34;   // four INP_DT_STR blocks
constexpr int kLastSensorLen = 4 * 38;  // four sensor blocks
constexpr int kSeqMapLen = 255;

// Queue numbers: 0 send queue, then per channel 0..3 the CAN, I2C, PI and response queues.
constexpr int kSendQueue = 0;
constexpr int kCanQueue0 = 1;
constexpr int kI2cQueue0 = 5;
constexpr int kPiQueue0 = 9;
constexpr int kResQueue0 = 13;
constexpr int kQueueCount = 17;

class CtrlLink {
 public:
  CtrlLink();
  // Runs after Stop.
  ~CtrlLink();
  CtrlLink(const CtrlLink&) = delete;  // owns threads, a socket and queues
  CtrlLink& operator=(const CtrlLink&) = delete;

  // Life cycle (the owner's thread).
  void Start(const char* ip);  // only when link_state is 0; null keeps board_ip
  void Stop();                 // returns once the receive thread has ended

  // Settings and readings: plain stores and loads of one field.
  int SetComReq(int req, int wait_ms);  // 0, or -2 when the board did not report req in time
  int GetComReq() const { return com_req.load(); }
  int GetComStat() const { return com_stat.load(); }
  void SetVideoType(int v) { video_type.store(v); }
  int GetVideoType() const { return video_type.load(); }
  void SetVSpeed(int v) { video_speed.store(v); }
  void SetCamera(int v) { camera.store(v); }
  void SetVideoFps(int v) { fps.store(v); }
  void SetAutoCtrl(int v) { auto_ctrl.store(v); }
  void SetSync(HWND wnd);
  int GetComm() const { return last_comm.load(); }
  int GetVersion() const { return version.load(); }
  int GetDtime() const { return delay.load(); }
  int GetStaytime() const { return static_cast<int>(stay_time.load()); }
  int GetClink() const { return link_quality.load(); }
  int GetBoardStat(int block);
  int GetComMode() const { return com_mode.load(); }
  int GetWlink() const { return wlink.load(); }
  const char* GetBoardIp() const { return board_ip; }

  // For VLNKclass: the data lock over control_area, pending_len, input_area and last_sensor.
  void Lock() { data_lock.lock(); }
  void Unlock() { data_lock.unlock(); }
  void WakeSender() { send_sem.release(); }
  void WaitSensor(int timeout_ms) { sensor_sem.wait(timeout_ms); }
  // Copies len bytes (at most 136) of input_area; the caller holds data_lock.
  void CopyInput(void* dst, int len);
  // The 512 bytes of control output data behind the six-byte head.
  uint8_t* OutputArea() { return control_area + kControlHeadLen; }

  // Message operations (ctrl_msg_ops.cpp); channels 0..3, anything else refused with 0.
  int SendCMDdata(int ch, mctrl_dt_t* msg, int len);
  int RecvRESdata(int ch, mctrl_dt_t* msg, int timeout_ms);
  int SendCANData(int ch, const mctrl_can_str* rec, int len);
  int RecvCANData(int ch, mctrl_can_str* rec);
  int SendI2CData(int ch, const char* data, int addr, int len);
  int ReqRecvI2CData(int ch, int addr, int len);
  int RecvI2CData(int ch, char* data, int* addr, int* len);
  int ReqRecvPIData(int ch);
  int ReqResetPIData(int ch);
  int RecvPIData(int ch, INP_PI_DT_STR* dst);
  int RecvGPSData(mctrl_gps_t*) { return 0; }
  int SetrSIOPara(int, int) { return 0; }

  // Datagram building and parsing (the send and receive threads; public for tests and benchmarks).
  // Both build into send_buf and return the datagram length.
  int BuildDataPacket(uint32_t send_time);
  int BuildKeepAlive(uint32_t send_time);
  // The board version of a valid datagram, else 0.
  static int CheckPacket(const uint8_t* dgram, int len);
  // Takes the header fields of a valid datagram and dispatches its payload.
  int ParsePacket(const uint8_t* dgram, int len);
  int StoreSensor(const uint8_t* payload, int len);
  void NotifySync();
  const uint8_t* SendBuffer() const { return send_buf; }
  MsgFifo& Queue(int i) { return queues[i]; }

  // Fields. Single words that one thread writes and others read without a lock are atomics.
  int sock = -1;  // UDP socket; created and closed by the receive thread, under socket_lock
  kavo::Thread send_thread;
  kavo::Thread recv_thread;
  std::atomic<int32_t> link_state{kLinkStopped};
  char board_ip[32];                        // written by Start only while no thread runs
  uint8_t send_buf[kCtrlDatagramMax] = {};  // send thread
  uint8_t recv_buf[kCtrlDatagramMax] = {};  // receive thread
  uint8_t input_area[kInputAreaLen] = {};   // data_lock
  MsgFifo queues[kQueueCount];
  int32_t pending_len = 0;  // data_lock
  kavo::Mutex data_lock;
  kavo::Semaphore sensor_sem{0, 1};
  kavo::Semaphore send_sem{0, 8};
  uint8_t control_area[kControlAreaLen] = {};  // data_lock
  uint8_t last_sensor[kLastSensorLen] = {};    // data_lock
  uint32_t last_recv_time = 0;                 // receive thread
  std::atomic<uint32_t> last_send_time{0};
  std::atomic<int32_t> recv_timeout{0};  // written by the receive thread at each connection
  std::atomic<int32_t> com_req{0};
  std::atomic<int32_t> com_stat{0};
  uint32_t send_seq = 0;  // send thread
  std::atomic<int32_t> video_type{0};
  std::atomic<int32_t> video_speed{4000};
  std::atomic<int32_t> camera{0};
  std::atomic<int32_t> fps{0};
  std::atomic<int32_t> com_mode{kComNoAnswer};
  std::atomic<int32_t> version{0};
  std::atomic<int32_t> delay{0};
  std::atomic<uint32_t> stay_time{0};
  std::atomic<int32_t> wlink{0};
  std::atomic<HWND> notify_wnd{nullptr};
  std::atomic<int32_t> sync{0};
  std::atomic<int32_t> auto_ctrl{0};
  TM* delay_stats = nullptr;  // receive thread
  std::atomic<int32_t> link_quality{0};
  uint8_t seq_map[kSeqMapLen];  // receive thread
  uint8_t next_seq = 0;         // receive thread

 private:
  void SendThread();
  void RecvThread();
  void RunConnection();
  void ReleaseSocket();
  int QueueI2C(int ch, const char* data, int addr, int len, int kind);
  int QueueMessage(const uint8_t* payload, int len);
  // Send thread, after each datagram: notes messages left queued with no wake-up pending.
  void NoteSendBacklog();
  // Receive thread, once the board answered or the wait for it ended: wakes the sender for the
  // next queued message.
  void WakeForSendBacklog();
  int TakeControlPayload(uint8_t* dst);
  // One wait of up to t ms for a datagram from the board into recv_buf (see ctrl_link.cpp).
  int ReceiveFromBoard(int t_ms);

  kavo::Mutex socket_lock;                // a send never overlaps the release of sock
  int wake_fd = -1;                       // eventfd: Stop ends a receive wait at once
  std::atomic<uint32_t> board_addr{0};    // board_ip as a network-order address
  std::atomic<uint16_t> board_port{0};    // network order: 7070, then the board's reply port
  std::atomic<int32_t> last_comm{0};      // byte 5 of recv_buf, for GetComm
  uint16_t rx_port = 0;                   // receive thread: sender port of the last board datagram
  bool have_recv = false;                 // receive thread: any datagram received since construction
  uint8_t rx_buf[kCtrlDatagramMax] = {};  // receive thread: datagram not yet known to be the board's
  // Set by the send thread when a datagram left messages queued that no pending wake-up will
  // send; taken by the receive thread, which wakes the sender at the board's pace.
  std::atomic<bool> send_backlog{false};
};
