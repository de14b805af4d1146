// The system events queued so far, taken off the queue without polling any
// real source (no terminal, no socket, no window).
#pragma once

#include <string>
#include <vector>

#include "common/events.h"

namespace vexltest {

struct QueuedEvent {
	sysEventType_t type;
	int value, value2;
	bool operator==(const QueuedEvent &) const = default;
};

inline std::string ToString(const std::vector<QueuedEvent> &events)
{
	std::string s;
	for (const QueuedEvent &e : events) {
		s += "(" + std::to_string(e.type) + "," + std::to_string(e.value) + "," + std::to_string(e.value2) + ")";
	}
	return s;
}

inline std::vector<QueuedEvent> TakeQueuedEvents()
{
	eventServices_t quiet{};
	quiet.SendKeyEvents = [] {};
	quiet.InFrame = [] {};
	quiet.ConsoleInput = []() -> char * { return nullptr; };
	quiet.GetPacket = [](netadr_t *, msg_t *) { return 0; };
	Com_SetEventServices(&quiet);
	std::vector<QueuedEvent> events;
	for (sysEvent_t ev = Sys_GetEvent(); ev.type != SE_NONE; ev = Sys_GetEvent()) {
		events.push_back({ev.type, ev.value, ev.value2});
	}
	Com_SetEventServices(nullptr);
	return events;
}

}  // namespace vexltest
