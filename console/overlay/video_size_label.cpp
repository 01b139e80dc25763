/*
 * Prints a label chosen by type, padded to seven characters.
 */
#include "video_size_label.h"

#include "platform/gdi/gdi.h"

void draw_video_size(HDC dc, int type, int x, int y) {
  const char* text = type == 0 ? "QVGA   " : type == 1 ? "VGA    " : "?????  ";
  TextOutA(dc, x, y, text, 7);
}
