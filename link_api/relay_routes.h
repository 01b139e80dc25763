// Channel -1 of the CAN and I2C calls: the bus relay links, with the CAN records converted
// between the link's 14-byte mctrl_can_str and the relay's 12-byte xbus_can_str.
#pragma once

#include "XBUSCAN.h"
#include "vlnk_records.h"

namespace vlnk_api {

// Relay record from a link record (bytes 1, 2, 4-13 into 0, 1, 2-11).
xbus_can_str to_relay_record(const mctrl_can_str& rec);
// Link record from a relay record (bytes 0-11 into 1, 2, 4-13); bytes 0 and 3 stay.
void from_relay_record(const xbus_can_str& relay, mctrl_can_str& rec);

int relay_send_can(mctrl_can_str* rec, int len);
int relay_recv_can(mctrl_can_str* rec);
int relay_recv_can_ex(mctrl_can_str* buf, unsigned int size);
int relay_recv_i2c(char* data, int* addr, int* len);

}  // namespace vlnk_api
