// The link engine class: owns one control link and one video link with one board.
#include <atomic>
#include <cstring>

#include "VLNKclass.h"
#include "config_file.h"
#include "ctrl_link.h"
#include "platform/mmtimer/mmtimer.h"
#include "run_log.h"
#include "video_link.h"

namespace {

// Numbers the objects from 1; atomic, so constructors running at the same time get different
// numbers.
std::atomic<int32_t> g_instances{0};

constexpr int kBlockLen = 44;
constexpr int kMaxBlockedLen = 4 * kBlockLen;  // 176
constexpr int kMaxControlLen = 512;
constexpr int kSensorAreaLen = 136;
constexpr int kCameraPendingLen = 7;  // the head and the flag byte
constexpr size_t kMaxAddressChars = 31;

// 1..176 rounds up to whole 44-byte blocks; 177..512 stays; anything else is 0 (ignored).
int control_length(int size) {
  if (size <= 0 || size > kMaxControlLen) return 0;
  if (size > kMaxBlockedLen) return size;
  // Adding 43 before the division rounds up: 44 stays 44, while 45 gives 88 / 44 = 2 blocks, so
  // 88.
  return (size + kBlockLen - 1) / kBlockLen * kBlockLen;
}

}  // namespace

VLNKclass::VLNKclass() : instance_(++g_instances) {}

VLNKclass::~VLNKclass() = default;

// Copies the pointers, not the links: both objects then refer to the same control and video link
// and carry the same instance number.
VLNKclass& VLNKclass::operator=(const VLNKclass& other) {
  instance_ = other.instance_;
  std::memcpy(board_address_, other.board_address_, sizeof(board_address_));
  output_area_ = other.output_area_;
  ctrl_ = other.ctrl_;
  video_ = other.video_;
  return *this;
}

void VLNKclass::Init(char* address, HWND window, int mode) {
  // An address text that does not fit the 31-character field is refused: the object stays
  // without links rather than overrunning the field or talking to another board.
  if (address != nullptr && std::strlen(address) > kMaxAddressChars) return;
  ConfigFile config;
  config.Read("config.txt");
  timeBeginPeriod(1);
  // Has to follow the reading of config.txt, because the mask set there decides whether a log is
  // created.
  RunLog::Open(ConfigFile::log_mask());
  ctrl_ = new CtrlLink();
  video_ = new VideoLink(ctrl_, mode);
  // Only the low two bits of mode become the request, so 6 requests 2; the video link was given
  // the whole value.
  ctrl_->SetComReq(mode & 3, 0);
  output_area_ = ctrl_->OutputArea();
  ctrl_->Lock();
  output_area_[0] = 0x0E;  // control on, inverted camera 0
  std::memset(output_area_ + 1, 0, 23);
  ctrl_->Unlock();
  ctrl_->Start(address);
  // With a null address the links use the board's default address; the field shows it.
  const char* in_use = address != nullptr ? address : ctrl_->GetBoardIp();
  std::strncpy(board_address_, in_use, kMaxAddressChars);
  // A text of 31 characters or more leaves strncpy no room for its terminator.
  board_address_[kMaxAddressChars] = '\0';
  video_->Start(address, window);
}

void VLNKclass::Close() {
  // Only an object that Init set up holds a run-log user and a timer period to give back.
  if (ctrl_ == nullptr) return;
  // The video link was given ctrl_, so it is stopped and deleted while the control link still
  // exists.
  if (video_ != nullptr) {
    video_->Stop();
    video_->DeleteStore();
    delete video_;
    video_ = nullptr;
  }
  ctrl_->Stop();
  delete ctrl_;
  // With the pointers null, later calls return their no-link results and a second Close does
  // nothing.
  ctrl_ = nullptr;
  output_area_ = nullptr;
  RunLog::Close();
  timeEndPeriod(1);
}

// The text is the object's own buffer, so the caller must not free it. Null before a successful
// Init and after Close.
char* VLNKclass::GetIPaddr() { return ctrl_ != nullptr ? board_address_ : nullptr; }

int VLNKclass::SetComReq(int request, int wait_ms) {
  return ctrl_ != nullptr ? ctrl_->SetComReq(request, wait_ms) : -1;
}

int VLNKclass::GetComReq() { return ctrl_ != nullptr ? ctrl_->GetComReq() : 0; }

