#include <cstring>

#include "XBUSI2C.h"
#include "relay_routes.h"

namespace vlnk_api {

int relay_recv_i2c(char* data, int* addr, int* len) {
  if (data == nullptr || addr == nullptr || len == nullptr) return 0;
  xbus_i2c_str relay{};
  int r = XBUSI2C_Recv_data(&relay);
  if (r <= 0) return r;
  // The caller's buffer holds 32 bytes, the most a record carries: a count byte above 32 is
  // cut to 32, so the record's data is delivered rather than lost and nothing is overrun.
  int count = relay.count > sizeof(relay.data) ? static_cast<int>(sizeof(relay.data)) : relay.count;
  std::memcpy(data, relay.data, static_cast<size_t>(count));
  *addr = relay.address;
  *len = count;
  return count;
}

}  // namespace vlnk_api
