// Demos for the client's tests: the game folder their files go to, the
// records of a demo file, and what the client-game module dumps of the view
// while one plays.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/server_messages.h"

namespace {

const std::string kGameDir = ".brem/vexl2/vexl/";
const std::string kDemos = kGameDir + "demos/";

// A 32-bit field of a demo file.
inline std::string Int32(int value)
{
	const unsigned v = (unsigned)value;
	return std::string{(char)(v & 255), (char)(v >> 8 & 255), (char)(v >> 16 & 255), (char)(v >> 24 & 255)};
}

// A record of a demo file: its sequence, its length and the message.
inline std::string Record(int sequence, vexltest::ServerMessage &m)
{
	return Int32(sequence) + Int32(m.msg.length) + std::string((const char *)m.msg.data, (size_t)m.msg.length);
}

// The end marker.
const std::string kEnd = Int32(-1) + Int32(-1);

// What one "cg_dumpsnap" printed of the player: the snapshot's time, its
// origin and angles, and the angles read back from the axes the view was
// drawn with; `shot` when a screenshot of that frame was taken with it.
struct PlayerDump {
	int time = 0;
	float origin[3] = {}, view[3] = {}, angles[3] = {};
	bool shot = false;
};

// The dumps printed up to `end`; a line "shot" marks the next one.
inline std::vector<PlayerDump> PlayerDumps(const std::string &out, size_t end = std::string::npos)
{
	std::vector<PlayerDump> dumps;
	PlayerDump d;
	int number = 0;
	std::istringstream lines(out.substr(0, end));
	for (std::string line; std::getline(lines, line);) {
		const char *l = line.c_str();
		if (line.compare(0, line.find_last_not_of(' ') + 1, "shot") == 0) {
			d.shot = true;
			continue;
		}
		if (sscanf(l, "snapshot %d: time %d,", &number, &d.time) == 2) {
			continue;
		}
		float *f = !strncmp(l, "server origin: ", 15)  ? d.origin
		    : !strncmp(l, "view angles: ", 13)    ? d.view
		    : !strncmp(l, "server angles: ", 15)  ? d.angles
		                                          : nullptr;
		if (f && sscanf(strchr(l, ':') + 1, "%f %f %f", &f[0], &f[1], &f[2]) == 3 && f == d.angles) {
			dumps.push_back(d);
			d.shot = false;
		}
	}
	return dumps;
}

// Angles alike to within `tolerance` degrees, however many turns apart.
inline bool SameAngles(const float a[3], const float b[3], float tolerance)
{
	for (int i = 0; i < 3; i++) {
		const float d = std::remainder(a[i] - b[i], 360.0f);
		if (!(std::fabs(d) <= tolerance)) {
			return false;
		}
	}
	return true;
}

inline std::string Triple(const float a[3])
{
	return std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]);
}

}  // namespace
