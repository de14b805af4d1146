// A server without a map for the frame, packet and command tests: the real
// cvars and commands, client slots made by hand, a small stand-in for the
// game module's export table and entity records, replies read back from
// the loopback, and a capture of everything printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "server/sv_ccmds.h"
#include "server/sv_game.h"
#include "server/sv_main.h"
#include "unix/unix_shared.h"
#include "sv_start.h"
#include "tests/support/drop_error.h"
#include "tests/support/print_capture.h"

namespace svf_test {

using svtest::Loopback;
using vexltest::captured;
using vexltest::DropError;

// What the stand-in module was asked to do.
struct GameCalls {
	int runFrames = 0;
	std::vector<int> levelTimes;
	int frameMsec = 0;
	int disconnects = 0;
	int consoleCommands = 0;
};
inline GameCalls calls;

inline void FakeRunFrame(int levelTime, int frameMsec)
{
	calls.runFrames++;
	calls.levelTimes.push_back(levelTime);
	calls.frameMsec = frameMsec;
}
inline void FakeClientDisconnect(gentity_t *) { calls.disconnects++; }
inline qboolean FakeConsoleCommand(void)
{
	calls.consoleCommands++;
	return qfalse;
}

constexpr int kSlots = 4;

inline netadr_t IpAddress(int a, int b, int c, int d, int port)
{
	netadr_t adr;
	memset(&adr, 0, sizeof(adr));
	adr.type = NA_IP;
	adr.ip[0] = (byte)a;
	adr.ip[1] = (byte)b;
	adr.ip[2] = (byte)c;
	adr.ip[3] = (byte)d;
	adr.port = BigShort((short)port);
	return adr;
}

class ServerTest : public testing::Test {
protected:
	static inline gameExport_t fakeGe;
	static inline gentity_t entities[kSlots];
	static inline gclient_t gameClients[kSlots];

	static void SetUpTestSuite()
	{
		svtest::StartServerServices();
	}

	void SetUp() override
	{
		Cvar_Set("dedicated", "0");
		Cvar_Set("sv_running", "1");
		Cvar_Set("sv_maxclients", va("%i", kSlots));
		Cvar_Set("sv_fps", "20");
		Cvar_Set("sv_timeout", "120");
		Cvar_Set("sv_zombietime", "2");
		Cvar_Set("sv_killserver", "0");
		Cvar_Set("paused", "0");
		Cvar_Set("g_gametype", "0");
		Cvar_Set("rconPassword", "");
		Cvar_Set("developer", "0");
		for (int i = 0; i < 5; i++) {
			Cvar_Set(va("sv_master%i", i + 1), "");
		}
		Sys_SetTestMilliseconds(100000);
		SV_ResetRequestLimits();

		memset(&svs, 0, sizeof(svs));
		memset(&sv, 0, sizeof(sv));
		svs.clients = (client_t *)calloc(kSlots, sizeof(client_t));
		Q_strncpyz(svs.saveName, "current", sizeof(svs.saveName));
		svs.time = 1000;
		memset(entities, 0, sizeof(entities));
		memset(gameClients, 0, sizeof(gameClients));
		for (int i = 0; i < kSlots; i++) {
			entities[i].s.number = i;
			entities[i].client = &gameClients[i];
		}
		sv.gentities = entities;
		sv.gentitySize = sizeof(gentity_t);
		sv.num_entities = kSlots;
		sv.gameClients = gameClients;
		sv.gameClientSize = sizeof(gclient_t);
		sv.state = SS_GAME;

		memset(&fakeGe, 0, sizeof(fakeGe));
		fakeGe.apiversion = GAME_API_VERSION;
		fakeGe.RunFrame = FakeRunFrame;
		fakeGe.ClientDisconnect = FakeClientDisconnect;
		fakeGe.ConsoleCommand = FakeConsoleCommand;
		ge = &fakeGe;
		calls = GameCalls();

		DrainReplies();
		vexltest::StartPrintCapture();
	}

	void TearDown() override
	{
		vexltest::StopPrintCapture();
		Sys_ClearTestMilliseconds();
		ge = nullptr;
		free(svs.clients);
		memset(&svs, 0, sizeof(svs));
		memset(&sv, 0, sizeof(sv));
		Cvar_Set("sv_running", "0");
	}

	// A fresh start for the next case of a table.
	void Reset()
	{
		TearDown();
		SetUp();
	}

	// A slot in `state` talking from `adr` with `qport`.
	static client_t *Slot(int n, clientState_t state, netadr_t adr, int qport = 100)
	{
		client_t *cl = &svs.clients[n];
		cl->state = state;
		Netchan_Setup(NS_SERVER, &cl->netchan, adr, qport);
		Com_sprintf(cl->name, sizeof(cl->name), "player%i", n);
		cl->gentity = &entities[n];
		cl->lastPacketTime = svs.time;
		return cl;
	}

	// Everything the server sent to the loopback client since last asked,
	// each datagram with its connectionless marker removed.
	static std::vector<std::string> Replies()
	{
		std::vector<std::string> out;
		byte data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init(&msg, data, sizeof(data));
		netadr_t from;
		while (NET_GetLoopPacket(NS_CLIENT, &from, &msg)) {
			std::string text((const char *)msg.data, (size_t)msg.length);
			if (text.rfind("\xff\xff\xff\xff", 0) == 0) {
				text.erase(0, 4);
			}
			out.push_back(text);
		}
		return out;
	}
	static void DrainReplies() { Replies(); }

	// Hands the server one datagram, as the event loop does.
	static void Deliver(netadr_t from, const std::string &bytes)
	{
		static byte data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init(&msg, data, sizeof(data));
		memcpy(data, bytes.data(), bytes.size());
		msg.length = (int)bytes.size();
		SV_PacketEvent(from, &msg);
	}

	static void DeliverText(netadr_t from, const std::string &text)
	{
		Deliver(from, std::string("\xff\xff\xff\xff", 4) + text);
	}
};

}  // namespace svf_test
