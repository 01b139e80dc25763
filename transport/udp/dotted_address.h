// The conversion of a dotted-decimal address text, shared by w32udp and the link engine.
//
// Blanks and tabs around the text are no part of the address, so an address written as
// " 127.0.0.5" in a settings line reaches the same host as "127.0.0.5". Otherwise the text is
// converted as inet_addr converts it: not validated, and a text that is no address gives
// 255.255.255.255 (INADDR_NONE).
#pragma once

#include <arpa/inet.h>

#include <cstring>
#include <string>

// The address in network byte order.
inline in_addr_t dotted_address(const char* text) {
  if (text == nullptr) return INADDR_NONE;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const char* begin = text;
  while (blank(*begin)) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && blank(end[-1])) --end;
  if (begin == text && *end == '\0') return inet_addr(text);
  return inet_addr(std::string(begin, end).c_str());
}
