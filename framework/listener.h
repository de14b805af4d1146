// Listeners receive events through the response tables of their class and
// its superclasses, at once or from the queue of posted events, which the
// client's frame works through by the client's clock.
#pragma once

#include "framework/class.h"
#include "framework/event.h"

class mListener : public mClass {
	CLASS_PROTOTYPE(mListener);

public:
	mListener() = default;
	~mListener() override;

	// Both consume a pooled event; the reference forms work on a pool copy.
	int ProcessEvent(mEvent *event);
	int ProcessEvent(mEvent &event);
	void PostEvent(mEvent *event, float delay, int flags = 0);
	void PostEvent(mEvent &event, float delay, int flags = 0);

	int PostponeEvent(mEvent &event, float delay);
	int PostponeEvent(mEvent *event, float delay);
	void CancelEventsOfType(mEvent *event);
	void CancelEventsOfType(mEvent &event);
	void CancelFlaggedEvents(int mask);
	void CancelPendingEvents(void);
	int EventPending(mEvent &event);
	int EventPending(mEvent *event);
	int ProcessPendingEvents(void);

	int ValidEvent(mEvent &event);
	int ValidEvent(const char *name);
	int CheckEventFlags(mEvent *event);

	void Remove(mEvent *event);
	void ScriptRemove(mEvent *event);

private:
	int CheckResponseRange(mEvent *event);
	void CancelMatching(int number, int mask);
};

extern mEvent mEV_Remove;
extern mEvent mEV_ScriptRemove;

void L_InitEvents(void);
void L_ProcessPendingEvents(void);
void L_ClearEventList(void);
void L_ShutdownEvents(void);
