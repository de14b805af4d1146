// Server-to-client messages built with the engine's message and delta
// writers, the way the server lays them out: for parser tests, hostile ones
// included, and for demo files.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/entity_state.h"
#include "common/msg.h"

namespace vexltest {

// The server's opcodes, written out here so that a renumbering shows.
constexpr int kSvcBad = 0, kSvcNop = 1, kSvcGamestate = 2, kSvcConfigstring = 3, kSvcBaseline = 4,
              kSvcServerCommand = 5, kSvcDownload = 6, kSvcSnapshot = 7, kSvcCenterprint = 8, kSvcLocprint = 9;

// One change of an entity list, in number order: a delta from `from` (the
// old state or the baseline) to `to`; no `to` is a removal of `from`.
struct EntityChange {
	const entityState_t *from;
	const entityState_t *to;
};

struct SnapshotFields {
	int reliableAcknowledge = 0;
	int serverTime = 0;
	int residual = 0;
	int deltaBack = 0;  // 0: no delta source
	int snapFlags = 0;
	int areaBytes = 0;
	const playerState_t *fromPs = nullptr;
	playerState_t ps{};
	std::vector<EntityChange> entities;
	bool endEntities = true;  // false leaves the list without its end marker
	std::vector<serverSound_t> sounds;
};

class ServerMessage {
public:
	ServerMessage() { MSG_Init(&msg, buffer.data(), (int)buffer.size()); }

	ServerMessage &Nop() { return Op(kSvcNop); }

	ServerMessage &Op(int op)
	{
		MSG_WriteByte(&msg, op);
		return *this;
	}

	// Baselines are written against the null entity state.
	ServerMessage &Gamestate(int commandSequence, const std::vector<std::pair<int, std::string>> &configstrings,
	                         const std::vector<entityState_t> &baselines = {})
	{
		MSG_WriteByte(&msg, kSvcGamestate);
		MSG_WriteLong(&msg, commandSequence);
		for (const auto &[index, text] : configstrings) {
			MSG_WriteByte(&msg, kSvcConfigstring);
			MSG_WriteShort(&msg, index);
			MSG_WriteString(&msg, text.c_str());
		}
		entityState_t nullstate;
		MSG_GetNullEntityState(&nullstate);
		for (const entityState_t &b : baselines) {
			MSG_WriteByte(&msg, kSvcBaseline);
			MSG_WriteDeltaEntity(&msg, &nullstate, &b, 1);
		}
		MSG_WriteByte(&msg, 0);
		return *this;
	}

	ServerMessage &ServerCommand(int sequence, const char *text)
	{
		MSG_WriteByte(&msg, kSvcServerCommand);
		MSG_WriteLong(&msg, sequence);
		MSG_WriteString(&msg, text);
		return *this;
	}

	ServerMessage &Snapshot(const SnapshotFields &f)
	{
		MSG_WriteByte(&msg, kSvcSnapshot);
		MSG_WriteLong(&msg, f.reliableAcknowledge);
		MSG_WriteLong(&msg, f.serverTime);
		MSG_WriteByte(&msg, f.residual);
		MSG_WriteByte(&msg, f.deltaBack);
		MSG_WriteByte(&msg, f.snapFlags);
		MSG_WriteByte(&msg, f.areaBytes);
		std::vector<byte> area((size_t)f.areaBytes, 0xff);
		MSG_WriteData(&msg, area.data(), f.areaBytes);
		MSG_WriteDeltaPlayerstate(&msg, f.fromPs, &f.ps);
		for (const EntityChange &c : f.entities) {
			MSG_WriteDeltaEntity(&msg, c.from, c.to, 1);
		}
		if (!f.endEntities) {
			return *this;
		}
		MSG_WriteBits(&msg, MAX_GENTITIES - 1, GENTITYNUM_BITS);
		MSG_WriteSounds(&msg, f.sounds.data(), (int)f.sounds.size());
		return *this;
	}

	ServerMessage &Print(const char *text)
	{
		MSG_WriteByte(&msg, kSvcCenterprint);
		MSG_WriteString(&msg, text);
		return *this;
	}

	// The finished message, ready to read from its start.
	msg_t *Reading()
	{
		MSG_BeginReading(&msg);
		return &msg;
	}

	msg_t msg;

private:
	std::vector<byte> buffer = std::vector<byte>(MAX_MSGLEN);
};

// An entity state as a snapshot or baseline carries it.
inline entityState_t Entity(int number, float x = 0, int parent = MAX_GENTITIES - 1)
{
	entityState_t s;
	MSG_GetNullEntityState(&s);
	s.number = number;
	s.netorigin[0] = s.origin[0] = x;
	s.parent = parent;
	return s;
}

}  // namespace vexltest
