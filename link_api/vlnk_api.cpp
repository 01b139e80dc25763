// The flat link functions: one process-wide VLNKclass, started and stopped together with the
// two bus relay links. Every export but the lifecycle ones answers 0 (or NULL, or nothing)
// while no engine exists.
#include <atomic>

#include "VLNK3.h"
#include "VLNKclass.h"
#include "XBUSCAN.h"
#include "XBUSI2C.h"
#include "relay_routes.h"

namespace {

// Read by every export without a lock; set before the engine starts, cleared before it stops.
std::atomic<VLNKclass*> g_engine{nullptr};

// The acquire load pairs with the release store in VLNK_init_ex: a thread that sees the pointer
// also sees the constructed object behind it.
VLNKclass* engine() { return g_engine.load(std::memory_order_acquire); }

// Lies outside the board's channels 0 to 3, so one ch argument can select either route.
constexpr int kRelayChannel = -1;

}  // namespace

extern "C" {

void VLNK_init(char* ip, HWND hwnd) { VLNK_init_ex(ip, hwnd, 3); }

// A call while an engine exists changes nothing: its address, window and mode are ignored until
// VLNK_close has run. The engine and both relay links get the same ip.
void VLNK_init_ex(char* ip, HWND hwnd, int mode) {
  if (engine() != nullptr) return;
  auto* created = new VLNKclass();
  // Published before Init, so an export called while Init is still running reaches the engine
  // instead of answering 0.
  g_engine.store(created, std::memory_order_release);
  created->Init(ip, hwnd, mode);
  XBUSCAN_init(ip);
  XBUSI2C_init(ip);
}

void VLNK_close(void) {
  // The exchange hands the pointer to one caller only. A second close finds null and returns, so
  // the engine is deleted once and the relay links are not closed again.
  VLNKclass* e = g_engine.exchange(nullptr, std::memory_order_acq_rel);
  if (e == nullptr) return;
  e->Close();
  delete e;
  XBUSCAN_close();
  XBUSI2C_close();
}

int VLNK_set_com_req(int req, int wait_ms) {
  // The pointer is loaded once, and the same copy is tested and used; a second load could return
  // null after VLNK_close cleared it. The exports below follow this pattern.
  VLNKclass* e = engine();
  return e ? e->SetComReq(req, wait_ms) : 0;
}

int VLNK_get_com_req(void) {
  VLNKclass* e = engine();
  return e ? e->GetComReq() : 0;
}

int VLNK_get_com_stat(void) {
  VLNKclass* e = engine();
  return e ? e->GetComStat() : 0;
}

void VLNK_set_vspeed(int kbps) {
  if (VLNKclass* e = engine()) e->SetVSpeed(kbps);
}

int VLNK_get_vspeed(void) {
  VLNKclass* e = engine();
  return e ? e->GetVSpeed() : 0;
}

void VLNK_set_video_inf(int type) {
  if (VLNKclass* e = engine()) e->SetVideoType(type);
}

int VLNK_get_jpeg(void* buf, int size) {
  VLNKclass* e = engine();
  return e ? e->GetJpegData(buf, size) : 0;
}

// Without an engine the result is NULL and *size is left as it was.
void* VLNK_get_jpeg_file(int wait_new, int timeout_ms, int* size) {
  VLNKclass* e = engine();
  return e ? e->GetJpegFile(wait_new, timeout_ms, size) : nullptr;
}

void VLNK_free_jpeg_file(void) {
  if (VLNKclass* e = engine()) e->FreeJpegFile();
}

void VLNK_set_ctrl(OUT_DT_STR* p, int size) {
  if (VLNKclass* e = engine()) e->SetCtrlData(p, size);
}

// Without an engine p stays unwritten, and no result tells the caller so.
void VLNK_get_sens(INP_DT_STR* p, int size) {
  if (VLNKclass* e = engine()) e->GetSensData(p, size, 0);
}

void VLNK_chg_camera(int cam) {
  if (VLNKclass* e = engine()) e->ChangeCamera(cam);
}

int VLNK_get_com_ver(void) {
  VLNKclass* e = engine();
  return e ? e->GetVersion() : 0;
}

int VLNK_Get_Wlink(void) {
  VLNKclass* e = engine();
  return e ? e->GetWlink() : 0;
}

uint32_t VLNK_JF_get_stamp(void) {
  VLNKclass* e = engine();
  return e ? e->GetJpegTimeStamp() : 0;
}

int VLNK_Get_dtime(void) {
  VLNKclass* e = engine();
  return e ? e->GetDtime() : 0;
}

int VLNK_Get_Staytime(void) {
  VLNKclass* e = engine();
  return e ? e->GetStaytime() : 0;
}

int VLNK_get_com_mode(void) {
  VLNKclass* e = engine();
  return e ? e->GetComMode() : 0;
}

int VLNK_Get_stat(int block) {
  VLNKclass* e = engine();
  return e ? e->GetBoardStat(block) : 0;
}

int VLNK_Send_CANdata(int ch, mctrl_can_str* rec, int len) {
  VLNKclass* e = engine();
  // Tested before the channel, so the relay route also answers 0 while no engine exists, although
  // it does not use the engine.
  if (e == nullptr) return 0;
  if (ch == kRelayChannel) return vlnk_api::relay_send_can(rec, len);
  return e->SendCANData(ch, rec, len);
}

int VLNK_Recv_CANdata(int ch, mctrl_can_str* rec) {
  VLNKclass* e = engine();
  if (e == nullptr) return 0;
  // On this route the result is the number of data bytes, at most 8; a 0 or negative relay result
  // is passed on unchanged.
  if (ch == kRelayChannel) return vlnk_api::relay_recv_can(rec);
  return e->RecvCANData(ch, rec);
}

int VLNK_set_rSIO_para(int a, int b) {
  VLNKclass* e = engine();
  return e ? e->SetrSIOPara(a, b) : 0;
}

void VLNK_Set_sync(HWND hwnd) {
  if (VLNKclass* e = engine()) e->SetSync(hwnd);
}

int VLNK_Recv_GPSdata(mctrl_gps_t* p) {
  VLNKclass* e = engine();
  return e ? e->RecvGPSData(p) : 0;
}

int VLNK_Send_CMDdata(int ch, mctrl_dt_t* msg, int len) {
  VLNKclass* e = engine();
  return e ? e->SendCMDdata(ch, msg, len) : 0;
}

int VLNK_Recv_RESdata(int ch, mctrl_dt_t* msg) {
  VLNKclass* e = engine();
  return e ? e->RecvRESdata(ch, msg, 0) : 0;
}

void VLNK_Set_auto(int on) {
  if (VLNKclass* e = engine()) e->SetAutoCtrl(on);
}

int VLNK_get_cam_no(void) {
  VLNKclass* e = engine();
  return e ? e->GetCamNo() : 0;
}

int VLNK_Send_I2Cdata(int ch, char* data, int addr, int len) {
  VLNKclass* e = engine();
  if (e == nullptr) return 0;
  // The arguments go to the relay as they are; unlike a CAN record, they need no conversion.
  if (ch == kRelayChannel) return XBUSI2C_Send_data(data, addr, len);
  return e->SendI2CData(ch, data, addr, len);
}

int VLNK_Recv_I2Cdata(int ch, char* data, int* addr, int* len) {
  VLNKclass* e = engine();
  if (e == nullptr) return 0;
  // This route may write up to 32 bytes to data, and sets data, addr and len only when a record
  // arrived.
  if (ch == kRelayChannel) return vlnk_api::relay_recv_i2c(data, addr, len);
  return e->RecvI2CData(ch, data, addr, len);
}

int VLNK_Req_Recv_I2Cdata(int ch, int addr, int len) {
  VLNKclass* e = engine();
  if (e == nullptr) return 0;
  if (ch == kRelayChannel) return XBUSI2C_Req_Recv_data(addr, len);
  return e->ReqRecvI2CData(ch, addr, len);
}

int VLNK_Req_Recv_PIdata(int ch) {
  VLNKclass* e = engine();
  return e ? e->ReqRecvPIData(ch) : 0;
}

int VLNK_Req_Reset_PIdata(int ch) {
  VLNKclass* e = engine();
  return e ? e->ReqResetPIData(ch) : 0;
}

int VLNK_Recv_PIdata(int ch, INP_PI_DT_STR* p) {
  VLNKclass* e = engine();
  return e ? e->RecvPIData(ch, p) : 0;
}

void VLNK_set_video_fps(int fps) {
  if (VLNKclass* e = engine()) e->SetVideoFps(fps);
}

// Only the relay route has a block read; a board channel answers 0 and leaves buf alone. size is
// in bytes, so 140 has room for 10 records, and the result counts records, not data bytes as in
// VLNK_Recv_CANdata.
int VLNK_Recv_CANdata_ex(int ch, mctrl_can_str* buf, unsigned int size) {
  if (engine() == nullptr || ch != kRelayChannel) return 0;
  return vlnk_api::relay_recv_can_ex(buf, size);
}

int VLNK_Get_Clink(void) {
  VLNKclass* e = engine();
  return e ? e->GetClink() : 0;
}

}  // extern "C"
