// The threads of the test process, for tests that check a component's threads have ended.
#pragma once

#include <dirent.h>

namespace kavo::test {

inline int thread_count() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') ++n;
    closedir(dir);
  }
  return n;
}

}  // namespace kavo::test
