/* Link function library VLNK3: the flat interface to the board link.
 *
 * One process-wide link engine (VLNKclass.h), started by VLNK_init_ex and stopped by VLNK_close,
 * talks to one board: control and sensor data on UDP 7070, JPEG video on UDP 9876. The CAN and
 * I2C relay libraries (XBUSCAN.h, XBUSI2C.h) are started and stopped with it, for the same
 * board. Channel -1 of the CAN and I2C calls goes to those relays, channels 0 to 3 to the board
 * link; any other channel is refused with 0.
 *
 * Every call made while the library is not initialised returns 0 (or NULL) and does nothing.
 * The link's own threads send, receive and reconnect in the background; no call reports a
 * network error: the state shows in VLNK_get_com_mode. Calls may come from any thread, but
 * VLNK_init_ex and VLNK_close must not overlap any other call. Calls that queue a message return
 * 0 when the channel, pointer or length is out of range or the queue (50 messages) is full;
 * calls that take a received message return 0 when none is there, without waiting for one (the
 * relay receive calls of channel -1 can wait a few milliseconds on other takers, see below).
 *
 * Usable from C and C++. */
#ifndef KAVO_VLNK3_H
#define KAVO_VLNK3_H

#include <stdint.h>

#include "vlnk_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef KAVO_HWND_DECLARED
#define KAVO_HWND_DECLARED
typedef struct HWND__* HWND;
#endif

#if defined(VLNK3_BUILD)
#define VLNK3_API __attribute__((visibility("default")))
#else
#define VLNK3_API
#endif

/* VLNK_init_ex(ip, hwnd, 3). */
VLNK3_API void VLNK_init(char* ip, HWND hwnd);
/* Starts the link engine and both relays for the board at ip (dotted-decimal IPv4 text; NULL:
 * the built-in address 192.168.0.200 for the board link and no relays). The board link reads ip
 * as inet_addr does (127.1, octal after a leading zero); the relays take only four decimal
 * numbers without leading zeros and at most 29 characters, so another form or a longer text
 * starts the board link alone. A text of 32 characters or more starts nothing: the library is
 * initialised with nothing running (VLNK_get_com_mode -1) until VLNK_close.
 * hwnd (or NULL) gets its client area invalidated for each new video frame. mode: bits 0 and 1
 * the communication request (see VLNK_set_com_req), bit 4 (0x10) the video relay on UDP 9877;
 * other bits have no effect. The console passes 3.
 * Reads config.txt in the working directory (a $MASK line other than 0 appends a start line to
 * log_file.txt, and VLNK_close an end line; bad lines are written to err_log.txt). Does nothing
 * while the library is initialised. */
VLNK3_API void VLNK_init_ex(char* ip, HWND hwnd, int mode);
/* Stops the link engine and both relays and frees the engine; a frame lent by
 * VLNK_get_jpeg_file must be freed first. VLNK_init_ex may start everything again. */
VLNK3_API void VLNK_close(void);
/* Sets the communication request sent to the board: bit 0 JPEG video, bit 1 serial (SIO), bit 2
 * user channel. A changed request makes the link reconnect. With wait_ms > 0, waits up to that
 * long for the board to report it (VLNK_get_com_stat). 0, or -2 when the board did not. */
VLNK3_API int VLNK_set_com_req(int req, int wait_ms);
/* The communication request in force (bits as VLNK_set_com_req). */
VLNK3_API int VLNK_get_com_req(void);
/* The communication status the board reported last, bits as the request's; 0 while the board
 * does not answer. */
VLNK3_API int VLNK_get_com_stat(void);
/* Sets the video speed asked of the board, in kbit/s (4000 at start). */
VLNK3_API void VLNK_set_vspeed(int kbps);
/* The measured bit rate of the last video frame in kbit/s (not the speed asked for). */
VLNK3_API int VLNK_get_vspeed(void);
/* Sets the video type asked of the board: 0 QVGA (320x240), 1 VGA (640x480). */
VLNK3_API void VLNK_set_video_inf(int type);
/* Waits up to 2000 ms for a new JPEG frame and copies it into buf (size bytes): its length, -1
 * when it is larger than size (or buf is NULL), -2 when no new frame came. A frame is at most
 * 81920 bytes (a larger one is dropped), so a buffer of that size takes every frame. This call
 * and VLNK_get_jpeg_file belong to one reader thread: from two threads, or while a frame is
 * lent, they race on the lent frame, and this call answers -2 while frames arrive. */
