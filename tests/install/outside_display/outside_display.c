/* A C program outside the project that shows a picture the way the console does, built with
 * pkg-config against an installed tree: it registers a class, creates a window and the display,
 * and on the first WM_PAINT decodes a JPEG (made here with TurboJPEG), stretches it into the
 * back buffer, writes a text on the back buffer's context and presents it. On the next tick it
 * reads the window's pixels back from the X server and checks the picture's two colours and the
 * text. Needs an X server (DISPLAY) and SDL_VIDEODRIVER=x11. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <turbojpeg.h>

#include "GDSP_12.h"
#include "kavo_platform.h"

#define CLASS_NAME "outside display"
#define TITLE "outside display window"
#define WIDTH 640
#define HEIGHT 480
#define FRAME_W 320 /* display mode 0 */
#define FRAME_H 240
#define TICK_MS 20
#define MAX_TICKS 250 /* 5 s without a paint is a failure */
#define TEXT_X 16
#define TEXT_Y 16
#define TEXT_H 32

static unsigned char* jpeg = NULL;
static unsigned long jpeg_length = 0;
static int painted = 0;
static int ticks = 0;
static int failures = 0;

static void fail(const char* what) {
  fprintf(stderr, "outside display: %s\n", what);
  failures++;
}

/* A 320x240 frame, left half red, right half blue. */
static int make_jpeg(void) {
  static unsigned char rgb[FRAME_W * FRAME_H * 3];
  tjhandle tj = tjInitCompress();
  int x, y, ok;
  for (y = 0; y < FRAME_H; y++) {
    for (x = 0; x < FRAME_W; x++) {
      unsigned char* p = rgb + (y * FRAME_W + x) * 3;
      p[0] = x < FRAME_W / 2 ? 255 : 0;
      p[1] = 0;
      p[2] = x < FRAME_W / 2 ? 0 : 255;
    }
  }
  ok = tj != NULL &&
       tjCompress2(tj, rgb, FRAME_W, 0, FRAME_H, TJPF_RGB, &jpeg, &jpeg_length, TJSAMP_444, 95, 0) == 0;
  if (tj != NULL) tjDestroy(tj);
  return ok;
}

static void paint(void) {
  HDC dc;
  HFONT font;
  HGDIOBJ old_font;
  if (GDSP_decode(jpeg, (uint32_t)jpeg_length) != 1) fail("GDSP_decode did not decode the frame");
  if (GDSP_copy(0, 0) != 1) fail("GDSP_copy did not copy the frame");
  dc = GDSP_getDC();
  if (dc == NULL) {
    fail("GDSP_getDC gave no context");
    return;
  }
  font = CreateFontA(TEXT_H, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, FIXED_PITCH, "Liberation Mono");
  old_font = SelectObject(dc, font);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 160, 0));
  if (!TextOutA(dc, TEXT_X, TEXT_Y, "KAVO3", 5)) fail("TextOutA failed");
  SelectObject(dc, old_font);
  DeleteObject(font);
  GDSP_releaseDC();
  if (GDSP_screen() != 1) fail("GDSP_screen did not present");
  painted = 1;
}

