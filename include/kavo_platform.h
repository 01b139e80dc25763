/* Platform library kavo_platform: the window, message-loop, GDI and timer calls that a program
 * needs to show a picture with GDSP_12 and to read the game pad with JPAD_11. Usable from C and
 * C++; the functions have C linkage.
 *
 * A program registers a window class, creates its window, hands it to GDSP_create (and
 * JPAD_init), and runs the message loop; on WM_PAINT it draws with GDI on the context that
 * GDSP_getDC gives. The window and message-loop calls belong to one thread, the one that
 * created the window; InvalidateRect and ValidateRect may be called from any thread.
 *
 * Differences from the Windows calls of the same names:
 *   - Windows have no sizing border and no menu; CreateWindowA's width x height is the client
 *     area. The style and class style flags are accepted and have no effect.
 *   - GetMessageA and PeekMessageA return every window's messages (pass 0 for the window and
 *     the filters). PeekMessageA returns WM_QUIT as a message (TRUE), as on Windows.
 *   - Input and posted messages are taken a batch at a time, each batch what had come when it
 *     began: what comes while the program handles one batch can follow that batch's WM_TIMER
 *     and WM_PAINT.
 *   - SIGINT and SIGTERM, on whichever thread, send every window WM_CLOSE while the library has
 *     a window, where their disposition was the default. A disposition that the program sets is
 *     left alone; so are SDL's handlers, which SDL installs when the program starts SDL's events
 *     before the first window (the windows then close only when the message loop next reads the
 *     display). Once the last window is destroyed they have their default again, and once SDL's
 *     video has ended they act as the default does. With a video driver other than X11's or
 *     SDL's offscreen one, the message loop sees them within 100 ms.
 *   - SetTimer takes no callback (proc must be null); a window has one timer.
 *   - InvalidateRect and ValidateRect act on the whole client area (rect is ignored).
 *   - The handle of a destroyed window is refused by every call, from any thread, as on Windows;
 *     but a window created after it may be given the same handle at once.
 *   - WM_PAINT, made while the window needs painting, comes after a due WM_TIMER (on Windows
 *     before it).
 *   - LoadCursorA and LoadIconA take the identifier itself (IDC_ARROW, IDI_APPLICATION) and a
 *     null instance.
 *   - Texts are CP932 bytes; pens are drawn in device pixels whatever the mapping mode.
 *   - Any int coordinate is drawn: a point that the mapping puts beyond the ends of the int
 *     range is held at the end, and an ellipse or chord reaching farther than about 2^22 pixels
 *     from the origin is drawn as straight pieces within 1/64 pixel of the curve. */
#ifndef KAVO_PLATFORM_H
#define KAVO_PLATFORM_H

#include <stdint.h>

#include "kavo_win_types.h"

typedef int BOOL;
typedef unsigned int UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint32_t COLORREF; /* 0x00BBGGRR */
typedef WORD ATOM;
typedef uintptr_t UINT_PTR;
typedef const char* LPCSTR;

typedef struct HCURSOR__* HCURSOR;
typedef struct HICON__* HICON;
typedef struct HMENU__* HMENU;
typedef struct HGDIOBJ__* HPEN;
typedef struct HGDIOBJ__* HFONT;

typedef LRESULT (*WNDPROC)(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
typedef void (*TIMERPROC)(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);

typedef struct POINT {
  LONG x;
  LONG y;
} POINT;

typedef struct SIZE {
  LONG cx;
  LONG cy;
} SIZE;

typedef struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
} MSG;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define RGB(r, g, b) ((COLORREF)(((DWORD)(r)&0xFFu) | (((DWORD)(g)&0xFFu) << 8) | (((DWORD)(b)&0xFFu) << 16)))

/* Window messages. WM_KEYDOWN: wParam the virtual key, lParam bit 30 set on a key repeat.
 * WM_MOUSEMOVE: lParam = x in the low word, y in the high word. */
