// The capture extension.
#pragma once

void alInitCapture(void);
void alFiniCapture(void);
