// The client's side of the renderer: the import table it fills, the export
// table it keeps, and the renderer's start and stop.
#pragma once

#include "renderer/tr_public.h"

// The client's copy of the renderer's export table; all null while no
// renderer runs.
extern refexport_t re;

// Where the client gets the renderer from. Programs that run the client with
// no display to open a window on point it at a renderer of their own.
extern const refexport_t *(*cl_getRefAPI)(int apiVersion, const refimport_t *rimp);

// The import table, every slot bound to the engine's service.
refimport_t CL_RefImports(void);
void CL_InitRef(void);
void CL_ShutdownRef(void);

void CL_RefPrintf(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void *CL_RefMalloc(int size);
void *CL_RefStaticMalloc(int size);
void CL_RefStaticClear(void);
void CL_RefSetPerformanceCounters(int a, int b, int c, int d, int e, int f);

int CL_SetVidMode(int mode);
void CL_SetFullscreen(int fullscreen);
void CL_VidMode_f(void);
void CL_Vid_Restart_f(void);