VLNK3_API int VLNK_get_jpeg(void* buf, int size);
/* Lends a complete JPEG frame without a copy, until VLNK_free_jpeg_file; *size gets its length.
 * With wait_new 0 it is the oldest complete frame not yet taken, not the latest: frames that
 * complete while one waits are dropped. wait_new != 0 drops that frame and waits up to
 * timeout_ms (-1 or below: without limit) for a new one. NULL when there is none, one is still
 * lent, or the wait ends (*size untouched). One reader thread, as for VLNK_get_jpeg. */
VLNK3_API void* VLNK_get_jpeg_file(int wait_new, int timeout_ms, int* size);
/* Gives back the frame lent by VLNK_get_jpeg_file; nothing when none is lent. */
VLNK3_API void VLNK_free_jpeg_file(void);
/* Sends control output at once: size bytes of p, rounded up to whole OUT_DT_STR blocks (1 to 4,
 * channel 0 first; 177 to 512 bytes are sent as raw output). Other sizes do nothing. p must
 * hold the rounded size. */
VLNK3_API void VLNK_set_ctrl(OUT_DT_STR* p, int size);
/* Copies size bytes (at most 136: four INP_DT_STR blocks, channel 0 first) of the last sensor
 * data into p; all zero before the first. Never waits. The console shows an analog value
 * (0..65535) as value * 500 / 65535 hundredths of a volt and the battery value as value / 10
 * tenths of a volt, both cut toward zero: 32768 is 2.50 V, 725 is 7.2 V. */
VLNK3_API void VLNK_get_sens(INP_DT_STR* p, int size);
/* Selects the board's camera 0 to 3; a larger number does nothing. A negative one is sent: the
 * header carries its low byte (-1 as 255) and the flag byte names camera cam & 7. */
VLNK3_API void VLNK_chg_camera(int cam);
/* The board's protocol version from its last datagram (120 until it answers); 0 after an invalid one. */
VLNK3_API int VLNK_get_com_ver(void);
/* The wireless link value the board reports (the console draws 0 to 50 as five bars). */
VLNK3_API int VLNK_Get_Wlink(void);
/* The time (milliseconds of the monotonic clock, cut to 32 bits) at which the last frame ended. */
VLNK3_API uint32_t VLNK_JF_get_stamp(void);
/* The network delay in ms, averaged over the last 10 answers. */
VLNK3_API int VLNK_Get_dtime(void);
/* The stay time the board reports in its answers. */
VLNK3_API int VLNK_Get_Staytime(void);
/* The state of the board link: 0 no answer (at start, and after ten missed answers in a row),
 * 2 socket open and waiting for the board, 3 the board answers, 4 steady (more than ten
 * answers), -1 failed (an invalid datagram, a receive error or a changed request; the link
 * reconnects by itself). 0 also while the library is not initialised. */
VLNK3_API int VLNK_get_com_mode(void);
/* The status byte of sensor block 0 to 3 of the last sensor message, as the board sends it; 0
 * for another block. The link gives none of its bits a meaning: they are the board's own. */
VLNK3_API int VLNK_Get_stat(int block);
/* Sends one CAN frame with len data bytes (above 8 taken as 8; rec is not changed), through the
 * CAN relay for channel -1, else through the board link: len + 10, or 0 when refused (len 0 or
 * less, rec NULL, relay not connected, queue full). Every frame accepted is sent, in order. */
VLNK3_API int VLNK_Send_CANdata(int ch, mctrl_can_str* rec, int len);
/* Takes one received CAN frame of channel ch (-1: the CAN relay) into rec: its data length (at
 * most 8), 0 when none is there. On channel -1, while several threads take relay records, a
 * call can wait up to 12 ms although records are queued. */
