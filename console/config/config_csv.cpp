#include "config_csv.h"

#include <cstdio>
#include <cstring>

#include "common/range_utils.h"
#include "common/text_file.h"
#include "io_table.h"
#include "link_rules.h"
#include "meters.h"
#include "shared_state.h"
#include "transport/udp/dotted_address.h"

namespace {

// "[ %s ] --> %d番目の引数 error \n" with the Japanese text in CP932.
constexpr const char* kReportFormat =
    "[ %s ] --> %d"
    "\x94\xD4\x96\xDA\x82\xCC\x88\xF8\x90\x94"
    " error \n";

// Blank and tab are allowed so that a padded option field passes; option_letter skips them
// afterwards.
constexpr const char* kOptionChars = "CDEFHR \t";

constexpr int kBatteryDefaultMin = 65;
constexpr int kBatteryDefaultMax = 75;
constexpr int kBatteryLimit = 160;

constexpr int kMeterDefaultX = 0;
constexpr int kMeterDefaultY = 200;
constexpr int kMeterDefaultWidth = 150;
constexpr int kMeterDefaultHeight = 60;
constexpr int kMeterDefaultA = 10;
constexpr int kMeterDefaultB = 100;

constexpr int kLinkDefaultGain = 1;
constexpr int kLinkDefaultHome = 127;

// The object named by a short name field, or null.
IO_ctrl* find_named_io(const ConfigFields& f, int n) {
  char name[SHORT_NAME_CHARS + 1];
  f.short_name(n, name);
  return get_io(find_io(name));
}

// An address longer than board_address holds is refused as a whole (error 2, address
// unchanged): a shortened address would name another host. So is one that the links'
// conversion cannot turn into an address. That conversion gives INADDR_NONE for 255.255.255.255
// (or 4294967295) as for a failure, and the links cannot send to the broadcast address, so those
// texts are refused too: the console would never reach a board with them.
int set_address(const ConfigFields& f) {
  const char* value = f.field(2);
  if (value == nullptr || check_token_chars(value, ADDRESS_CHARS) != nullptr) return 2;
  if (std::strlen(value) > BOARD_ADDRESS_SIZE - 1) return 2;
  if (dotted_address(value) == INADDR_NONE) return 2;
  set_board_address(value);
  return 0;
}

// Starts from the default range, not from the one in force.
int set_battery(const ConfigFields& f) {
  int err = 0;
  int low = kBatteryDefaultMin;
  int high = kBatteryDefaultMax;
  int v;
  // The && keeps v from being compared unless number() has filled it.
  if (f.number(2, BATTERY_CHARS, v) && v < kBatteryLimit) {
    low = v;
  } else {
    err = 2;
  }
  // Tested against the low limit settled just above. Fields 70 and 90 give 70..90; fields 70 and
  // 200 give 70..75 and error 3, since 200 is not below 160.
  if (f.number(3, BATTERY_CHARS, v) && v < kBatteryLimit && v > low) {
    high = v;
  } else {
    err = 3;
  }
  battery_range[0] = low;
  battery_range[1] = high;
  return err;
}

// The first non-blank character of an option field; 'R' for a field of blanks.
uint32_t option_letter(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    // The first letter decides and the rest is ignored: " HD" gives 'H'.
    if (*p != ' ' && *p != '\t') return static_cast<unsigned char>(*p);
  }
  return 'R';
}

}  // namespace

int lookup_setting_keyword(const char* word) {
  // The position in this table is the result, and parse_setting_line switches on it, so reordering
  // the words would change what they do.
  static const char* const kKeywords[] = {"IP", "REQ", "USER", "BATT"};
  for (int i = 0; i < 4; ++i) {
    if (std::strcmp(word, kKeywords[i]) == 0) return i;
  }
  return -1;
}

int parse_range_line(const char* text) {
  const ConfigFields f(text);
  IO_ctrl* obj = find_named_io(f, 1);
  if (obj == nullptr) return 1;
  int err = 0;
  int v;
  // Each field stands alone: an unreadable minimum is skipped while the maximum and dead zone are
  // still applied.
  if (f.number(2, INTEGER_CHARS, v)) {
    obj->set_min(v);
  } else {
    err = 2;
  }
  if (f.number(3, INTEGER_CHARS, v)) {
    obj->set_max(v);
  } else {
    err = 3;
  }
  // The dead zone is optional, so its absence is no error.
  if (f.field(4) != nullptr) {
    if (f.number(4, INTEGER_CHARS, v)) {
      obj->set_deadzone(v);
    } else {
      err = 4;
    }
  }
  return err;
}

int parse_setting_line(const char* text) {
  const ConfigFields f(text);
  char word[SHORT_NAME_CHARS + 1];
  f.short_name(1, word);
  switch (lookup_setting_keyword(word)) {
    case 0:
      return set_address(f);
    case 3:
      return set_battery(f);
    default:
      return 1;
  }
}

