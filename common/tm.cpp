/*
 * Keeps the last, smallest, largest and average figures of samples that are passed to Add or timed
 * from Start to Stop. TM::Init must come before the first sample, because it creates the ring
 * behind the average. Reset clears the figures but not the ring, so the next average still takes
 * in earlier samples.
 */
#include "common/tm.h"

#include <cstring>
#include <new>

#include "platform/mmtimer/mmtimer.h"

MV_avr::MV_avr() = default;

MV_avr::~MV_avr() { delete[] ring; }

void MV_avr::Init(int length) {
  if (length < 1) length = 1;  // the window holds at least one sample
  delete[] ring;
  ring = new int32_t[length]();
  n = length;
  index = 0;
  count = 0;
  sum = 0;
}

int MV_avr::Add(int v) {
  // 32-bit wrap-around arithmetic, as the running sum is defined.
  sum = static_cast<int32_t>(static_cast<uint32_t>(sum) - static_cast<uint32_t>(ring[index]) +
                             static_cast<uint32_t>(v));
  ring[index] = v;
  // Until the ring is full, the replaced slot holds 0 and the divisor is the number of samples so
  // far: with n 4, samples 10 and 20 give 30 / 2 = 15.
  if (count < n) ++count;
  index = (index + 1) % n;
  return sum / count;
}

TM::TM() = default;

TM::~TM() { delete mv; }

void TM::Init(int n) {
  MV_avr* created = new (std::nothrow) MV_avr();
  if (created == nullptr) return;
  created->Init(n);
  delete mv;
  mv = created;
  // The highest value, so that the first sample always becomes the minimum or equals it.
  min = 0xFFFFFFFFu;
  max = 0;
  average = 0;
  now = 0;
  start_time = 0;
}

void TM::InitNamed(int n, const char* text) {
  // Longer names are cut to the 15 characters the field holds.
  std::strncpy(name, text ? text : "", sizeof(name) - 1);
  name[sizeof(name) - 1] = '\0';
  Init(n);
}

void TM::Reset() {
  min = 0xFFFFFFFFu;
  max = 0;
  average = 0;
  now = 0;
  start_time = 0;
}

uint32_t TM::Start() {
  start_time = timeGetTime();
  return start_time;
}

void TM::Stop() {
  // Zero marks that no Start has been made, and such a Stop records nothing.
  if (start_time == 0) return;
  now = timeGetTime() - start_time;
  if (now < min) min = now;
  if (now > max) max = now;
  average = mv->Add(static_cast<int>(now));
}

int TM::Add(uint32_t v) {
  now = v;
  if (v < min) min = v;
  if (v > max) max = v;
  average = mv->Add(static_cast<int>(v));
  return average;
}
