// Test entry point shared by every test program.
//
// Each test runs in its own process (gtest_discover_tests) and, since several libraries write
// files into the working directory, in a fresh temporary directory of its own. The directory
// is removed afterwards unless KAVO_KEEP_TEST_DIR is set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  // Headless by default: no test needs a real display unless it asks for one.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  testing::InitGoogleTest(&argc, argv);

  std::string tmpl = (std::filesystem::temp_directory_path() / "kavo-test-XXXXXX").string();
  char* dir = mkdtemp(tmpl.data());
  std::string source_dir = std::filesystem::current_path().string();
  if (dir == nullptr || chdir(dir) != 0) {
    return 2;
  }
  setenv("KAVO_TEST_START_DIR", source_dir.c_str(), 1);
  int rc = RUN_ALL_TESTS();
  if (chdir(source_dir.c_str()) == 0 && getenv("KAVO_KEEP_TEST_DIR") == nullptr) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  return rc;
}
