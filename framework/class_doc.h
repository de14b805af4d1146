// Listings of the class registry for the console and the documentation
// files of the classes' events: one text file per class and an HTML page of
// all classes.
#pragma once

#include "common/q_shared.h"

// Formats into 1024 characters and writes to the file, or as developer
// output when there is none.
void CL_Print(fileHandle_t file, const char *format, ...) __attribute__((format(printf, 2, 3)));

void CL_listAllClasses(void);
void CL_listInheritanceOrder(const char *classname);
void CL_ClassEvents(const char *classname, int toFile);
void CL_DumpAllClasses(void);
void CL_DumpClassHTML(fileHandle_t file, const char *classname);