VLNK3_API int VLNK_Recv_CANdata(int ch, mctrl_can_str* rec);
/* No effect; always 0. */
VLNK3_API int VLNK_set_rSIO_para(int a, int b);
/* hwnd gets a WM_USER message for every sensor message from the board; NULL does nothing. */
VLNK3_API void VLNK_Set_sync(HWND hwnd);
/* No GPS data is received: always 0, p untouched. */
VLNK3_API int VLNK_Recv_GPSdata(mctrl_gps_t* p);
/* Queues len bytes (1 to 1024) of msg as a command for channel 0 to 3, writing ch into
 * msg->channel first: len, or 0 when refused. Every message accepted by this and the other
 * queueing calls of channels 0 to 3 goes to the board in a datagram of its own, in order, after
 * any control output waiting; when more are queued than go at once, the rest follow one per
 * answer of the board (while it is silent, one per answer wait of 0.2 to 0.3 s). A len above
 * 1024 is cut to 1024, and 1024 is returned. */
VLNK3_API int VLNK_Send_CMDdata(int ch, mctrl_dt_t* msg, int len);
/* Takes one response message of channel 0 to 3 into msg (1024 bytes): its length, 0 when none
 * is there. */
VLNK3_API int VLNK_Recv_RESdata(int ch, mctrl_dt_t* msg);
/* Sets the automatic-control byte sent in every keep-alive. */
VLNK3_API void VLNK_Set_auto(int on);
/* The camera number of the current video frame. */
VLNK3_API int VLNK_get_cam_no(void);
/* Queues a write of len (1 to 32) bytes of data to I2C device addr: len + 6, or 0 when refused.
 * Channel -1 goes through the I2C relay (refused while not connected or its queue is full).
 * Here and in VLNK_Req_Recv_I2Cdata, on channels 0 to 3 addr is cut to its low 8 bits (0x1A5
 * goes out as 0xA5); channel -1 refuses an addr above 127 with 0. */
VLNK3_API int VLNK_Send_I2Cdata(int ch, char* data, int addr, int len);
/* Takes one received I2C record of channel ch (-1: the I2C relay): its bytes into data (32
 * bytes), the device into *addr and the count into *len; the count, 0 when none is there or a
 * pointer is NULL. On channel -1, while several threads take relay records, a call can wait up
 * to 35 ms although records are queued. */
VLNK3_API int VLNK_Recv_I2Cdata(int ch, char* data, int* addr, int* len);
/* Queues a request to read len (1 to 32) bytes from I2C device addr; the answer comes through
 * VLNK_Recv_I2Cdata. 6, or 0 when refused; channel -1, through the I2C relay, is refused as a
 * write is, while not connected or its queue is full. */
VLNK3_API int VLNK_Req_Recv_I2Cdata(int ch, int addr, int len);
/* Asks for the PI data of channel 0 to 3: 4, or 0 when refused. */
VLNK3_API int VLNK_Req_Recv_PIdata(int ch);
/* Asks the board to reset the PI data of channel 0 to 3: 5, or 0 when refused. */
VLNK3_API int VLNK_Req_Reset_PIdata(int ch);
/* Takes one received PI record of channel 0 to 3 into p: 32, or 0 when none is there. */
VLNK3_API int VLNK_Recv_PIdata(int ch, INP_PI_DT_STR* p);
/* Sets the video frame rate asked of the board. */
VLNK3_API void VLNK_set_video_fps(int fps);
/* Channel -1 only: takes received CAN relay frames into buf, at most size / 14 (and 1024) of
 * them: the number taken. Any other channel gives 0. */
VLNK3_API int VLNK_Recv_CANdata_ex(int ch, mctrl_can_str* buf, unsigned int size);
/* The link quality in per cent: the share of the last 255 sequence numbers that arrived. */
VLNK3_API int VLNK_Get_Clink(void);

#ifdef __cplusplus
}
#endif

#endif /* KAVO_VLNK3_H */
