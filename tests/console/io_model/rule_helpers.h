// Rules built as config.csv's link lines build them, over the real object table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "io_table.h"
#include "link_rules.h"

namespace kavo::test {

inline IO_ctrl* io(const char* name) {
  IO_ctrl* obj = get_io(find_io(name));
  EXPECT_NE(obj, nullptr) << name;
  return obj;
}

// As a link line of config.csv makes it: the destination goes to its home value at once.
inline CtrlLinkRule* add_rule(const char* src, const char* dst, int gain, int home, char option) {
  CtrlLinkRule* rule = new CtrlLinkRule{};
  rule->source = io(src);
  rule->destination = io(dst);
  rule->gain = gain;
  rule->home = home;
  rule->option = static_cast<uint32_t>(option);
  rule->destination->set_value(home);
  link_rules.entries[link_rules.count++] = rule;
  return rule;
}

}  // namespace kavo::test
