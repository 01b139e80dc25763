#include "meters.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "board_exchange.h"
#include "common/range_utils.h"
#include "overlay_gdi.h"
#include "platform/gdi/gdi.h"
#include "seg_digits.h"
#include "shared_state.h"

MeterTable meters = {};
HBRUSH meter_palette[METER_PALETTE_SIZE] = {};

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kBarFull = 500;  // map_range output for a full bar
constexpr int kDigitalChannelBase = 12;

const char* const kChannelNames[METER_CHANNEL_COUNT] = {
    "AI01", "AI02", "AI03", "AI04", "AI05", "AI06", "AI07", "AI08",
    "AI09", "AI10", "AI11", "AI12", "PI01", "PI02", "PI03", "PI04",
};

// The upper bound of a position clamp, 1024 - w or 768 - w, without overflow for any w; kept low
// enough that the edges of a meter placed there (up to 1000 further) still fit in an int.
int room_for(int extent, int size) {
  constexpr int64_t kHighest = INT32_MAX - 1000;
  const int64_t room = static_cast<int64_t>(extent) - size;
  if (room < INT32_MIN) return INT32_MIN;
  if (room > kHighest) return static_cast<int>(kHighest);
  return static_cast<int>(room);
}

int pulse_at(int channel) { return channel >= 0 && channel < 4 ? pulse_value[channel] : 0; }

// Draws a formatted text at (x, y) with the length of the formatted string.
void text_out(HDC dc, int x, int y, const char* text, int length) {
  if (length < 0) return;
  TextOutA(dc, x, y, text, length);
}

}  // namespace

void MeterRec::set_channel(int position, const char* text) {
  if (position >= kDigitalChannelBase) {
    digital = 1;
    pulse_source = 1;
    channel = position - kDigitalChannelBase;
  } else {
    digital = 0;
    pulse_source = 0;
    channel = position;
  }
  const int slot = position % METER_PALETTE_SIZE;
  brush = slot >= 0 ? meter_palette[slot] : nullptr;
  std::strncpy(label, text != nullptr ? text : "", sizeof(label) - 1);
  label[sizeof(label) - 1] = '\0';
}

void MeterRec::set_geometry(int x, int y, int w, int h) {
  int y0;
  if (digital) {
    width = clamp_range(w, 40, 1000);
    height = clamp_range(h, 40, 200);
    left = clamp_range(x, 0, room_for(kScreenWidth, w));
    y0 = clamp_range(y, 0, room_for(kScreenHeight, h));
    top = y0;
    text_y = y0 + height - 15;
  } else {
    width = clamp_range(w, 5, 1000);
    height = clamp_range(h, 20, 200);
    left = clamp_range(x, 0, room_for(kScreenWidth, w));
    y0 = clamp_range(y, 0, room_for(kScreenHeight, h));
    top = y0 + 18;
    text_y = y0;
  }
  right = left + width;
  bottom = y0 + height;
}

void MeterRec::set_thresholds(int low_cv, int high_cv) {
  low = clamp_range(low_cv, 0, 500);
  high = clamp_range(high_cv, 0, 500);
}

// The factor is kept with a and b but does not scale the display: the digits show the pulse
// value itself. The product a x 10000 wraps as a 32-bit integer would; a zero product leaves
// the factor 0 rather than an infinity.
void MeterRec::set_factor(int a_value, int b_value) {
  a = a_value;
  b = b_value;
  const int32_t scale = static_cast<int32_t>(static_cast<uint32_t>(a_value) * 10000u);
  if (scale == 0) {
    factor = 0.0f;
    return;
  }
  const float turn = static_cast<float>(b_value) * 3.1415927f;
  const float per_minute = turn * 600.0f;
  factor = per_minute / static_cast<float>(scale);
}

int MeterRec::meter_value() const {
  if (pulse_source) return pulse_at(channel);
  if (channel >= 0 && channel < 8) return analog_centivolt[channel];
  return pulse_at(channel - 8);
}

void MeterRec::draw_bar(HDC dc) const {
  const COLORREF previous = SetTextColor(dc, RGB(0, 200, 0));
  const int v = meter_value();
  const bool alarm = blink_on == 1 && (v < low || v > high);
  if (alarm) SetTextColor(dc, RGB(255, 0, 0));
  // Equal thresholds leave map_range no span: the bar is full once the value has reached the
  // threshold and empty below it.
  const int f = low == high ? (v >= low ? kBarFull : 0) : map_range(v, low, high, 0, kBarFull);
  char text[32];
  const int length = std::snprintf(text, sizeof(text), "%s:%d.%02dv ", label, v / 100, v % 100);
  text_out(dc, left, text_y, text, length);
  const int n = f * width / kBarFull;
  const RECT filled{left, top, left + n, bottom};
  FillRect(dc, &filled, brush);
  const RECT rest{left + n, top, right, bottom};
  FillRect(dc, &rest, brush_dark_grey);
  const RECT frame{left, top, right, bottom};
  FrameRect(dc, &frame, alarm ? brush_red : brush_light_blue);
  SetTextColor(dc, previous);
}

void MeterRec::draw_digital(HDC dc) const {
  const COLORREF previous = SetTextColor(dc, RGB(200, 200, 200));
  const int v = meter_value();
  const RECT box{left, top, right, bottom};
  FillRect(dc, &box, brush_black);
  text_out(dc, left + 2, text_y, label, static_cast<int>(std::strlen(label)));
  text_out(dc, right - 32, text_y, "Krpm", 4);
  char digits[16];
  const int length = std::snprintf(digits, sizeof(digits), "%2d.%01d", v / 10, v % 10);
  if (length > 0) draw_seg_digits(dc, digits, length, left, top + 2, width, height - 18, brush_yellow);
  FrameRect(dc, &box, brush_light_blue);
  SetTextColor(dc, previous);
}

void clear_meters() {
  meters.count = 0;
  for (MeterRec*& entry : meters.entries) entry = nullptr;
  meter_palette[0] = brush_dark_green;
  meter_palette[1] = brush_orange;
  meter_palette[2] = brush_yellow;
  meter_palette[3] = brush_blue;
  meter_palette[4] = brush_cyan;
  meter_palette[5] = brush_green;
}

void free_meters() {
  for (MeterRec*& entry : meters.entries) {
    delete entry;
    entry = nullptr;
  }
  meters.count = 0;
}

int find_meter_channel(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < METER_CHANNEL_COUNT; ++i) {
    if (std::strcmp(name, kChannelNames[i]) == 0) return i;
  }
  return -1;
}

MeterRec* create_meter() {
  if (meters.count < 0 || meters.count >= METER_MAX) return nullptr;
  MeterRec* m = new (std::nothrow) MeterRec{};
  if (m == nullptr) return nullptr;
  m->width = 100;
  m->height = 30;
  m->left = 0;
  m->text_y = 120;
  m->top = m->text_y + 17;
  m->right = m->left + m->width;
  m->bottom = m->text_y + m->height;
  m->low = 0;
  m->high = 500;
  m->a = 3;
  m->b = 55;
  m->factor = 0.34557518f;
  meters.entries[meters.count++] = m;
  return m;
}

void draw_meters(HDC dc) {
  for (const MeterRec* m : meters.entries) {
    if (m == nullptr) continue;
    if (m->digital == 1) {
      m->draw_digital(dc);
    } else {
      m->draw_bar(dc);
    }
  }
}
