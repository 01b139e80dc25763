/*
 * Keeps one log file for the whole process, shared through a count of users. The first Open with a
 * nonzero mask creates the object, which appends the start line; the last Close writes the end
 * line and closes the file. Both change g_log and g_users without a lock, so their calls must not
 * overlap.
 */
#include "run_log.h"

#include <new>

#include "platform/mmtimer/mmtimer.h"

namespace {

RunLog* g_log = nullptr;
int g_users = 0;

void local_now(std::tm& out) {
  std::time_t t = std::time(nullptr);
  localtime_r(&t, &out);
}

// "HH:MM:SS" and "MM/DD/YY".
struct Stamp {
  char time[40];
  char date[40];
  explicit Stamp(const std::tm& t) {
    std::snprintf(time, sizeof(time), "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    // tm_mon counts from 0 and tm_year from 1900, so a year value of 124 prints as 24.
    std::snprintf(date, sizeof(date), "%02d/%02d/%02d", t.tm_mon + 1, t.tm_mday, t.tm_year % 100);
  }
};

}  // namespace

void RunLog::FormatStart(char* out, size_t size, const std::tm& local, int elapsed_ms) {
  Stamp s(local);
  std::snprintf(out, size, "%s<%5d> Log start *** %s %s ***\n", s.time, elapsed_ms, s.date, s.time);
}

void RunLog::FormatEnd(char* out, size_t size, const std::tm& local, int elapsed_ms) {
  Stamp s(local);
  // 125000 ms prints as [2m 5s]; the part below a second is dropped.
  int minutes = (elapsed_ms / 1000) / 60;
  int seconds = (elapsed_ms / 1000) - 60 * minutes;
  std::snprintf(out, size, "%s<%5d> Log end ======== %s %s [%dm %ds] =====\n", s.time, elapsed_ms, s.date,
                s.time, minutes, seconds);
}

RunLog::RunLog() {
  file_ = std::fopen("log_file.txt", "a");
  start_time_ = timeGetTime();
  if (file_ != nullptr) {
    std::tm local{};
    local_now(local);
    char line[128];
    FormatStart(line, sizeof(line), local, static_cast<int>(timeGetTime() - start_time_));
    std::fputs(line, file_);
    // Flushed at once, so the start line reaches the file even if the end line is never written.
    std::fflush(file_);
  }
}

void RunLog::WriteEnd() {
  if (file_ == nullptr) return;
  std::tm local{};
  local_now(local);
  char line[128];
  FormatEnd(line, sizeof(line), local, static_cast<int>(timeGetTime() - start_time_));
  std::fputs(line, file_);
  std::fclose(file_);
  file_ = nullptr;
}

void RunLog::Open(int mask) {
  if (g_log == nullptr) {
    // The mask matters only for creation: once a log exists, an Open with mask 0 is counted too.
    if (mask == 0) return;
    g_log = new (std::nothrow) RunLog();
    if (g_log == nullptr) return;
  }
  ++g_users;
}

void RunLog::Close() {
  if (g_log == nullptr) return;
  if (--g_users > 0) return;
  g_log->WriteEnd();
  delete g_log;
  g_log = nullptr;
  g_users = 0;
}

int RunLog::users() { return g_log != nullptr ? g_users : 0; }
