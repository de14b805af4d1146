// The client's side of the pointer: the UI cursor the input glue reads and
// places when the grab changes.
#include "client/client.h"

int in_guimouse;

void CL_GetMouseState(int *x, int *y, int *buttons)
{
	if (x) {
		*x = cl.mouseX;
	}
	if (y) {
		*y = cl.mouseY;
	}
	if (buttons) {
		*buttons = in_guimouse ? cl.mouseButtons : 0;
	}
}

void CL_SetMousePos(int x, int y)
{
	cl.mouseX = x;
	cl.mouseY = y;
}
