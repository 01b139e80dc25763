// The program entry of KAVO3_QMX.
#include "main_window.h"

int WinMain(HINSTANCE instance, HINSTANCE /*previous*/, char* /*command_line*/, int show) {
  int exit_code = 0;
  if (start_console(instance, show, &exit_code) == nullptr) return exit_code;
  return run_message_loop();
}

int main(int argc, char** argv) {
  // The command line is not read.
  return WinMain(nullptr, nullptr, argc > 1 ? argv[1] : nullptr, SW_SHOWDEFAULT);
}
