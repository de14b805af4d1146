#include "framework/listener.h"

#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "unix/unix_shared.h"

mEvent mEV_Remove("immediateremove", EVFLAG_DEFAULT, nullptr, nullptr, "Removes this listener immediately.");
mEvent mEV_ScriptRemove("remove", EVFLAG_DEFAULT, nullptr, nullptr,
                        "Removes this listener the next time events are processed.");

ResponseDef<mClass> mListener::Responses[] = {
	{&mEV_Remove, MResponse(&mListener::Remove)},
	{&mEV_ScriptRemove, MResponse(&mListener::ScriptRemove)},
	{nullptr, nullptr},
};

CLASS_DECLARATION(mListener, "Listener", "Class", nullptr)

static cvar_t *cl_showevents;
static cvar_t *cl_eventlimit;
static cvar_t *cl_timeevents;
static cvar_t *cl_eventstats;

// The client's clock in seconds, as events are stamped with it.
static float ClockSeconds(void)
{
	return (float)(CL_RealTime() * 0.001);
}

/*
==============================================================================
Response lists
==============================================================================
*/

void mClassDef::BuildResponseList(void)
{
	delete[] responseList;
	responseList = nullptr;
	const int n = mEvent::NumEventCommands();
	numEvents = n;
	if (n <= 0) {
		return;
	}
	responseList = new Response *[n]();

	// The first row found for a number wins: the class's own rows before its
	// superclass's, an earlier row before a later one.
	std::vector<char> seen((size_t)n, 0);
	for (mClassDef *c = this; c; c = c->superDef) {
		for (ResponseDef<mClass> *row = c->responses; row && row->event; row++) {
			const int number = row->event->eventNumber;
			if (number < 0 || number >= n || seen[(size_t)number]) {
				continue;
			}
			seen[(size_t)number] = 1;
			responseList[number] = row->response ? &row->response : nullptr;
		}
	}
}

void CL_BuildEventResponses(void)
{
	int classes = 0;
	int bytes = 0;
	const mClassDef *list = CL_getClassList();
	for (mClassDef *c = list->next; c != list; c = c->next) {
		c->BuildResponseList();
		classes++;
		bytes += c->numEvents * (int)sizeof(Response *);
	}
	Com_DPrintf("\n------------------\nEvent system initialized: %d classes %d events %d total memory in response "
	            "list\n\n",
	            classes, mEvent::NumEventCommands(), bytes);
}

/*
==============================================================================
Dispatch
==============================================================================
*/

// Reports an event this listener's response list has no slot for: one
// registered after the lists were built, or any event before they exist.
int mListener::CheckResponseRange(mEvent *event)
{
	const mClassDef *def = classinfo();
	if (event->eventNumber < 0 || event->eventNumber >= def->numEvents || !def->responseList) {
		event->Error("Event out of response range for class '%s'.  Event probably invalid or allocated late.\n",
		             getClassname());
		return 0;
	}
	return 1;
}

// Events handed over to be consumed must come from the pool: deleting
// anything else would corrupt it.
static void CheckPooled(const mEvent *event, const char *function)
{
	if (!event->next) {
		Com_Error(ERR_DROP, "%s : Event '%s' is not from the event pool.\n", function, event->getName());
	}
}

int mListener::ProcessEvent(mEvent *event)
{
	if (!mEvent::EventSystemStarted) {
		return 0;
	}
	CheckPooled(event, "ProcessEvent");
	if (event->inUseCount) {
		Com_Error(ERR_DROP, "ProcessEvent : Event '%s' has already been posted.\n", event->getName());
	}
	if (cl_showevents->integer) {
		if (!event->sourceObject.Pointer()) {
			event->SetSourceObject(this);
		}
		mEvent::PrintEvent(event);
	}
	if (!CheckResponseRange(event)) {
		return 0;
	}
	Response *handler = classinfo()->responseList[event->eventNumber];
	if (!handler) {
		delete event;
		return 0;
	}

	event->inUseCount++;
	// The handler may delete this listener, and may free the event too (by
	// clearing or stopping the event system): nothing below touches the
	// listener, and the event only while the guard still holds it.
	const char *name = event->getName();
	mEventDispatch dispatch(event);
	try {
		if (cl_timeevents->integer) {
			const int start = Sys_Milliseconds();
			(this->*(*handler))(event);
			const int elapsed = Sys_Milliseconds() - start;
			if (elapsed >= cl_timeevents->integer) {
				Com_DebugPrintf("'%s' : %d\n", name, elapsed);
			}
		} else {
			(this->*(*handler))(event);
		}
	} catch (...) {
		// A drop error raised inside the handler still consumes the event.
		if (dispatch.event) {
			dispatch.event->inUseCount = 0;
			delete dispatch.event;
		}
		throw;
	}
	if (!dispatch.event) {
		return 1;
	}
	event->inUseCount--;
	if (event->inUseCount) {
		Com_Error(ERR_DROP, "ProcessEvent : Event '%s' is still in use after being processed.\n", name);
	}
	delete event;
	return 1;
}

