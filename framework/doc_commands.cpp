/*
 * Console command handlers that read at most one argument and pass it to the event and class
 * listing functions. The event commands pass on null when there is no argument, while the commands
 * about a single class print their syntax and stop.
 */
#include "framework/doc_commands.h"

#include "common/cmd.h"
#include "framework/class_doc.h"
#include "framework/event.h"

// The command's first argument, or null when there is none.
static const char *FirstArgument(void)
{
	return Cmd_Argc() > 1 ? Cmd_Argv(1) : nullptr;
}

void CL_EventList_f(void)
{
	mEvent::ListCommands(FirstArgument());
}

void CL_EventHelp_f(void)
{
	mEvent::ListDocumentation(FirstArgument(), 0);
}

void CL_DumpEvents_f(void)
{
	mEvent::ListDocumentation(FirstArgument(), 1);
}

void CL_PendingEvents_f(void)
{
	mEvent::PendingEvents(FirstArgument());
}

void CL_ClassList_f(void)
{
	CL_listAllClasses();
}

void CL_ClassTree_f(void)
{
	const char *name = FirstArgument();
	if (!name) {
		Com_Printf("Syntax: cl_classtree [classname].\n");
		return;
	}
	CL_listInheritanceOrder(name);
}

void CL_ClassEvents_f(void)
{
	const char *name = FirstArgument();
	if (!name) {
		Com_Printf("Syntax: cl_classevents [classname].\n");
		return;
	}
	// The zero sends the listing to the console; CL_DumpClassEvents_f passes 1 to write it to a
	// file.
	CL_ClassEvents(name, 0);
}

void CL_DumpClassEvents_f(void)
{
	const char *name = FirstArgument();
	if (!name) {
		Com_Printf("Syntax: cl_dumpclassevents [classname].\n");
		return;
	}
	CL_ClassEvents(name, 1);
}

void CL_DumpAllClasses_f(void)
{
	CL_DumpAllClasses();
}
