// Link engine class VLNKclass (library VLNK3c): one object is one link with one board.
//
// The caller allocates the object, runs the constructor, calls Init, and calls Close before the
// destructor. Without links (before Init, after Close) every member returns its "no link"
// value and changes nothing.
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
  VLNKclass();
  ~VLNKclass();
  // Copies every field: the copy refers to the same links.
  VLNKclass& operator=(const VLNKclass& other);

  void Init(char* address, HWND window, int mode);
  void Close();
  char* GetIPaddr();
  int SetComReq(int request, int wait_ms);
  int GetComReq();
  int GetComStat();
  void SetCtrlOn(int on);
  void SetCtrlData(OUT_DT_STR* records, int size);
  void GetSensData(INP_DT_STR* records, int size, int timeout_ms);
  void ChangeCamera(int camera);
  int GetWlink();
  void SetSync(HWND window);
  void SetVideoType(int type);
  int GetVideoType();
  int GetComm();
  int GetVersion();
  int SendCMDdata(int channel, mctrl_dt_t* message, int length);
  int RecvRESdata(int channel, mctrl_dt_t* buffer, int timeout_ms);
  void* GetJpegFile(int wait_new, int timeout_ms, int* size);
  void FreeJpegFile();
  int GetJpegData(void* buffer, int size);
  void SetVSpeed(int kbps);
  int GetVSpeed();
  int GetComMode();
  uint32_t GetJpegTimeStamp();
  int GetDtime();
  int GetStaytime();
  int GetClink();
  int GetCamNo();
  int GetBoardStat(int block);
  void SetAutoCtrl(int on);
  int RecvGPSData(mctrl_gps_t* gps);
  int SendCANData(int channel, mctrl_can_str* frame, int length);
  int RecvCANData(int channel, mctrl_can_str* frame);
  int SetrSIOPara(int a, int b);
  int SendI2CData(int channel, char* data, int address, int length);
  int RecvI2CData(int channel, char* data, int* address, int* length);
  int ReqRecvI2CData(int channel, int address, int length);
  int ReqRecvPIData(int channel);
  int ReqResetPIData(int channel);
  int RecvPIData(int channel, INP_PI_DT_STR* pi);
  void SetVideoFps(int fps);

 private:
  int32_t instance_ = 0;
  char board_address_[32] = {};
  uint8_t* output_area_ = nullptr;
  CtrlLink* ctrl_ = nullptr;
  VideoLink* video_ = nullptr;
};
