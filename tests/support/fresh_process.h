// Runs a test in a new process of the test program, for tests of process-wide state as it is
// when the program starts: values set once and never cleared, start values, or a whole program
// that runs once per process.
//
//   TEST_F(Suite, Name) {
//     if (kavo::test::ran_in_new_process()) return;
//     ...  // runs in the new process only, SetUp and TearDown around it as always
//   }
//
// The new process is this program started again with that test alone (as CTest runs every test),
// so the result is the same whether the program runs one test or all of them. Its output goes to
// the same place as this one's; the test fails here when it fails there.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "timing.h"

extern char** environ;

namespace kavo::test {

namespace fresh_process_detail {

constexpr const char* kTestVariable = "KAVO_TEST_NEW_PROCESS";          // the test the child runs
constexpr const char* kReachedVariable = "KAVO_TEST_NEW_PROCESS_MARK";  // the file it makes then

inline std::string current_test() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace fresh_process_detail

// In the new process: false, and the test goes on. Otherwise: runs the test in a new process,
// waits for it (timeout_s, scaled), fails the test here if it failed there, and gives true.
inline bool ran_in_new_process(int timeout_s = 60) {
  namespace d = fresh_process_detail;
  const std::string test = d::current_test();
  const char* running = std::getenv(d::kTestVariable);
  if (running != nullptr && test == running) {
    if (const char* mark = std::getenv(d::kReachedVariable)) {
      if (std::FILE* f = std::fopen(mark, "w")) std::fclose(f);
    }
    return false;
  }

  const std::string mark = (std::filesystem::current_path() / "new-process-ran").string();
  std::filesystem::remove(mark);
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + test,
                                   "--gtest_also_run_disabled_tests", "--gtest_brief=1"};
  std::vector<std::string> env = {std::string(d::kTestVariable) + "=" + test,
                                  std::string(d::kReachedVariable) + "=" + mark};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var = *e;
    const std::string name = var.substr(0, var.find('='));
    // The child runs this one test, whatever share of the tests this process was given.
    if (name == d::kTestVariable || name == d::kReachedVariable || name == "GTEST_TOTAL_SHARDS" ||
        name == "GTEST_SHARD_INDEX" || name == "GTEST_FILTER")
      continue;
    env.push_back(var);
  }
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  std::fflush(nullptr);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
  if (err != 0) {
    ADD_FAILURE() << "cannot start a new process: " << std::strerror(err);
    return true;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(scaled_ms(timeout_s * 1000));
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << test << " did not end in its new process within " << timeout_s << " s";
    return true;
  }
  if (!std::filesystem::exists(mark)) {
    ADD_FAILURE() << test << " did not run in its new process";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << test << " failed in its new process ("
                  << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status)))
                  << "; its output is above)";
  }
  return true;
}

}  // namespace kavo::test