int mListener::ProcessEvent(mEvent &event)
{
	// Without a slot for the number the copy would be neither dispatched nor
	// deleted; report it here instead of making one.
	if (!mEvent::EventSystemStarted || !CheckResponseRange(&event)) {
		return 0;
	}
	return ProcessEvent(new mEvent(event));
}

void mListener::PostEvent(mEvent *event, float delay, int flags)
{
	if (!mEvent::EventSystemStarted) {
		return;
	}
	CheckPooled(event, "PostEvent");
	// Queued now, it would be deleted by its dispatch when the handler returns.
	if (event->inUseCount) {
		Com_Error(ERR_DROP, "PostEvent : Event '%s' is being processed.\n", event->getName());
	}
	if (!CheckResponseRange(event)) {
		return;
	}
	if (!classinfo()->responseList[event->eventNumber]) {
		delete event;
		return;
	}

	event->Unlink();
	event->SetSourceObject(this);
	event->time = ClockSeconds() + delay;
	event->postFlags = flags;

	// Behind every event of the same time, so equal times fire in posting order.
	mEvent *after = mPendingEventList.next;
	while (after != &mPendingEventList && after->time <= event->time) {
		after = after->next;
	}
	event->Enqueue(after);
}

void mListener::PostEvent(mEvent &event, float delay, int flags)
{
	if (!mEvent::EventSystemStarted || !CheckResponseRange(&event)) {
		return;
	}
	PostEvent(new mEvent(event), delay, flags);
}

int mListener::PostponeEvent(mEvent &event, float delay)
{
	mEvent *found = mPendingEventList.next;
	while (found != &mPendingEventList &&
	       (found->sourceObject.Pointer() != this || found->eventNumber != event.eventNumber)) {
		found = found->next;
	}
	if (found == &mPendingEventList) {
		return 0;
	}
	found->time += delay;

	// Only forward: a negative delay leaves the event where it was.
	mEvent *after = found->next;
	while (after != &mPendingEventList && after->time <= found->time) {
		after = after->next;
	}
	if (after != found->next) {
		found->Unlink();
		found->Enqueue(after);
	}
	return 1;
}

int mListener::PostponeEvent(mEvent *event, float delay)
{
	return PostponeEvent(*event, delay);
}

// Deletes the queued events of this listener with the number, or (number
// -1) whose post flags share a bit with mask.
void mListener::CancelMatching(int number, int mask)
{
	mEvent *event = mPendingEventList.next;
	while (event != &mPendingEventList) {
		mEvent *following = event->next;
		if (event->sourceObject.Pointer() == this &&
		    (number >= 0 ? event->eventNumber == number : (event->postFlags & mask) != 0)) {
			event->Unlink();
			delete event;
		}
		event = following;
	}
}

void mListener::CancelEventsOfType(mEvent *event)
{
	CancelMatching(event->eventNumber < 0 ? 0 : event->eventNumber, 0);
}

void mListener::CancelEventsOfType(mEvent &event)
{
	CancelEventsOfType(&event);
}

void mListener::CancelFlaggedEvents(int mask)
{
	CancelMatching(-1, mask);
}

void mListener::CancelPendingEvents(void)
{
	mEvent *event = mPendingEventList.next;
	while (event != &mPendingEventList) {
		mEvent *following = event->next;
		if (event->sourceObject.Pointer() == this) {
			event->Unlink();
			delete event;
		}
		event = following;
	}
}

int mListener::EventPending(mEvent *event)
{
	return EventPending(*event);
}

int mListener::EventPending(mEvent &event)
{
	for (mEvent *p = mPendingEventList.next; p != &mPendingEventList; p = p->next) {
		if (p->sourceObject.Pointer() == this && p->eventNumber == event.eventNumber) {
			return 1;
		}
	}
	return 0;
}

// Takes a queued event off the queue into the active ring for dispatch.
static void Dequeue(mEvent *event)
{
	event->Unlink();
	event->InsertBefore(&mActiveEventList);
}

// The end of the due range of one pass over the queue: fixed for the whole
// pass and a millisecond ahead, so an event posted without delay by a
// handler fires in this same pass.
static float DueTime(void)
{
	return (float)(CL_RealTime() * 0.001 + 0.001);
}

