// The board's built-in default address (a private LAN address). The console starts with it until
// config.csv sets "IP", and the links use it when they are given no address.
#pragma once

#define KAVO_DEFAULT_BOARD_ADDRESS "192.168.0.200"

inline constexpr char kDefaultBoardAddress[] = KAVO_DEFAULT_BOARD_ADDRESS;
