// IO_ctrl: one controller input or board output of the console, a value with a range, a dead
// zone, a bank and an edge state behind one common interface. The subclasses live in
// io_inputs.h and io_outputs.h; the object table (io_table.h) makes, owns and deletes them.
//
// User-interface thread only.
#pragma once

#include <stdint.h>

#include "shared_state.h"

// Edge states reported by get_state.
constexpr int IO_STATE_IDLE = 0;
constexpr int IO_STATE_ACTIVATED = 1;  // the first active tick
constexpr int IO_STATE_HELD = 2;
constexpr int IO_STATE_RELEASED = 3;  // the first inactive tick after an active one

// What the IO panel reads of an object.
struct IoInfo {
  IoDefinition definition;
  uint32_t mask;
  int32_t min;
  int32_t max;
  int32_t value;
  int32_t lim_lo;
  int32_t lim_hi;
  int32_t state;
};

class IO_ctrl {
 public:
  virtual void set_deadzone(int pct);
  virtual int get_bank();
  virtual void set_bank(int bank);
  virtual int get_kind();
  virtual void set_min(int v);
  virtual void set_max(int v);
  virtual int get_min();
  virtual int get_max();
  virtual int set_value(int v);
  virtual int get_value();
  virtual const char* get_name();
  virtual const IoDefinition& get_definition();
  virtual int add_value(int d);
  virtual int add_value_wrap(int d);
  virtual int update_input();
  virtual int get_state();
  virtual void apply_output();
  // The object table deletes objects through this base.
  virtual ~IO_ctrl() = default;

  // Copies the definition (nothing when object_index is negative) and sets the mask.
  void set_definition(int object_index, const IoDefinition& def);
  // Row in the input or output map by the kind table, -1 when the kind has none.
  int get_row();
  void get_info(IoInfo& info);

  // Copies every data field; the class of the target stays (bank clones).
  IO_ctrl& operator=(const IO_ctrl& other) = default;

 protected:
  IO_ctrl() = default;
  IO_ctrl(const IO_ctrl&) = default;
  // Sets the class defaults; dead zone and state start at 0.
  IO_ctrl(int lim_lo, int lim_hi, int min, int max, int value);

  // Moves the edge state on by one tick.
  void step_edge(bool active);

  IoDefinition definition_ = {"", -1, IO_KIND_END, -1};
  uint32_t mask_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 0;
  int32_t value_ = 0;
  int32_t deadzone_ = 0;
  int32_t lim_lo_ = 0;
  int32_t lim_hi_ = 0;
  int32_t state_ = IO_STATE_IDLE;
};
