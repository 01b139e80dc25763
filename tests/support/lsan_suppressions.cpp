// The leak checker's suppressions, built into every test program.
#include "lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() { return kavo::test::kLeakSuppressions; }
