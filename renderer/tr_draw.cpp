// 2D drawing for the widget library and the client: still to come.
#include "renderer/tr_local.h"

void RE_SetColor(const float *) {}
void RE_Set2DWindow(int, int, int, int, float, float, float, float, float, float) {}
void RE_StretchPic(float, float, float, float, float, float, float, float, refHandle_t) {}
void RE_TilePic(float, float, float, float, refHandle_t) {}
void RE_TilePicOffset(float, float, float, float, refHandle_t, int, int) {}
void RE_StretchRaw(int, int, int, int, int, int, const byte *) {}
void RE_DrawBox(float, float, float, float) {}
void RE_AddBox(float, float, float, float) {}
void RE_Scissor(int, int, int, int) {}
void RE_DrawLineLoop(const float (*)[2], int, int, unsigned short) {}