#define WM_CREATE ((UINT)0x0001)
#define WM_DESTROY ((UINT)0x0002)
#define WM_PAINT ((UINT)0x000F)
#define WM_CLOSE ((UINT)0x0010)
#define WM_QUIT ((UINT)0x0012)
#define WM_KEYDOWN ((UINT)0x0100)
#define WM_TIMER ((UINT)0x0113)
#define WM_MOUSEMOVE ((UINT)0x0200)
#define WM_USER ((UINT)0x0400)

/* PeekMessageA: leave the message for the next call, or take it. */
#define PM_NOREMOVE ((UINT)0x0000)
#define PM_REMOVE ((UINT)0x0001)

/* Class styles and the one window style. */
#define CS_VREDRAW ((UINT)0x0001)
#define CS_HREDRAW ((UINT)0x0002)
#define WS_SYSMENU ((DWORD)0x00080000)

/* ShowWindow states. */
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWDEFAULT 10

/* The platform's own cursor and icon. */
#define IDC_ARROW 32512
#define IDI_APPLICATION 32512

/* MessageBoxA. */
#define MB_ICONERROR ((UINT)0x00000010)
#define IDOK 1

/* Virtual keys of WM_KEYDOWN: Esc, the arrows and F1-F12; letters and digits are their
 * upper-case ASCII codes. Other keys make no WM_KEYDOWN. */
#define VK_ESCAPE ((WPARAM)0x1B)
#define VK_LEFT ((WPARAM)0x25)
#define VK_UP ((WPARAM)0x26)
#define VK_RIGHT ((WPARAM)0x27)
#define VK_DOWN ((WPARAM)0x28)
#define VK_F1 ((WPARAM)0x70)
#define VK_F12 ((WPARAM)0x7B)

/* Stock objects (GetStockObject). */
#define BLACK_BRUSH 4
#define NULL_PEN 8
#define SYSTEM_FIXED_FONT 16

/* Pen styles (CreatePen). */
#define PS_SOLID 0
#define PS_DOT 2

/* Background modes (SetBkMode). */
#define TRANSPARENT 1
#define OPAQUE 2

/* Mapping modes (SetMapMode). */
#define MM_TEXT 1
#define MM_ANISOTROPIC 8

/* CreateFontA. */
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET ((DWORD)0)
#define DEFAULT_CHARSET ((DWORD)1)
#define SHIFTJIS_CHARSET ((DWORD)128)
#define OUT_DEFAULT_PRECIS ((DWORD)0)
#define CLIP_DEFAULT_PRECIS ((DWORD)0)
#define DEFAULT_QUALITY ((DWORD)0)
#define DEFAULT_PITCH ((DWORD)0)
#define FIXED_PITCH ((DWORD)1)

#ifdef __cplusplus
extern "C" {
#endif

/* Window class, creation and destruction. */
ATOM RegisterClassA(const WNDCLASSA* wc);
HWND CreateWindowA(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL ShowWindow(HWND hwnd, int show);
BOOL UpdateWindow(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);
HCURSOR LoadCursorA(HINSTANCE instance, int id);
HICON LoadIconA(HINSTANCE instance, int id);
HCURSOR SetCursor(HCURSOR cursor);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

/* The message loop. */
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max);
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);

/* GDI objects. */
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                  DWORD quality, DWORD pitch_and_family, const char* face);
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);

/* Context state. Each setter returns the previous value (0 for a null context). */
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF SetBkColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);
int SetTextCharacterExtra(HDC hdc, int extra);
int SetMapMode(HDC hdc, int mode);
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);

/* Text (the reference point is the top-left of the text's cell box) and shapes, in logical
 * coordinates. */
BOOL TextOutA(HDC hdc, int x, int y, const char* text, int length);
BOOL Polygon(HDC hdc, const POINT* points, int count);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);

/* Milliseconds of a monotonic clock, cut to 32 bits (wraps after about 49.7 days). */
DWORD timeGetTime(void);

#ifdef __cplusplus
}
#endif

#endif /* KAVO_PLATFORM_H */
