/* Records of the board link, shared by the link engine class VLNKclass and the flat link
 * functions. Fixed layouts, little-endian on the wire; usable from C and C++. */
#ifndef KAVO_VLNK_RECORDS_H
#define KAVO_VLNK_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Control output of one board channel; the link takes 1 to 4 consecutive blocks (channel 0
 * first). */
typedef struct OUT_DT_STR {
  uint16_t digital; /* bit i: digital output DO(i+1), i = 0..8 */
  uint16_t spare;   /* carried to the board unchanged */
  int16_t pwm[4];   /* PWM1..PWM4, -1000..1000 */
  int16_t pwm2[16]; /* PWM5..PWM20, -1000..1000 */
} OUT_DT_STR;

/* Sensor input of one board channel; the link keeps four consecutive blocks (136 bytes). */
typedef struct INP_DT_STR {
  uint16_t word0;     /* not interpreted */
  uint16_t analog[8]; /* analog inputs 1..8, raw 0..65535 */
  int16_t pulse[4];   /* pulse counts 1..4 */
  uint16_t battery;   /* battery voltage, raw */
  uint8_t extra[6];   /* not interpreted */
} INP_DT_STR;

/* PI data of one channel, copied whole from a PI message; not interpreted. */
typedef struct INP_PI_DT_STR {
  uint8_t data[32];
} INP_PI_DT_STR;

/* One whole control payload of at most 1024 bytes; its length travels separately. */
typedef struct mctrl_dt_t {
  uint8_t lead[2];    /* lead bytes, as the message kind defines them */
  uint8_t kind;       /* payload kind */
  uint8_t channel;    /* channel 0..3 */
  uint8_t body[1020]; /* the rest, as the kind defines it */
} mctrl_dt_t;

/* One CAN frame; arrays of it have a 14-byte stride. */
typedef struct mctrl_can_str {
  uint8_t mark;    /* set to 1 by the link when sending */
  uint8_t tag;     /* carried unchanged */
  uint8_t length;  /* data length, 1..8 (0..8 from the board) */
  uint8_t spare;   /* carried unchanged */
  uint8_t word[2]; /* 16-bit word, carried unchanged byte for byte */
  uint8_t data[8]; /* data bytes */
} mctrl_can_str;

/* GPS record of the interface; nothing in the system fills it. */
typedef struct mctrl_gps_t {
  uint8_t data[32];
} mctrl_gps_t;

#ifdef __cplusplus
}
#define KAVO_RECORD_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define KAVO_RECORD_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

KAVO_RECORD_ASSERT(sizeof(OUT_DT_STR) == 44, "OUT_DT_STR is 44 bytes");
KAVO_RECORD_ASSERT(offsetof(OUT_DT_STR, spare) == 2, "OUT_DT_STR layout");
KAVO_RECORD_ASSERT(offsetof(OUT_DT_STR, pwm) == 4, "OUT_DT_STR layout");
KAVO_RECORD_ASSERT(offsetof(OUT_DT_STR, pwm2) == 12, "OUT_DT_STR layout");
KAVO_RECORD_ASSERT(sizeof(INP_DT_STR) == 34, "INP_DT_STR is 34 bytes");
KAVO_RECORD_ASSERT(offsetof(INP_DT_STR, analog) == 2, "INP_DT_STR layout");
KAVO_RECORD_ASSERT(offsetof(INP_DT_STR, pulse) == 18, "INP_DT_STR layout");
KAVO_RECORD_ASSERT(offsetof(INP_DT_STR, battery) == 26, "INP_DT_STR layout");
KAVO_RECORD_ASSERT(offsetof(INP_DT_STR, extra) == 28, "INP_DT_STR layout");
KAVO_RECORD_ASSERT(sizeof(INP_PI_DT_STR) == 32, "INP_PI_DT_STR is 32 bytes");
KAVO_RECORD_ASSERT(sizeof(mctrl_dt_t) == 1024, "mctrl_dt_t is 1024 bytes");
KAVO_RECORD_ASSERT(offsetof(mctrl_dt_t, kind) == 2, "mctrl_dt_t layout");
KAVO_RECORD_ASSERT(offsetof(mctrl_dt_t, channel) == 3, "mctrl_dt_t layout");
KAVO_RECORD_ASSERT(sizeof(mctrl_can_str) == 14, "mctrl_can_str is 14 bytes");
KAVO_RECORD_ASSERT(offsetof(mctrl_can_str, length) == 2, "mctrl_can_str layout");
KAVO_RECORD_ASSERT(offsetof(mctrl_can_str, word) == 4, "mctrl_can_str layout");
KAVO_RECORD_ASSERT(offsetof(mctrl_can_str, data) == 6, "mctrl_can_str layout");
KAVO_RECORD_ASSERT(sizeof(mctrl_gps_t) == 32, "mctrl_gps_t is 32 bytes");

#undef KAVO_RECORD_ASSERT

#endif /* KAVO_VLNK_RECORDS_H */