int parse_bank_line(const char* text) {
  const ConfigFields f(text);
  IO_ctrl* obj = find_named_io(f, 1);
  if (obj == nullptr || obj->get_kind() >= IO_KIND_DCMT) return 1;
  int banks;
  if (!f.number(2, INTEGER_CHARS, banks) || banks < 1 || banks > BANK_COUNT) return 2;
  // The named object itself becomes bank 0 and only the others are cloned: 3 banks make clones 1
  // and 2, and 1 bank makes none.
  obj->set_bank(0);
  for (int k = 1; k < banks; ++k) make_bank_clone(obj, k);
  return 0;
}

int parse_meter_line(const char* text) {
  const ConfigFields f(text);
  char channel[SHORT_NAME_CHARS + 1];
  f.short_name(1, channel);
  const int position = find_meter_channel(channel);
  if (position < 0) return 1;
  char label[SHORT_NAME_CHARS + 1];
  if (!f.short_name(2, label)) return 2;
  // Created only after the channel and label have been accepted, so a line refused for either
  // leaves no meter behind.
  MeterRec* m = create_meter();
  if (m == nullptr) return 1;
  m->set_channel(position, label);

  int err = 0;
  int x = kMeterDefaultX;
  int y = kMeterDefaultY;
  int w = kMeterDefaultWidth;
  int h = kMeterDefaultHeight;
  if (!f.number(3, INTEGER_CHARS, x)) err = 3;
  if (!f.number(4, INTEGER_CHARS, y)) err = 4;
  if (!f.number(5, INTEGER_CHARS, w)) err = 5;
  if (f.number(6, INTEGER_CHARS, h)) {
    // Runs only when the height is readable; an unreadable x, y or width is reported, but does not
    // prevent this call.
    m->set_geometry(x, y, w, h);
  } else {
    err = 6;
  }
  int a = kMeterDefaultA;
  int b = kMeterDefaultB;
  if (!f.number(7, INTEGER_CHARS, a)) err = 7;
  if (f.number(8, INTEGER_CHARS, b)) {
    // The same two fields serve both kinds of meter: a factor pair for a digital one, thresholds
    // otherwise.
    if (m->digital) {
      m->set_factor(a, b);
    } else {
      m->set_thresholds(a, b);
    }
  } else {
    err = 8;
  }
  return err;
}

int parse_link_line(const char* text) {
  const ConfigFields f(text);
  int err = 0;
  // As long as a whole line, so that a name is not limited to the short-name length here.
  char source_name[ConfigFields::kLineChars];
  char destination_name[ConfigFields::kLineChars];
  if (!f.whole_name(1, source_name)) err = 1;
  if (!f.whole_name(2, destination_name)) err = 2;
  int gain = kLinkDefaultGain;
  int home = kLinkDefaultHome;
  if (!f.number(3, INTEGER_CHARS, gain)) err = 3;
  if (!f.number(4, INTEGER_CHARS, home)) err = 4;
  uint32_t option = 'R';
  if (const char* field = f.field(5)) {
    if (check_token_chars(field, kOptionChars) != nullptr) {
      err = 5;
    } else {
      option = option_letter(field);
    }
  }

  // A full table drops the line without an error of its own.
  if (link_rules.count < 0 || link_rules.count >= LINK_RULE_MAX) return err;
  // Field errors found so far do not stop the rule: an unreadable gain is reported as 3, yet the
  // rule is still added. An unknown object does stop it.
  IO_ctrl* source = get_io(find_io(source_name));
  if (source == nullptr) return 1;
  CtrlLinkRule* rule = new CtrlLinkRule{};
  // Refers to the first free slot. The count is raised only at the end, so a rule given up halfway
  // is never counted and the next link line reuses its slot.
  CtrlLinkRule*& entry = link_rules.entries[link_rules.count];
  entry = rule;
  rule->source = source;
  IO_ctrl* destination = get_io(find_io(destination_name));
  if (destination == nullptr) {
    delete rule;
    entry = nullptr;
    return 2;
  }
  rule->destination = destination;
  rule->gain = gain;
  rule->home = home;
  rule->option = option;
  // Puts the destination at its home value as soon as the link is made; this is 127 when the line
  // gives no other.
  destination->set_value(home);
  ++link_rules.count;
  return err;
}

int load_config(const char* path) {
  FILE* err_log = std::fopen("err_log.txt", "w");
  FILE* in = open_text_file(path);
  if (in == nullptr) {
    if (err_log != nullptr) {
      std::fprintf(err_log, "Open error <%s>!\n", path != nullptr ? path : "");
      std::fclose(err_log);
    }
    return -1;
  }
  char line[ConfigFields::kLineChars];
  while (read_text_piece(line, sizeof(line), in) != nullptr) {
    cut_at(line, "\n");
    cut_at(line, "//");
    int result;
    switch (line[0]) {
      case '\0':
        continue;
      case '#':
        result = parse_range_line(line + 1);
        break;
      case '$':
        result = parse_setting_line(line + 1);
        break;
      case '%':
        result = parse_bank_line(line + 1);
        break;
      case '@':
        result = parse_meter_line(line + 1);
        break;
      default:
        result = parse_link_line(line);
        break;
    }
    if (result != 0 && err_log != nullptr) std::fprintf(err_log, kReportFormat, line, result);
  }
  if (err_log != nullptr) std::fclose(err_log);
  std::fclose(in);
  return 0;
}