static Window find_window(Display* display) {
  Window root, parent, found = 0;
  Window* children = NULL;
  unsigned int count = 0, i;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (i = 0; i < count && found == 0; i++) {
    char* name = NULL;
    if (XFetchName(display, children[i], &name) && name != NULL) {
      if (strcmp(name, TITLE) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children != NULL) XFree(children);
  return found;
}

static int shift_of(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    shift++;
  }
  return shift;
}

static int near(int got, int want) { return abs(got - want) <= 24; }

/* The window's pixels as the X server holds them. */
static void check_pixels(void) {
  Display* display = XOpenDisplay(NULL);
  Window window;
  XImage* image;
  int x, y, rs, gs, bs, text_ink = 0, text_paper = 0;
  if (display == NULL) {
    fail("cannot open the X display");
    return;
  }
  window = find_window(display);
  image = window != 0 ? XGetImage(display, window, 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap) : NULL;
  if (image == NULL) {
    fail("cannot read the window's pixels");
    XCloseDisplay(display);
    return;
  }
  rs = shift_of(image->red_mask);
  gs = shift_of(image->green_mask);
  bs = shift_of(image->blue_mask);
#define CHANNEL(p, s) ((int)(((p) >> (s)) & 0xFF))
  {
    /* Points well inside each half of the stretched frame, below the text. */
    static const struct {
      int x, y, r, g, b;
      const char* what;
    } points[] = {
        {160, 240, 255, 0, 0, "the frame's left half is not red"},
        {40, 400, 255, 0, 0, "the frame's lower left is not red"},
        {480, 240, 0, 0, 255, "the frame's right half is not blue"},
        {600, 80, 0, 0, 255, "the frame's upper right is not blue"},
    };
    size_t i;
    for (i = 0; i < sizeof points / sizeof points[0]; i++) {
      unsigned long p = XGetPixel(image, points[i].x, points[i].y);
      if (!near(CHANNEL(p, rs), points[i].r) || !near(CHANNEL(p, gs), points[i].g) ||
          !near(CHANNEL(p, bs), points[i].b)) {
        fprintf(stderr, "outside display: pixel (%d, %d) is %06lx\n", points[i].x, points[i].y, p & 0xFFFFFF);
        fail(points[i].what);
      }
    }
  }
  /* The text's first letters: green ink on white paper. */
  for (y = TEXT_Y; y < TEXT_Y + TEXT_H; y++) {
    for (x = TEXT_X; x < TEXT_X + 48; x++) {
      unsigned long p = XGetPixel(image, x, y);
      int r = CHANNEL(p, rs), g = CHANNEL(p, gs), b = CHANNEL(p, bs);
      if (r == 0 && g == 160 && b == 0) text_ink++;
      if (r == 255 && g == 255 && b == 255) text_paper++;
    }
  }
#undef CHANNEL
  if (text_ink < 40) fail("the text's ink is missing");
  if (text_paper < 40) fail("the text's background is missing");
  XDestroyImage(image);
  XCloseDisplay(display);
}

static LRESULT window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      SetTimer(hwnd, 1, TICK_MS, NULL);
      return 0;
    case WM_PAINT:
      ValidateRect(hwnd, NULL);
      if (!painted) paint();
      return 0;
    case WM_TIMER:
      if (painted) {
        check_pixels();
        DestroyWindow(hwnd);
      } else if (++ticks > MAX_TICKS) {
        fail("no WM_PAINT came");
        DestroyWindow(hwnd);
      }
      return 0;
    case WM_DESTROY:
      GDSP_delete();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

int main(void) {
  WNDCLASSA wc;
  HWND hwnd;
  MSG msg;
  if (!make_jpeg()) {
    fprintf(stderr, "outside display: cannot encode the test frame\n");
    return 1;
  }
  memset(&wc, 0, sizeof wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = window_proc;
  wc.hIcon = LoadIconA(NULL, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
  wc.hbrBackground = GetStockObject(BLACK_BRUSH);
  wc.lpszClassName = CLASS_NAME;
  if (!RegisterClassA(&wc)) {
    fprintf(stderr, "outside display: RegisterClassA failed (no display?)\n");
    return 1;
  }
  hwnd = CreateWindowA(CLASS_NAME, TITLE, WS_SYSMENU, 0, 0, WIDTH, HEIGHT, NULL, NULL, NULL, NULL);
  if (hwnd == NULL) {
    fprintf(stderr, "outside display: CreateWindowA failed\n");
    return 1;
  }
  if (GDSP_create(hwnd, 0, NULL) != 1) fail("GDSP_create failed");
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  tjFree(jpeg);
  if (failures != 0) return 1;
  printf("outside display program: the window shows the frame and the text\n");
  return 0;
}
