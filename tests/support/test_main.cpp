// Test entry point shared by every test program.
//
// Several libraries write files into the working directory, so every test runs in a fresh
// temporary directory of its own, whether the program runs one test (as CTest does it) or all
// of them. The directories are removed afterwards unless KAVO_KEEP_TEST_DIR is set.
//
// A test program started by a running test (the child of a death test, or of a test run in a
// new process) makes its directory inside that test's one: such a child may exit inside its
// test, before it could remove its own, and the parent removes it with its test's directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace {

// The working directory of the running test, for the test programs it starts.
constexpr const char* kParentDirVariable = "KAVO_TEST_PARENT_DIR";

bool keep_dirs() { return std::getenv("KAVO_KEEP_TEST_DIR") != nullptr; }

void remove_dir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Gives each test a new directory under the program's own one and leaves it after the test.
class FreshDirectoryPerTest : public testing::EmptyTestEventListener {
 public:
  explicit FreshDirectoryPerTest(std::string base) : base_(std::move(base)) {}

  void OnTestStart(const testing::TestInfo& info) override {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests
    std::string tmpl = base_ + "/" + name + "-XXXXXX";
    char* dir = mkdtemp(tmpl.data());
    if (dir == nullptr || chdir(dir) != 0) {
      std::fprintf(stderr, "cannot make a working directory under %s\n", base_.c_str());
      std::_Exit(2);
    }
    dir_ = dir;
    setenv(kParentDirVariable, dir, 1);
  }

  void OnTestEnd(const testing::TestInfo&) override {
    if (chdir(base_.c_str()) == 0 && !keep_dirs()) remove_dir(dir_);
  }

 private:
  std::string base_;
  std::string dir_;
};

}  // namespace

int main(int argc, char** argv) {
  // Headless by default: no test needs a real display unless it asks for one.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  testing::InitGoogleTest(&argc, argv);

  const char* parent_dir = std::getenv(kParentDirVariable);
  const std::filesystem::path base =
      parent_dir != nullptr ? std::filesystem::path(parent_dir) : std::filesystem::temp_directory_path();
  std::string tmpl = (base / "kavo-test-XXXXXX").string();
  char* dir = mkdtemp(tmpl.data());
  std::string source_dir = std::filesystem::current_path().string();
  if (dir == nullptr || chdir(dir) != 0) {
    return 2;
  }
  setenv("KAVO_TEST_START_DIR", source_dir.c_str(), 1);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshDirectoryPerTest(dir));
  int rc = RUN_ALL_TESTS();
  if (chdir(source_dir.c_str()) == 0 && !keep_dirs()) remove_dir(dir);
  return rc;
}
