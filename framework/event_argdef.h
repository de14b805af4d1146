// The documented arguments of an event definition: type, name, whether it
// is optional and the bounds per component, read from the definition's
// format letters and bracketed ranges. Only the documentation uses them.
#pragma once

#include "common/str.h"
#include "framework/class.h"

class mEventArgDef : public mClass {
public:
	int type;
	str name;
	float minRange[3];
	int minRangeUnset[3];
	float maxRange[3];
	int maxRangeUnset[3];
	int optional;

	mEventArgDef();

	void Setup(const char *eventName, const char *argName, char letter, const char *rangeText);
	void PrintArgument(fileHandle_t file) const;
	void PrintRange(fileHandle_t file) const;
};
