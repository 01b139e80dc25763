// Stand-in for the link function library while it is not part of the build: every VLNK_
// function answers as the library does before VLNK_init_ex (0, NULL or nothing).
#include "VLNK3.h"

extern "C" {

void VLNK_init(char*, HWND) {}
// Keeps no state, so calling this changes no later answer: the functions below return the same
// values before and after it.
void VLNK_init_ex(char*, HWND, int) {}
void VLNK_close(void) {}
int VLNK_set_com_req(int, int) { return 0; }
int VLNK_get_com_req(void) { return 0; }
int VLNK_get_com_stat(void) { return 0; }
// The value is dropped, so VLNK_set_vspeed(5) followed by VLNK_get_vspeed() still gives 0.
void VLNK_set_vspeed(int) {}
int VLNK_get_vspeed(void) { return 0; }
void VLNK_set_video_inf(int) {}
int VLNK_get_jpeg(void*, int) { return 0; }
// The int behind the last argument is not written, so a caller has only the null result to go by.
void* VLNK_get_jpeg_file(int, int, int*) { return nullptr; }
void VLNK_free_jpeg_file(void) {}
void VLNK_set_ctrl(OUT_DT_STR*, int) {}
// Leaves the structure untouched; a caller that reads it afterwards sees whatever it held before
// the call, so it must be initialised first.
void VLNK_get_sens(INP_DT_STR*, int) {}
void VLNK_chg_camera(int) {}
int VLNK_get_com_ver(void) { return 0; }
int VLNK_Get_Wlink(void) { return 0; }
uint32_t VLNK_JF_get_stamp(void) { return 0; }
int VLNK_Get_dtime(void) { return 0; }
int VLNK_Get_Staytime(void) { return 0; }
int VLNK_get_com_mode(void) { return 0; }
int VLNK_Get_stat(int) { return 0; }
int VLNK_Send_CANdata(int, mctrl_can_str*, int) { return 0; }
int VLNK_Recv_CANdata(int, mctrl_can_str*) { return 0; }
int VLNK_set_rSIO_para(int, int) { return 0; }
void VLNK_Set_sync(HWND) {}
int VLNK_Recv_GPSdata(mctrl_gps_t*) { return 0; }
int VLNK_Send_CMDdata(int, mctrl_dt_t*, int) { return 0; }
int VLNK_Recv_RESdata(int, mctrl_dt_t*) { return 0; }
void VLNK_Set_auto(int) {}
int VLNK_get_cam_no(void) { return 0; }
int VLNK_Send_I2Cdata(int, char*, int, int) { return 0; }
// Neither the buffer nor the two ints are written, so only the returned 0 carries meaning here.
int VLNK_Recv_I2Cdata(int, char*, int*, int*) { return 0; }
int VLNK_Req_Recv_I2Cdata(int, int, int) { return 0; }
int VLNK_Req_Recv_PIdata(int) { return 0; }
int VLNK_Req_Reset_PIdata(int) { return 0; }
int VLNK_Recv_PIdata(int, INP_PI_DT_STR*) { return 0; }
void VLNK_set_video_fps(int) {}
int VLNK_Recv_CANdata_ex(int, mctrl_can_str*, unsigned int) { return 0; }
int VLNK_Get_Clink(void) { return 0; }

}  // extern "C"
