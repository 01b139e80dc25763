// A C++ program outside the project, built with find_package(KAVO3) against an installed tree:
// it includes every public header and uses the C++ interfaces without opening anything.
#include <cstdio>

#include "GDSP_12.h"
#include "JPAD_11.h"
#include "VLNK3.h"
#include "VLNKclass.h"
#include "XBUSCAN.h"
#include "XBUSI2C.h"
#include "vlnk_records.h"
#include "w32sio.h"
#include "w32udp.h"

int main() {
  int failures = 0;
  auto expect = [&failures](const char* call, long got, long want) {
    if (got != want) {
      std::fprintf(stderr, "%s gave %ld, expected %ld\n", call, got, want);
      ++failures;
    }
  };

  // A link object without links: every member answers its "no link" value.
  VLNKclass link;
  expect("VLNKclass::GetComStat", link.GetComStat(), 0);
  expect("VLNKclass::GetComMode", link.GetComMode(), -1);

  // Transport objects that are never opened.
  w32udp udp("UDP_C");
  w32sio sio("/dev/null");

  // The converters refuse what is no JPEG.
  unsigned char not_jpeg[4] = {0xFF, 0xD8, 0x00, 0x00};
  BITMAPINFOHEADER dib[4] = {};
  expect("GDSP_JPEGbuffer2DIB", GDSP_JPEGbuffer2DIB(not_jpeg, sizeof not_jpeg, dib, sizeof dib), 0);

  // The flat functions from C++ too.
  expect("VLNK_get_com_stat", VLNK_get_com_stat(), 0);
  JPAD_DT_STR pad{};
  expect("JPAD_get", JPAD_get(&pad), 0);
  xbus_can_str can{};
  expect("XBUSCAN_Recv_data", XBUSCAN_Recv_data(&can), 0);
  xbus_i2c_str i2c{};
  expect("XBUSI2C_Recv_data", XBUSI2C_Recv_data(&i2c), 0);

  if (failures != 0) return 1;
  std::printf("outside C++ program: every call answered as documented\n");
  return 0;
}
