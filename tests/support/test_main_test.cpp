// The shared test entry point's working directories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A death test's child exits inside the test, before the entry point's clean-up: its directory
// must not be left in the temporary folder.
TEST(TestDirectories, DeathTestChildLeavesNothingInTheTemporaryFolder) {
  namespace fs = std::filesystem;
  const fs::path tmp = fs::current_path() / "tmp";
  fs::create_directory(tmp);
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
  if (before != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