int VLNKclass::GetComStat() { return ctrl_ != nullptr ? ctrl_->GetComStat() : 0; }

// Bit 0 of the flag byte is inverted: cleared means control on. Only the low bit of the argument
// counts, so 2 switches control off. The other flag bits, the camera's among them, stay as they
// are.
void VLNKclass::SetCtrlOn(int on) {
  if (ctrl_ == nullptr) return;
  ctrl_->Lock();
  if (on & 1) {
    output_area_[0] &= static_cast<uint8_t>(~0x01);
  } else {
    output_area_[0] |= 0x01;
  }
  ctrl_->Unlock();
}

// The size is rounded up before the copy, so a size of 45 reads 88 bytes and the records must be
// readable that far.
void VLNKclass::SetCtrlData(OUT_DT_STR* records, int size) {
  if (ctrl_ == nullptr || records == nullptr) return;
  const int n = control_length(size);
  if (n == 0) return;
  const auto* in = reinterpret_cast<const uint8_t*>(records);
  ctrl_->Lock();
  // The first byte of the records moves to offset 1; of the second only the low bit is kept, as
  // bit 7 of the flag byte.
  output_area_[1] = in[0];
  output_area_[0] = static_cast<uint8_t>((in[1] & 1) << 7);
  std::memcpy(output_area_ + 2, in + 2, static_cast<size_t>(n - 2));
  // The copy above left the later blocks in the caller's layout. Here each one's first byte moves
  // to its second place and the first becomes 0: with n = 88, bytes 44 and 45 change. Data longer
  // than 176 bytes is not treated as blocks.
  if (n <= kMaxBlockedLen) {
    for (int b = kBlockLen; b < n; b += kBlockLen) {
      output_area_[b + 1] = in[b];
      output_area_[b] = 0;
    }
  }
  // Set under the same lock as the data, so that length and bytes belong together for whoever
  // takes the lock next.
  ctrl_->pending_len = n + kControlHeadLen;
  ctrl_->Unlock();
  ctrl_->WakeSender();
}

void VLNKclass::GetSensData(INP_DT_STR* records, int size, int timeout_ms) {
  if (ctrl_ == nullptr || records == nullptr || size <= 0) return;
  // Waits before taking the lock, so that others can use it meanwhile. A timeout is not reported:
  // the copy then gives whatever the input area holds.
  ctrl_->WaitSensor(timeout_ms);
  ctrl_->Lock();
  ctrl_->CopyInput(records, size > kSensorAreaLen ? kSensorAreaLen : size);
  ctrl_->Unlock();
}

void VLNKclass::ChangeCamera(int camera) {
  if (ctrl_ == nullptr || camera > 3) return;
  ctrl_->Lock();
  ctrl_->SetCamera(camera);
  ctrl_->pending_len = kCameraPendingLen;
  // The camera number is stored inverted in bits 1 to 3: camera 2 gives ~2 & 7 = 5, shifted to
  // 0x0A, and camera 0 gives the 0x0E that Init writes. The other five bits are kept.
  uint8_t inverted = static_cast<uint8_t>((~camera & 7) << 1);
  output_area_[0] = static_cast<uint8_t>((output_area_[0] & ~0x0E) | inverted);
  ctrl_->Unlock();
}

int VLNKclass::GetWlink() { return ctrl_ != nullptr ? ctrl_->GetWlink() : 0; }

void VLNKclass::SetSync(HWND window) {
  if (ctrl_ != nullptr) ctrl_->SetSync(window);
}

void VLNKclass::SetVideoType(int type) {
  if (ctrl_ != nullptr) ctrl_->SetVideoType(type);
}

int VLNKclass::GetVideoType() { return ctrl_ != nullptr ? ctrl_->GetVideoType() : 0; }

int VLNKclass::GetComm() { return ctrl_ != nullptr ? ctrl_->GetComm() : 0; }

int VLNKclass::GetVersion() { return ctrl_ != nullptr ? ctrl_->GetVersion() : 0; }

// The control link writes the channel number into the caller's message before queueing it, and
// cuts a length above 1024.
int VLNKclass::SendCMDdata(int channel, mctrl_dt_t* message, int length) {
  return ctrl_ != nullptr ? ctrl_->SendCMDdata(channel, message, length) : 0;
}

