/* Link function library VLNK3: the flat interface to the board link.
 *
 * One process-wide link engine, started by VLNK_init_ex and stopped by VLNK_close. Channel -1
 * of the CAN and I2C calls goes to the bus relay links, channels 0 to 3 to the board link.
 * Every call made while the library is not initialised returns 0 (or NULL) and does nothing.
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

VLNK3_API void VLNK_init(char* ip, HWND hwnd);
VLNK3_API void VLNK_init_ex(char* ip, HWND hwnd, int mode);
VLNK3_API void VLNK_close(void);
VLNK3_API int VLNK_set_com_req(int req, int wait_ms);
VLNK3_API int VLNK_get_com_req(void);
VLNK3_API int VLNK_get_com_stat(void);
VLNK3_API void VLNK_set_vspeed(int kbps);
VLNK3_API int VLNK_get_vspeed(void);
VLNK3_API void VLNK_set_video_inf(int type);
VLNK3_API int VLNK_get_jpeg(void* buf, int size);
VLNK3_API void* VLNK_get_jpeg_file(int wait_new, int timeout_ms, int* size);
VLNK3_API void VLNK_free_jpeg_file(void);
VLNK3_API void VLNK_set_ctrl(OUT_DT_STR* p, int size);
VLNK3_API void VLNK_get_sens(INP_DT_STR* p, int size);
VLNK3_API void VLNK_chg_camera(int cam);
VLNK3_API int VLNK_get_com_ver(void);
VLNK3_API int VLNK_Get_Wlink(void);
VLNK3_API uint32_t VLNK_JF_get_stamp(void);
VLNK3_API int VLNK_Get_dtime(void);
VLNK3_API int VLNK_Get_Staytime(void);
VLNK3_API int VLNK_get_com_mode(void);
VLNK3_API int VLNK_Get_stat(int block);
VLNK3_API int VLNK_Send_CANdata(int ch, mctrl_can_str* rec, int len);
VLNK3_API int VLNK_Recv_CANdata(int ch, mctrl_can_str* rec);
VLNK3_API int VLNK_set_rSIO_para(int a, int b);
VLNK3_API void VLNK_Set_sync(HWND hwnd);
VLNK3_API int VLNK_Recv_GPSdata(mctrl_gps_t* p);
VLNK3_API int VLNK_Send_CMDdata(int ch, mctrl_dt_t* msg, int len);
VLNK3_API int VLNK_Recv_RESdata(int ch, mctrl_dt_t* msg);
VLNK3_API void VLNK_Set_auto(int on);
VLNK3_API int VLNK_get_cam_no(void);
VLNK3_API int VLNK_Send_I2Cdata(int ch, char* data, int addr, int len);
VLNK3_API int VLNK_Recv_I2Cdata(int ch, char* data, int* addr, int* len);
VLNK3_API int VLNK_Req_Recv_I2Cdata(int ch, int addr, int len);
VLNK3_API int VLNK_Req_Recv_PIdata(int ch);
VLNK3_API int VLNK_Req_Reset_PIdata(int ch);
VLNK3_API int VLNK_Recv_PIdata(int ch, INP_PI_DT_STR* p);
VLNK3_API void VLNK_set_video_fps(int fps);
VLNK3_API int VLNK_Recv_CANdata_ex(int ch, mctrl_can_str* buf, unsigned int size);
VLNK3_API int VLNK_Get_Clink(void);

#ifdef __cplusplus
}
#endif

#endif /* KAVO_VLNK3_H */
