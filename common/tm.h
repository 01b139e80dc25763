// Timing statistics: minimum, maximum, moving average and last value of a stream of
// 32-bit samples (times in milliseconds, sizes in bytes).
#pragma once

#include <cstdint>

#include "platform/types/win_types.h"

// Moving average over the last n samples.
class MV_avr {
 public:
  MV_avr();
  virtual ~MV_avr();
  MV_avr(const MV_avr&) = delete;  // owns its ring
  MV_avr& operator=(const MV_avr&) = delete;

  void Init(int n);
  int Add(int v);

  int32_t n = 0;
  int32_t index = 0;
  int32_t count = 0;
  int32_t sum = 0;
  int32_t* ring = nullptr;
};

class TM {
 public:
  TM();
  virtual ~TM();
  TM(const TM&) = delete;  // owns its MV_avr
  TM& operator=(const TM&) = delete;

  void Init(int n);
  void InitNamed(int n, const char* name);
  void Reset();
  uint32_t Start();
  void Stop();
  int Add(uint32_t v);

  // Print into a device context (the GDI layer); see tm_draw.cpp.
  void Draw(HDC hdc, int x, int y);
  void DrawSize(HDC hdc, int x, int y, int size);
  void DrawTitleSize(HDC hdc, int x, int y, int size, const char* title);
  void DrawTitle(HDC hdc, int x, int y, const char* title);

  uint32_t min = 0;
  uint32_t max = 0;
  int32_t average = 0;
  uint32_t now = 0;
  char name[16] = {};
  uint32_t start_time = 0;
  MV_avr* mv = nullptr;
};
