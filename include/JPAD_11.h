/* Game-pad library JPAD_11: the first attached game controller, read on demand.
 *
 * JPAD_init opens the controller once; JPAD_get fills the caller's JPAD_DT_STR with its axes,
 * hats and buttons. The record carries the previous button state itself, so the caller passes
 * the same record (zeroed before the first call) every time. JPAD_get returns 0 and leaves the
 * record untouched while no controller is open or its state cannot be read. All calls come
 * from one thread (the one that owns the window). No file is read or written. Usable from C
 * and C++. */
#ifndef KAVO_JPAD_11_H
#define KAVO_JPAD_11_H

#include <stddef.h>
#include <stdint.h>

#include "kavo_win_types.h"

#if defined(JPAD11_BUILD)
#define JPAD11_API __attribute__((visibility("default")))
#else
#define JPAD11_API
#endif

/* Controller state as JPAD_get fills it. An exported format: 84 bytes, little-endian. */
typedef struct JPAD_DT_STR {
  int32_t axis[8];          /* X, Y, Z, X rot, Y rot, Z rot, slider 0, slider 1; -32768..32767 */
  uint32_t pov[4];          /* hat angles in 1/100 degree clockwise from up, 0xFFFFFFFF centred */
  uint32_t buttons_prev;    /* buttons before this call */
  uint32_t buttons;         /* bit i set while button i (0..19) is pressed */
  uint32_t buttons_changed; /* buttons XOR buttons_prev */
  uint32_t pov_dirs;        /* hat n in bits 4n..4n+3: up 1, right 2, down 4, left 8; 0 centred */
  uint8_t button_raw[20];   /* state byte of buttons 0..19, bit 7 = pressed */
} JPAD_DT_STR;

#ifdef __cplusplus
#define JPAD11_ASSERT(cond) static_assert(cond, #cond)
#else
#define JPAD11_ASSERT(cond) _Static_assert(cond, #cond)
#endif
JPAD11_ASSERT(sizeof(JPAD_DT_STR) == 84);
JPAD11_ASSERT(offsetof(JPAD_DT_STR, axis) == 0);
JPAD11_ASSERT(offsetof(JPAD_DT_STR, pov) == 32);
JPAD11_ASSERT(offsetof(JPAD_DT_STR, buttons_prev) == 48);
JPAD11_ASSERT(offsetof(JPAD_DT_STR, buttons) == 52);
JPAD11_ASSERT(offsetof(JPAD_DT_STR, buttons_changed) == 56);
JPAD11_ASSERT(offsetof(JPAD_DT_STR, pov_dirs) == 60);
JPAD11_ASSERT(offsetof(JPAD_DT_STR, button_raw) == 64);
#undef JPAD11_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the first attached game controller for window (instance is not used), read also while
 * the window has no focus; its axes report -32768..32767. On Linux the controller is read
 * through SDL's joystick, which is not exclusive: other programs can read it at the same time.
 * 1 opened, 0 failed (no controller attached, or it could not be set up).
 * Called again without JPAD_close in between, it releases nothing of the earlier call: the
 * earlier input object, and the earlier controller when this call opens one, stay open until
 * the process ends (JPAD_close releases only the latest). If no controller is attached then,
 * the controller an earlier call opened is kept, and the result is 1 once a JPAD_get has found
 * it unplugged (0 before that), with no controller to read: JPAD_get returns 0 until that
 * controller is plugged in again. */
JPAD11_API uint8_t JPAD_init(HINSTANCE instance, HWND window);
/* Releases the controller and the input object. Always 1. */
JPAD11_API uint8_t JPAD_close(void);
/* Reads the controller into *data. 1 filled, 0 not filled (record untouched): not opened, or
 * the controller cannot be read (unplugged). An unplugged controller is read again once it is
 * plugged in again; one of the same model plugged in after it was unplugged counts as it, but
 * no controller that was attached meanwhile takes its place. */
JPAD11_API uint8_t JPAD_get(JPAD_DT_STR* data);
/* Device type code of the last controller the enumeration created: 0x14 joystick, 0x15
 * gamepad, 0x16 wheel, 0x17 flight stick, 0x1C other (dance pad, guitar, drums); 0 before any. */
JPAD11_API uint32_t JPAD_get_type(void);
/* Returns 1 once JPAD_init has completed and copies the controller's name (with its
 * terminating zero) into name[256]; else returns 0 and leaves name untouched. */
JPAD11_API uint8_t JPAD_get_name(char* name);

#ifdef __cplusplus
}
#endif

#endif /* KAVO_JPAD_11_H */
