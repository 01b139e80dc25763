/* A C program outside the project, built with pkg-config against an installed tree: it calls
 * the flat link, relay, game-pad and display functions while nothing is started, so each one
 * answers its "not running" value and nothing reaches the network. */
#include <stdio.h>
#include <string.h>

#include "GDSP_12.h"
#include "JPAD_11.h"
#include "VLNK3.h"
#include "XBUSCAN.h"
#include "XBUSI2C.h"

static int failures = 0;

static void expect(const char* call, long got, long want) {
  if (got != want) {
    fprintf(stderr, "%s gave %ld, expected %ld\n", call, got, want);
    failures++;
  }
}

int main(void) {
  mctrl_can_str can;
  xbus_can_str can_relay;
  xbus_i2c_str i2c_relay;
  JPAD_DT_STR pad;
  char data[32] = "outside";
  char name[256] = "";
  int addr = 0;
  int len = 0;
  const unsigned char not_jpeg[4] = {0xFF, 0xD8, 0x00, 0x00};

  memset(&can, 0, sizeof can);
  memset(&can_relay, 0, sizeof can_relay);
  memset(&i2c_relay, 0, sizeof i2c_relay);
  memset(&pad, 0, sizeof pad);

  /* The flat link functions, the relay channel -1 included, before VLNK_init_ex. */
  expect("VLNK_get_com_stat", VLNK_get_com_stat(), 0);
  expect("VLNK_get_com_mode", VLNK_get_com_mode(), 0);
  expect("VLNK_Get_Wlink", VLNK_Get_Wlink(), 0);
  expect("VLNK_Send_CANdata(-1)", VLNK_Send_CANdata(-1, &can, 8), 0);
  expect("VLNK_Recv_CANdata(-1)", VLNK_Recv_CANdata(-1, &can), 0);
  expect("VLNK_Send_I2Cdata(-1)", VLNK_Send_I2Cdata(-1, data, 0x20, 4), 0);
  expect("VLNK_Recv_I2Cdata(-1)", VLNK_Recv_I2Cdata(-1, data, &addr, &len), 0);
  expect("VLNK_get_jpeg_file", VLNK_get_jpeg_file(0, 0, &len) != NULL, 0);
  VLNK_close();

  /* The relay libraries on their own, before their init. */
  expect("XBUSCAN_Send_data", XBUSCAN_Send_data(&can_relay, 8), 0);
  expect("XBUSCAN_Recv_data", XBUSCAN_Recv_data(&can_relay), 0);
  expect("XBUSCAN_close", XBUSCAN_close(), 0);
  expect("XBUSI2C_Send_data", XBUSI2C_Send_data(data, 0x20, 4), 0);
  expect("XBUSI2C_Req_Recv_data", XBUSI2C_Req_Recv_data(0x20, 4), 0);
  expect("XBUSI2C_Recv_data", XBUSI2C_Recv_data(&i2c_relay), 0);
  expect("XBUSI2C_close", XBUSI2C_close(), 0);

  /* No controller opened, no display created. */
  expect("JPAD_get", JPAD_get(&pad), 0);
  expect("JPAD_get_name", JPAD_get_name(name), 0);
  expect("GDSP_decode", GDSP_decode(not_jpeg, sizeof not_jpeg), 0);
  expect("GDSP_getDC", GDSP_getDC() != NULL, 0);

  if (failures != 0) return 1;
  printf("outside C program: every call answered as documented\n");
  return 0;
}
