// Fonts: still to come; no font loads yet.
#include "renderer/tr_local.h"

void RE_DrawString(struct fontheader_s *, const char *, float, float, int) {}

float RE_GetFontHeight(const struct fontheader_s *)
{
	return 0;
}

float RE_GetFontStringWidth(const struct fontheader_s *, const char *)
{
	return 0;
}

struct fontheader_s *RE_LoadFont(const char *)
{
	return nullptr;
}
