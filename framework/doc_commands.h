// The client's console commands that list and document the framework's
// events and classes; the client registers them when it starts.
#pragma once

void CL_EventList_f(void);
void CL_EventHelp_f(void);
void CL_DumpEvents_f(void);
void CL_PendingEvents_f(void);
void CL_ClassList_f(void);
void CL_ClassTree_f(void);
void CL_ClassEvents_f(void);
void CL_DumpClassEvents_f(void);
void CL_DumpAllClasses_f(void);