// The buffer must have room for a whole record of 1024 bytes, however short the message is.
int VLNKclass::RecvRESdata(int channel, mctrl_dt_t* buffer, int timeout_ms) {
  return ctrl_ != nullptr ? ctrl_->RecvRESdata(channel, buffer, timeout_ms) : 0;
}

void* VLNKclass::GetJpegFile(int wait_new, int timeout_ms, int* size) {
  return video_ != nullptr ? video_->GetJpegFile(wait_new, timeout_ms, size) : nullptr;
}

void VLNKclass::FreeJpegFile() {
  if (video_ != nullptr) video_->FreeJpegFile();
}

int VLNKclass::GetJpegData(void* buffer, int size) {
  return video_ != nullptr ? video_->GetJpegData(buffer, size) : 0;
}

void VLNKclass::SetVSpeed(int kbps) {
  if (ctrl_ != nullptr) ctrl_->SetVSpeed(kbps);
}

// Asks the video link, although SetVSpeed hands its value to the control link.
int VLNKclass::GetVSpeed() { return video_ != nullptr ? video_->GetVSpeed() : 0; }

int VLNKclass::GetComMode() { return ctrl_ != nullptr ? ctrl_->GetComMode() : -1; }

uint32_t VLNKclass::GetJpegTimeStamp() { return video_ != nullptr ? video_->GetJpegTimeStamp() : 0; }

int VLNKclass::GetDtime() { return ctrl_ != nullptr ? ctrl_->GetDtime() : 0; }

int VLNKclass::GetStaytime() { return ctrl_ != nullptr ? ctrl_->GetStaytime() : 0; }

int VLNKclass::GetClink() { return ctrl_ != nullptr ? ctrl_->GetClink() : 0; }

int VLNKclass::GetCamNo() { return video_ != nullptr ? video_->GetCamNo() : -1; }

int VLNKclass::GetBoardStat(int block) { return ctrl_ != nullptr ? ctrl_->GetBoardStat(block) : 0; }

void VLNKclass::SetAutoCtrl(int on) {
  if (ctrl_ != nullptr) ctrl_->SetAutoCtrl(on);
}

int VLNKclass::RecvGPSData(mctrl_gps_t* gps) { return ctrl_ != nullptr ? ctrl_->RecvGPSData(gps) : 0; }

// Returns the length of the queued message, not of the data: 3 data bytes give 13, and 20 are cut
// to 8 and give 18. 0 means refused or queue full.
int VLNKclass::SendCANData(int channel, mctrl_can_str* frame, int length) {
  return ctrl_ != nullptr ? ctrl_->SendCANData(channel, frame, length) : 0;
}

int VLNKclass::RecvCANData(int channel, mctrl_can_str* frame) {
  return ctrl_ != nullptr ? ctrl_->RecvCANData(channel, frame) : 0;
}

int VLNKclass::SetrSIOPara(int a, int b) { return ctrl_ != nullptr ? ctrl_->SetrSIOPara(a, b) : 0; }

int VLNKclass::SendI2CData(int channel, char* data, int address, int length) {
  return ctrl_ != nullptr ? ctrl_->SendI2CData(channel, data, address, length) : 0;
}

// Does not wait for a message. The data buffer needs room for 32 bytes, since no size is passed
// in.
int VLNKclass::RecvI2CData(int channel, char* data, int* address, int* length) {
  return ctrl_ != nullptr ? ctrl_->RecvI2CData(channel, data, address, length) : 0;
}

int VLNKclass::ReqRecvI2CData(int channel, int address, int length) {
  return ctrl_ != nullptr ? ctrl_->ReqRecvI2CData(channel, address, length) : 0;
}

int VLNKclass::ReqRecvPIData(int channel) { return ctrl_ != nullptr ? ctrl_->ReqRecvPIData(channel) : 0; }

int VLNKclass::ReqResetPIData(int channel) { return ctrl_ != nullptr ? ctrl_->ReqResetPIData(channel) : 0; }

int VLNKclass::RecvPIData(int channel, INP_PI_DT_STR* pi) {
  return ctrl_ != nullptr ? ctrl_->RecvPIData(channel, pi) : 0;
}

void VLNKclass::SetVideoFps(int fps) {
  if (ctrl_ != nullptr) ctrl_->SetVideoFps(fps);
}
