// Snapshot pacing and history: the rate, deltas that are too old, and the
// shared ring of entity states on a server that has run for a long time.
#include "sv_level_fixture.h"

using namespace level_test;

namespace {

class SvSnapshot : public LevelTest {};

TEST_F(SvSnapshot, TheRatePacesMessages)
{
	client_t *bot = AddBot(1);
	static byte data[1452];
	msg_t msg;
	MSG_Init(&msg, data, sizeof(data));
	msg.length = 1452;

	bot->rate = 3000;
	bot->snapshotMsec = 50;
	SV_SendMessageToClient(&msg, bot);
	EXPECT_EQ(bot->nextSnapshotTime, svs.time + 500);
	EXPECT_EQ(bot->rateDelayed, 1);

	msg.length = 100;
	SV_SendMessageToClient(&msg, bot);
	EXPECT_EQ(bot->nextSnapshotTime, svs.time + 50) << "never faster than the client asked";
	EXPECT_EQ(bot->rateDelayed, 0);

	Cvar_Set("sv_maxRate", "500");
	bot->rate = 90000;
	msg.length = 1452;
	SV_SendMessageToClient(&msg, bot);
	EXPECT_STREQ(Cvar_VariableString("sv_maxRate"), "1000");
	EXPECT_EQ(bot->nextSnapshotTime, svs.time + 1500);
	Cvar_Set("sv_maxRate", "0");

	TestClient c(TestClient::Loopback());
	Join(c);
	svs.clients[0].rate = 1000;
	SV_SendMessageToClient(&msg, &svs.clients[0]);
	EXPECT_EQ(svs.clients[0].nextSnapshotTime, svs.time + 50) << "the loopback knows no rate";
}

TEST_F(SvSnapshot, AClientThatAcknowledgesNothingGetsFullSnapshots)
{
	TestClient c(TestClient::Loopback());
	Join(c);
	c.SendMove({Cmd()});
	Pump();
	c.Receive();
	Cvar_Set("developer", "1");
	captured.clear();
	for (int i = 0; i < 30; i++) {
		Pump();  // the client says nothing
	}
	c.Receive();
	EXPECT_EQ(c.snap.deltaNum, 0);
	EXPECT_NE(captured.find("Tester: Delta request from out of date packet.\n"), std::string::npos) << captured;
	EXPECT_EQ(c.parseErrors, 0);
}

TEST_F(SvSnapshot, TheRingIndexStaysFarFromOverflow)
{
	TestClient c(TestClient::Loopback());
	Join(c);
	// As after a very long run: the running index near the top of int,
	// every frame shifted with it.
	const int shift = (0x7ffff000 / svs.numSnapshotEntities - 1) * svs.numSnapshotEntities -
	                  svs.nextSnapshotEntities / svs.numSnapshotEntities * svs.numSnapshotEntities;
	svs.nextSnapshotEntities += shift;
	for (clientSnapshot_t &frame : svs.clients[0].frames) {
		frame.first_entity += shift;
	}
	const int deltas = c.deltaSnapshots;
	for (int i = 0; i < 10; i++) {
		c.SendMove({Cmd()});
		c.WaitFor([] { return true; });
	}
	EXPECT_LT(svs.nextSnapshotEntities, 0x40000000);
	EXPECT_GT(c.deltaSnapshots, deltas + 5) << "deltas go on across the move";
	EXPECT_EQ(c.parseErrors, 0);
}

}  // namespace
