// The parameter set of the relay library being built: XBUS_BUILD_I2C or XBUS_BUILD_CAN.
#pragma once

#include <cstdint>

#include "packet_queue.h"

#if defined(XBUS_BUILD_I2C)
#include "XBUSI2C.h"
namespace xbus {
using Record = xbus_i2c_str;
constexpr uint16_t kBoardPort = 52000;
constexpr int kQueueSlots = 50;
constexpr int kRecvWaitMs = 35;
}  // namespace xbus
#elif defined(XBUS_BUILD_CAN)
#include "XBUSCAN.h"
namespace xbus {
using Record = xbus_can_str;
constexpr uint16_t kBoardPort = 51000;
constexpr int kQueueSlots = 1024;
constexpr int kRecvWaitMs = 12;
}  // namespace xbus
#else
#error "define XBUS_BUILD_I2C or XBUS_BUILD_CAN"
#endif

namespace xbus {
constexpr int kRecordSize = sizeof(Record);
using RelayQueue = PacketQueue<kQueueSlots, kRecordSize>;
}  // namespace xbus
