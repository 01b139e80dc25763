// Building, checking and parsing one control datagram; counts heap allocations per datagram.
//
// The global operator new below counts every allocation; g++ takes its malloc/free pair for a
// mismatch wherever it inlines a standard allocator.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "ctrl_link.h"
#include "ctrl_test_support.h"

namespace {
// Counts allocations from any thread of the process. Only the total matters and no other data
// hangs on it, so relaxed increments are enough.
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would wrongly be taken for a lack of memory, so at least one
  // byte is requested.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form has to be replaced as well, so that memory from malloc above ends in free
// whichever form the compiler picks.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Each benchmark takes its starting count after building its link and test data, so setup is left
// out. A result of 0 means the measured path stays off the heap.
void report_allocations(benchmark::State& state, long before) {
  state.counters["allocs_per_datagram"] = benchmark::Counter(
      static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations()));
}

void BM_BuildControlPacket(benchmark::State& state) {
  auto link = std::make_unique<CtrlLink>();
  long before = g_allocations.load();
  uint32_t t = 0;
  for (auto _ : state) {
    // The output area and pending_len are changed under the link's lock, which is released again
    // before the datagram is built.
    link->Lock();
    link->OutputArea()[1] = static_cast<uint8_t>(t);
    link->pending_len = 182;
    link->Unlock();
    benchmark::DoNotOptimize(link->BuildDataPacket(++t));
  }
  report_allocations(state, before);
}
BENCHMARK(BM_BuildControlPacket);

void BM_BuildKeepAlive(benchmark::State& state) {
  auto link = std::make_unique<CtrlLink>();
  long before = g_allocations.load();
  uint32_t t = 0;
  for (auto _ : state) benchmark::DoNotOptimize(link->BuildKeepAlive(++t));
  report_allocations(state, before);
}
BENCHMARK(BM_BuildKeepAlive);

void BM_CheckAndParseSensor(benchmark::State& state) {
  auto link = std::make_unique<CtrlLink>();
  std::vector<uint8_t> payload(152, 0x33);
  payload[2] = 0x11;
  std::vector<uint8_t> d = ctrl_test::board_dgram(payload);
  long before = g_allocations.load();
  uint8_t seq = 0;
  for (auto _ : state) {
    // The sequence byte moves on and wraps after 255, so consecutive datagrams differ as they do
    // from a live board.
    d[5] = seq++;
    int v = CtrlLink::CheckPacket(d.data(), static_cast<int>(d.size()));
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(link->ParsePacket(d.data(), static_cast<int>(d.size())));
  }
  report_allocations(state, before);
}
BENCHMARK(BM_CheckAndParseSensor);

void BM_CheckParseAndTakeCan(benchmark::State& state) {
  auto link = std::make_unique<CtrlLink>();
  std::vector<uint8_t> d =
      ctrl_test::board_dgram({0x02, 0x00, 0x21, 0x01, 1, 0, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  mctrl_can_str rec{};
  long before = g_allocations.load();
  for (auto _ : state) {
    int v = CtrlLink::CheckPacket(d.data(), static_cast<int>(d.size()));
    benchmark::DoNotOptimize(v);
    link->ParsePacket(d.data(), static_cast<int>(d.size()));
    // Taking the record in the same round keeps the queue from growing, so each parse meets the
    // same state.
    benchmark::DoNotOptimize(link->RecvCANData(1, &rec));
  }
  report_allocations(state, before);
}
BENCHMARK(BM_CheckParseAndTakeCan);

}  // namespace

BENCHMARK_MAIN();