// Counts one dispatch of a pass; false, after the report, once the pass has
// gone beyond its limit (so a pass dispatches at most limit + 1 events).
static bool WithinEventLimit(int *count, int limit)
{
	if (++*count > limit) {
		Com_Printf("Event overflow.  Possible infinite loop in script.  Enable g_showevents to trace.  Aborting "
		           "frame.\n");
		return false;
	}
	return true;
}

int mListener::ProcessPendingEvents(void)
{
	if (!mEvent::EventSystemStarted) {
		return 0;
	}
	const float now = DueTime();
	const int limit = cl_eventlimit->integer;
	int count = 0;
	mSafePtr<mListener> self(this);
	int processed = 0;
	mEvent *event = mPendingEventList.next;
	while (event != &mPendingEventList && event->time <= now) {
		if (event->sourceObject.Pointer() != this) {
			event = event->next;
			continue;
		}
		Dequeue(event);
		ProcessEvent(event);
		processed = 1;
		if (!self.Pointer()) {
			break;  // a handler removed this listener, and its queued events with it
		}
		if (!WithinEventLimit(&count, limit)) {
			break;
		}
		event = mPendingEventList.next;
	}
	return processed;
}

int mListener::ValidEvent(mEvent &event)
{
	const mClassDef *def = classinfo();
	if (event.eventNumber < 0 || event.eventNumber >= def->numEvents || !def->responseList) {
		warning("ValidEvent",
		        "Event '%s' out of response range for class '%s'.  Event probably invalid or allocated late.\n",
		        event.getName(), getClassname());
		return 0;
	}
	return def->responseList[event.eventNumber] != nullptr;
}

int mListener::ValidEvent(const char *name)
{
	const int number = mEvent::FindEvent(name);
	const mClassDef *def = classinfo();
	if (number >= def->numEvents || !def->responseList) {
		warning("ValidEvent",
		        "Event '%s' out of response range for class '%s'.  Event probably invalid or allocated late.\n",
		        name ? name : "NULL", getClassname());
		return 0;
	}
	return def->responseList[number] != nullptr;
}

int mListener::CheckEventFlags(mEvent *)
{
	return 1;
}

void mListener::Remove(mEvent *)
{
	delete this;
}

void mListener::ScriptRemove(mEvent *)
{
	PostEvent(new mEvent(mEV_Remove), 0, 0);
}

mListener::~mListener()
{
	if (mEvent::EventSystemStarted) {
		CancelPendingEvents();
	}
}

/*
==============================================================================
The event system
==============================================================================
*/

void L_ProcessPendingEvents(void)
{
	if (!mEvent::EventSystemStarted) {
		return;
	}
	const float now = DueTime();
	const int limit = cl_eventlimit->integer;
	int count = 0;
	while (mPendingEventList.next != &mPendingEventList && mPendingEventList.next->time <= now) {
		mEvent *event = mPendingEventList.next;
		Dequeue(event);
		mListener *target = event->GetSourceObject();
		if (target) {
			target->ProcessEvent(event);
		} else {
			delete event;
		}
		if (!WithinEventLimit(&count, limit)) {
			break;
		}
	}

	if (cl_eventstats->integer == 1) {
		Com_Printf("finds %d, searches %d, num first search %d, avg %f\n", mEvent::numfinds, mEvent::numcompares,
		           mEvent::numfirstsearch,
		           mEvent::numfinds ? (float)mEvent::numcompares / (float)mEvent::numfinds : 0.0f);
	} else if (cl_eventstats->integer == 2) {
		Com_Printf("pending %5d free %5d active+pending %4d\n", __mnumEvents, __mnumFreeEvents,
		           __mnumEvents + __mnumFreeEvents);
	}
}

void L_InitEvents(void)
{
	if (mEvent::EventSystemStarted) {
		L_ShutdownEvents();
	}
	mEvent::lastevent = 0;
	mEvent::numfinds = 0;
	mEvent::numcompares = 0;
	mEvent::numfirstsearch = 0;

	cl_showevents = Cvar_Get("cl_showevents", "0", 0);
	cl_eventlimit = Cvar_Get("cl_eventlimit", "500", 0);
	cl_timeevents = Cvar_Get("cl_timeevents", "0", 0);
	cl_eventstats = Cvar_Get("cl_eventstats", "0", 0);

	CL_BuildEventResponses();
	mEvent::InitializeEventLists();
	L_ClearEventList();
	mEvent::InitializeDocumentation();
	mEvent::SortEventList();
	mEvent::EventSystemStarted = true;
}

// The name registry is kept: only the static definitions fill it, and the
// client starts again within the same process when "dedicated" changes.
void L_ShutdownEvents(void)
{
	if (!mEvent::EventSystemStarted) {
		return;
	}
	mEvent::ShutdownEventLists();
	mEvent::ShutdownDocumentation();
	mEvent::EventSystemStarted = false;
}
