// The loopback addresses of the tests, given out here only: every stand-in board, peer and
// client of a test has its own 127.0.0.N or 127.0.1.N, named by the program and the role it plays.
//
//   board_sim::BoardCtrl board(kavo::test::host("ctrl_link.keep_alive"));
//
// A name not in the table does not compile, and the checks below refuse two entries with the
// same name or address, so a new test takes a new, free address. Addresses that a test only
// reads or writes as text (a configuration line, a drawn status line) are not network addresses
// and are not listed.
#pragma once

#include <cstddef>
#include <string_view>

namespace kavo::test {

struct TestHost {
  std::string_view name;
  const char* ip;
};

inline constexpr TestHost kTestHosts[] = {
    // The relay target of the video relay's clients (its port 9877 on every address).
    {"video_relay.relay", "127.0.0.1"},

    // transport/udp: one address per test; "stranger" is the other host of the reply tests.
    {"udp.mode_text", "127.0.0.10"},
    {"udp.timeout_units", "127.0.0.11"},
    {"udp.open_zero_or_minus_one", "127.0.0.12"},
    {"udp.client_answers_last_sender", "127.0.0.13"},
    {"udp.server_answers_last_sender", "127.0.0.14"},
    {"udp.long_datagram", "127.0.0.15"},
    {"udp.server_retry", "127.0.0.16"},
    {"udp.address_text", "127.0.0.17"},
    {"udp.two_threads", "127.0.0.18"},
    {"udp.stranger", "127.0.0.19"},
    {"udp.blanks_around_address", "127.0.0.211"},
    {"udp.server_without_peer", "127.0.1.70"},
    {"udp.empty_datagram", "127.0.1.71"},
    {"udp.port_low_bits", "127.0.1.72"},

    // bus_relay: the I2C relay's boards.
    {"i2c.whole_records", "127.0.0.20"},
    {"i2c.refused_requests", "127.0.0.21"},
    {"i2c.without_connection", "127.0.0.22"},
    {"i2c.receive_never_waits", "127.0.0.23"},
    {"i2c.split_records", "127.0.0.24"},
    {"i2c.backlog", "127.0.0.25"},
    {"i2c.init_close_states", "127.0.0.26"},
    {"i2c.reconnect_at_once", "127.0.0.27"},
    {"i2c.retry_every_100ms", "127.0.0.28"},
    {"i2c.close_while_receiving", "127.0.0.29"},
    {"i2c.close_while_connecting", "127.0.0.30"},
    {"i2c.second_init", "127.0.0.31"},  // given to an init while one runs; nothing listens
    {"i2c.full_send_queue", "127.0.1.51"},

    // bus_relay: the CAN relay's boards.
    {"can.cut_length", "127.0.0.32"},
    {"can.refused_without_connection", "127.0.0.33"},
    {"can.reassembled", "127.0.0.34"},
    {"can.full_receive_queue", "127.0.0.35"},
    {"can.init_close_restart", "127.0.0.36"},
    {"can.second_init", "127.0.0.37"},  // given to an init while one runs; nothing listens
    {"can.reconnect", "127.0.0.38"},
    {"can.exit_without_close", "127.0.0.39"},
    {"can.every_frame_out", "127.0.0.200"},
    {"can.blanks_around_address", "127.0.0.202"},
    {"can.full_send_queue", "127.0.1.50"},

    // link_engine/ctrl: the control link's boards.
    {"ctrl_link.keep_alive", "127.0.0.40"},
    {"ctrl_link.header_fields", "127.0.0.41"},
    {"ctrl_link.answer_burst", "127.0.0.42"},
    {"ctrl_link.ten_misses", "127.0.0.43"},
    {"ctrl_link.invalid_short", "127.0.0.44"},
    {"ctrl_link.invalid_bad_mark", "127.0.0.45"},
    {"ctrl_link.invalid_length_mismatch", "127.0.0.46"},
    {"ctrl_link.invalid_length_too_big", "127.0.0.47"},
    {"ctrl_link.invalid_old_version", "127.0.0.48"},
    {"ctrl_link.invalid_oversized", "127.0.0.49"},
    {"ctrl_link.invalid_empty", "127.0.0.50"},
    {"ctrl_link.other_address", "127.0.0.51"},
    {"ctrl_link.other_address_sender", "127.0.0.52"},
    {"ctrl_link.sensor_payload", "127.0.0.53"},
    {"ctrl_link.messages", "127.0.0.54"},
    {"ctrl_link.new_request", "127.0.0.55"},
    {"ctrl_link.request_time_out", "127.0.0.56"},
    {"ctrl_link.stop_in_time", "127.0.0.57"},
    {"ctrl_link.garbage", "127.0.0.58"},
    {"ctrl_link.timer_past_sign_change", "127.0.0.60"},
    {"ctrl_link.timer_across_sign_change", "127.0.0.61"},
    {"ctrl_link.timer_across_wrap", "127.0.0.62"},
    {"ctrl_link.stop_long_wait", "127.0.0.63"},
    {"ctrl_link.second_start", "127.0.0.99"},  // given to a start while one runs; nothing listens

    // link_engine/video: the video link's boards and other senders.
    {"video_link.oversized_from_elsewhere", "127.0.0.68"},
    {"video_link.oversized_sender", "127.0.0.69"},
    {"video_link.opens_with_control", "127.0.0.70"},
    {"video_link.opens_with_control_pace", "127.0.0.84"},  // a second link's board: it sets the pace
    {"video_link.single_packet", "127.0.0.71"},
    {"video_link.sequence_wrap", "127.0.0.72"},
    {"video_link.skipped_sequence", "127.0.0.73"},
    {"video_link.payload_lengths", "127.0.0.74"},
    {"video_link.one_slot", "127.0.0.75"},
    {"video_link.bit_rate", "127.0.0.76"},
    {"video_link.twelve_time_outs", "127.0.0.77"},
    {"video_link.eleven_time_outs", "127.0.0.78"},
    {"video_link.from_elsewhere", "127.0.0.79"},
    {"video_link.from_elsewhere_sender", "127.0.0.80"},
    {"video_link.byte_identical", "127.0.0.81"},
    {"video_link.stop_bound", "127.0.0.82"},
    {"video_link.flooded", "127.0.0.213"},
    {"video_link.flood_sender", "127.0.0.214"},
    {"video_link.paced", "127.0.0.83"},
    {"video_relay.link_clients", "127.0.0.85"},
    {"video_relay.link_without_relay_bit", "127.0.0.86"},
    {"video_relay.exit_without_close", "127.0.0.215"},  // the child's board; nothing listens
    {"video_relay.client1", "127.0.0.90"},
    {"video_relay.client2", "127.0.0.91"},
    {"video_relay.client3", "127.0.0.92"},
    {"video_relay.client4", "127.0.0.93"},
    {"video_relay.client5", "127.0.0.94"},
    {"video_relay.client6", "127.0.0.95"},
    {"video_bench.fetch", "127.0.0.97"},
    {"video_bench.link", "127.0.0.98"},

    // link_engine/engine_class: the engine class's boards.
    {"engine_class.output_sizes", "127.0.0.100"},
    {"engine_class.digital_outputs", "127.0.0.101"},
    {"engine_class.camera_and_flag", "127.0.0.102"},
    {"engine_class.sensor_data", "127.0.0.103"},
    {"engine_class.before_init_after_close", "127.0.0.104"},
    {"engine_class.run_log", "127.0.0.106"},
    {"engine_class.video_speed", "127.0.0.107"},
    {"engine_class.blanks_around_address", "127.0.0.212"},

    // link_api: the flat functions' boards.
    {"link_api.without_engine", "127.0.0.120"},
    {"link_api.second_init", "127.0.0.121"},
    {"link_api.second_init_other", "127.0.0.122"},
    {"link_api.can_route", "127.0.0.123"},
    {"link_api.can_receive_many", "127.0.0.124"},
    {"link_api.i2c_route", "127.0.0.125"},
    {"link_api.i2c_not_connected", "127.0.0.126"},
    {"link_api.route_by_channel", "127.0.0.127"},
    {"link_api.never_wait", "127.0.0.128"},
    {"link_api.video_frames", "127.0.0.129"},
    {"link_api.can_relay_length", "127.0.0.201"},
    {"link_api.window_destroyed", "127.0.1.10"},
    {"link_api.queued_at_once", "127.0.1.52"},
    {"link_api.queued_between_ticks", "127.0.1.53"},
    {"link_api.queued_to_silent_board", "127.0.1.54"},
    {"link_api.stay_and_delay", "127.0.1.55"},

    // console/config: the host of an address read with blanks around it (opened, nothing sent).
    {"config.blanks_around_address", "127.0.0.216"},

    // console/exchange: the board exchange's boards.
    {"exchange.sensor_record", "127.0.0.140"},
    {"exchange.control_record", "127.0.0.141"},
    {"exchange.link_state_online", "127.0.0.142"},
    {"exchange.signal_bars", "127.0.0.143"},
    {"exchange.narrower_texts", "127.0.0.223"},

    // console/serial_relay: the UDP peer, and the address of a refused second start.
    {"serial_relay.peer", "127.0.0.160"},
    {"serial_relay.second_start", "127.0.0.161"},

    // console/e2e: the whole console's boards; "unreachable" and the two without a board have
    // nothing listening.
    {"e2e.start_up", "127.0.0.170"},
    {"e2e.frames_shown", "127.0.0.171"},
    {"e2e.control_records", "127.0.0.172"},
    {"e2e.keys", "127.0.0.173"},
    {"e2e.x_twice", "127.0.0.174"},
    {"e2e.first_good_probe", "127.0.0.175"},
    {"e2e.unreachable", "127.0.0.176"},
    {"e2e.blink", "127.0.0.177"},
    {"e2e.pointer", "127.0.0.178"},
    {"e2e.quit_escape", "127.0.0.179"},
    {"e2e.quit_f12", "127.0.0.180"},
    {"e2e.program_sigterm", "127.0.0.181"},
    {"e2e.program_without_window_class", "127.0.0.182"},
    {"e2e.bench", "127.0.0.183"},
    {"e2e.bench_bare", "127.0.0.184"},
    {"e2e.unplugged_controller", "127.0.0.224"},
    {"e2e.overlay_shown", "127.0.0.231"},
    {"e2e.program_without_display", "127.0.0.233"},  // the program ends before its link starts
    {"e2e.resized_window", "127.0.0.187"},
};

namespace test_hosts_detail {

constexpr int kNotLoopback = -1;

// N of "127.0.0.N", 256 + N of "127.0.1.N" (N in 1..254 without leading zeros), or kNotLoopback.
constexpr int host_number(std::string_view ip) {
  constexpr std::string_view prefix = "127.0.0.", second_prefix = "127.0.1.";
  int base = 0;
  if (ip.substr(0, second_prefix.size()) == second_prefix) {
    base = 256;
  } else if (ip.substr(0, prefix.size()) != prefix) {
    return kNotLoopback;
  }
  std::string_view digits = ip.substr(prefix.size());
  if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return kNotLoopback;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return kNotLoopback;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 254 ? base + n : kNotLoopback;
}

constexpr bool valid_and_distinct() {
  bool taken[512] = {};
  for (const TestHost& h : kTestHosts) {
    const int n = host_number(h.ip);
    if (n == kNotLoopback || taken[n]) return false;
    taken[n] = true;
  }
  constexpr size_t count = sizeof(kTestHosts) / sizeof(kTestHosts[0]);
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      if (kTestHosts[j].name == kTestHosts[i].name) return false;
    }
  }
  return true;
}

static_assert(valid_and_distinct(),
              "each test host needs its own name and its own 127.0.0.N or 127.0.1.N (1..254)");

}  // namespace test_hosts_detail

// The address of the named test host, as dotted text; a name not in the table does not compile.
consteval const char* host(std::string_view name) {
  for (const TestHost& h : kTestHosts) {
    if (h.name == name) return h.ip;
  }
  throw "unknown test host";
}

}  // namespace kavo::test
