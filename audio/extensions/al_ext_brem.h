// The porting company's extensions.
#pragma once

void alInitBrem(void);
void alFiniBrem(void);
