// The conversion of a dotted-decimal address text, shared by w32udp and the link engine.
//
// Blanks and tabs around the text are no part of the address, so an address written as
// " 127.0.0.5" in a settings line reaches the same host as "127.0.0.5". Otherwise the text is
// converted as inet_addr converts it: not validated, and a text that is no address gives
// 255.255.255.255 (INADDR_NONE).
#pragma once

#include <arpa/inet.h>

#include <string>
#include <string_view>

// The text without the blanks and tabs around it.
inline std::string_view address_text(const char* text) {
  std::string_view s = text;
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The address in network byte order.
inline in_addr_t dotted_address(const char* text) {
  if (text == nullptr) return INADDR_NONE;
  return inet_addr(std::string(address_text(text)).c_str());
}
