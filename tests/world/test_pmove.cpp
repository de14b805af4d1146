// Trajectories and the player movement. The movement runs through the real
// collision model on a test hall written by tests/fixtures/pmove_map.py,
// with trace and contents callbacks that behave as the server's do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "world/bg_public.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Trajectories

struct TrajectoryCase {
	const char *name;
	int type;
	int duration;
	vec3_t delta;
	int at;  // ms after trTime (1000)
	vec3_t position;
	vec3_t velocity;
};

const TrajectoryCase trajectoryCases[] = {
    {"stationary", TR_STATIONARY, 0, {5, 6, 7}, 700, {10, 20, 30}, {0, 0, 0}},
    {"hold", TR_HOLD, 0, {5, 6, 7}, 700, {10, 20, 30}, {0, 0, 0}},
    {"linear", TR_LINEAR, 0, {100, -50, 10}, 1500, {160, -55, 45}, {100, -50, 10}},
    {"linear before its start", TR_LINEAR, 0, {100, 0, 0}, -500, {-40, 20, 30}, {100, 0, 0}},
    {"linear stop while moving", TR_LINEAR_STOP, 2000, {100, 0, -20}, 500, {60, 20, 20}, {100, 0, -20}},
    {"linear stop after its end", TR_LINEAR_STOP, 2000, {100, 0, -20}, 3000, {210, 20, -10}, {0, 0, 0}},
    {"linear stop before its start", TR_LINEAR_STOP, 2000, {100, 0, -20}, -300, {10, 20, 30}, {100, 0, -20}},
    {"sine at a quarter", TR_SINE, 4000, {0, 0, 8}, 1000, {10, 20, 38}, {0, 0, 0}},
    {"sine at a half", TR_SINE, 4000, {0, 0, 8}, 2000, {10, 20, 30}, {0, 0, -4}},
    {"sine with no period", TR_SINE, 0, {0, 0, 8}, 2000, {10, 20, 30}, {0, 0, 0}},
    {"gravity after one second", TR_GRAVITY, 0, {0, 0, 0}, 1000, {10, 20, -370}, {0, 0, -800}},
    {"gravity thrown", TR_GRAVITY, 0, {50, 0, 400}, 500, {35, 20, 130}, {50, 0, 0}},
};

TEST(Trajectory, PositionAndVelocityOfEveryType)
{
	for (const TrajectoryCase &c : trajectoryCases) {
		SCOPED_TRACE(c.name);
		trajectory_t tr{};
		tr.trType = c.type;
		tr.trTime = 1000;
		tr.trDuration = c.duration;
		VectorSet(tr.trBase, 10, 20, 30);
		VectorCopy(c.delta, tr.trDelta);

		vec3_t pos, vel;
		EvaluateTrajectory(&tr, tr.trTime + c.at, pos);
		EvaluateTrajectoryDelta(&tr, tr.trTime + c.at, vel);
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR(pos[i], c.position[i], 1e-3) << "axis " << i;
			EXPECT_NEAR(vel[i], c.velocity[i], 1e-3) << "axis " << i;
		}
	}
}

TEST(Trajectory, TimesFarApartDoNotOverflow)
{
	trajectory_t tr{};
	tr.trType = TR_LINEAR_STOP;
	tr.trTime = 2147481000;
	tr.trDuration = 2000;
	VectorSet(tr.trDelta, 1, 0, 0);
	vec3_t pos, vel;
	EvaluateTrajectory(&tr, -2147483000, pos);
	EvaluateTrajectoryDelta(&tr, 2147483647, vel);
	EXPECT_EQ(pos[0], 0);  // long before its start: still at its base
	EXPECT_EQ(vel[0], 0);  // past its end
}

std::string DropError(void (*evaluate)(const trajectory_t *, int, vec3_t), int type)
{
	trajectory_t tr{};
	tr.trType = type;
	vec3_t out;
	try {
		evaluate(&tr, 0, out);
	} catch (const comError_t &e) {
		EXPECT_EQ(e.level, ERR_DROP);
		return com_errorMessage;
	}
	return "<none>";
}

TEST(Trajectory, UnknownTypeIsDropError)
{
	EXPECT_EQ(DropError(EvaluateTrajectory, 6), "EvaluateTrajectory: unknown trType: 6");
	EXPECT_EQ(DropError(EvaluateTrajectory, -1), "EvaluateTrajectory: unknown trType: -1");
	EXPECT_EQ(DropError(EvaluateTrajectoryDelta, 6), "EvaluateTrajectoryDelta: unknown trType: 6");
}

// ---------------------------------------------------------------------------
// The movement harness

constexpr int kPlayerMask = CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_BODY;
constexpr float kRest = 0.125f;  // where a player comes to rest above a floor

struct Calls {
	int traces = 0;
	int contents = 0;
	std::vector<int> stepTimes;  // the command time at each step's first trace
	const playerState_t *ps = nullptr;
} calls;

// One solid box standing in for an entity of the server, such as a door.
struct BoxEntity {
	bool present = false;
	int number = 5;
	vec3_t mins, maxs;
} boxEntity;

// As the server's trace: the world is entity 1022, nothing hit is 1023, and
// the box entity is met unless it is the one ignored.
void WorldTrace(trace_t *results, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
                int passEntityNum, int contentMask, int capsule)
{
	calls.traces++;
	if (calls.ps && (calls.stepTimes.empty() || calls.stepTimes.back() != calls.ps->commandTime)) {
		calls.stepTimes.push_back(calls.ps->commandTime);
	}
	CM_BoxTrace(results, start, end, mins, maxs, 0, contentMask, capsule);
	results->entityNum = (results->fraction < 1 || results->startsolid) ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
	if (!boxEntity.present || passEntityNum == boxEntity.number || results->fraction == 0 ||
	    !(contentMask & CONTENTS_BODY)) {
		return;
	}
	trace_t t;
	const clipHandle_t box = CM_TempBoxModel(boxEntity.mins, boxEntity.maxs, CONTENTS_BODY);
	CM_BoxTrace(&t, start, end, mins, maxs, box, contentMask, capsule);
	if (t.allsolid || t.startsolid) {
		results->allsolid |= t.allsolid;
		results->startsolid = 1;
		results->entityNum = boxEntity.number;
	}
	if (t.fraction < results->fraction) {
		const int startsolid = results->startsolid;
		*results = t;
		results->startsolid |= startsolid;
		results->entityNum = boxEntity.number;
	}
}

// What the push-blocker callback was asked, and what it answers.
struct Blocker {
	enum { REFUSE, MOVE_ASIDE, GIVE_WAY_IN_PLACE } answer = REFUSE;
	std::vector<int> entities;
	vec3_t start, end;  // of the first call
} blocker;

int PushBlocker(int entityNum, const vec3_t start, const vec3_t end)
{
	if (blocker.entities.empty()) {
		VectorCopy(start, blocker.start);
		VectorCopy(end, blocker.end);
	}
	blocker.entities.push_back(entityNum);
	if (blocker.answer == Blocker::MOVE_ASIDE) {
		boxEntity.present = false;
	}
	return blocker.answer != Blocker::REFUSE;
}

int WorldContents(const vec3_t point, int passEntityNum)
{
	Q_UNUSED(passEntityNum);
	calls.contents++;
	return CM_PointContents(point, 0);
}

std::string Quote(const std::string &s)
{
	return "'" + s + "'";
}

class Movement : public testing::Test {
protected:
	static inline fs::path root;

	static void SetUpTestSuite()
	{
		char tmpl[] = "/tmp/vexl_pmove_XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		root = tmpl;
		const fs::path game = root / "base" / BASEGAME;
		fs::create_directories(game / "maps");
		fs::create_directories(root / "user");
		const std::string cmd = std::string(VEXL_PYTHON) + " " + Quote(std::string(VEXL_FIXTURES) + "/pmove_map.py") +
		                        " " + Quote((game / "maps" / "hall.bsp").string());
		ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
		Cvar_Set("fs_basepath", (root / "base").c_str());
		Cvar_Set("fs_outputpath", (root / "user").c_str());
		Cvar_Set("fs_cdpath", "");
		Cvar_Set("fs_userpath", (root / "user").c_str());
		Cvar_Set("fs_game", "");
		FS_Startup(BASEGAME);
		int checksum = 0;
		try {
			CM_LoadMap("maps/hall.bsp", 0, &checksum);
		} catch (const comError_t &) {
			FAIL() << "the hall did not load: " << com_errorMessage;
		}
	}

	static void TearDownTestSuite()
	{
		FS_Shutdown();
		fs::remove_all(root);
	}

	playerState_t ps{};
	pmove_t pm{};
	std::vector<int> events;  // every event raised, in order
	int airborne = 0;         // commands that ended off the ground

	void SetUp() override
	{
		pm = pmove_t{};
		ps.stats[PM_STAT_HEALTH] = 100;
		ps.gravity = 800;
		ps.speed = 320;
		ps.groundEntityNum = ENTITYNUM_NONE;
		pm.ps = &ps;
		pm.tracemask = kPlayerMask;
		pm.trace = WorldTrace;
		pm.pointcontents = WorldContents;
		calls = Calls{};
		calls.ps = &ps;
		boxEntity = BoxEntity{};
		blocker = Blocker{};
	}

	// The water level is sampled before the hull sets the view height, so a
	// player placed anew keeps the standing one it would have had.
	void Place(float x, float y, float z)
	{
		VectorSet(ps.origin, x, y, z);
		VectorClear(ps.velocity);
		ps.viewheight = PM_VIEWHEIGHT;
	}

	// The box entity in the open air at x -490..-470, in the way of a player
	// at (-512, 0, 800) moving along +x.
	static void PlaceBoxEntity()
	{
		boxEntity.present = true;
		VectorSet(boxEntity.mins, -490, -32, 700);
		VectorSet(boxEntity.maxs, -470, 32, 900);
	}

	// Runs `total` ms as commands of `step` ms each, with the given input.
	void Run(int total, int step = 50, int forward = 0, int up = 0)
	{
		for (int t = 0; t < total; t += step) {
			pm.cmd.serverTime = ps.commandTime + step;
			pm.cmd.forwardmove = (signed char)forward;
			pm.cmd.upmove = (signed char)up;
			pm.pmoveEvent = PMEV_NONE;
			Pmove(&pm);
			if (pm.pmoveEvent != PMEV_NONE) {
				events.push_back(pm.pmoveEvent);
			}
			if (ps.groundEntityNum == ENTITYNUM_NONE) {
				airborne++;
			}
		}
	}

	// Lets a player placed just above the floor come to rest on it.
	void Settle()
	{
		Run(300);
		ASSERT_EQ(ps.groundEntityNum, ENTITYNUM_WORLD);
		events.clear();
		airborne = 0;
		pm.stepped = 0;
	}

	bool Raised(int event) const
	{
		for (int e : events) {
			if (e == event) {
				return true;
			}
		}
		return false;
	}
};

// ---------------------------------------------------------------------------
// Command timing

TEST_F(Movement, LongCommandRunsOnlyTheLastSecondInFiftyMsSteps)
{
	Place(-512, 0, 200);
	pm.cmd.serverTime = 3000;
	Pmove(&pm);

	std::vector<int> expected;
	for (int t = 2050; t <= 3000; t += 50) {
		expected.push_back(t);
	}
	EXPECT_EQ(calls.stepTimes, expected);
	EXPECT_EQ(ps.commandTime, 3000);
}

TEST_F(Movement, IncompleteRecordIsDropError)
{
	Place(-512, 0, 200);
	pm.cmd.serverTime = 50;
	pm.pointcontents = nullptr;
	try {
		Pmove(&pm);
		ADD_FAILURE() << "no error";
	} catch (const comError_t &e) {
		EXPECT_EQ(e.level, ERR_DROP);
		EXPECT_STREQ(com_errorMessage, "Pmove: incomplete movement record");
	}
	EXPECT_EQ(calls.traces, 0);
}

TEST_F(Movement, OldCommandChangesNothing)
{
	Place(-512, 0, 200);
	ps.commandTime = 5000;
	pm.cmd.serverTime = 4000;
	pm.cmd.forwardmove = 127;
	const playerState_t before = ps;
	Pmove(&pm);
	EXPECT_EQ(memcmp(&before, &ps, sizeof(ps)), 0);
	EXPECT_EQ(calls.traces + calls.contents, 0);
}

// ---------------------------------------------------------------------------
// Ground, steps and still players

TEST_F(Movement, GroundTraceFindsTheFloor)
{
	Place(-512, 0, kRest);
	Pmove_GroundTrace(&pm);
	EXPECT_EQ(ps.groundEntityNum, ENTITYNUM_WORLD);
	EXPECT_EQ(ps.on_ground, 1);
	EXPECT_EQ(ps.ground_plane, 1);
	EXPECT_FLOAT_EQ(pm.maxs[2], 96);
	EXPECT_EQ(ps.viewheight, 90);

	trace_t copy;
	memcpy(&copy, ps.reserved, sizeof(copy));
	EXPECT_LT(copy.fraction, 1);
	EXPECT_FLOAT_EQ(copy.plane.normal[2], 1);
	EXPECT_EQ(copy.entityNum, ENTITYNUM_WORLD);

	Place(-512, 0, 40);  // well above: in the air
	Pmove_GroundTrace(&pm);
	EXPECT_EQ(ps.groundEntityNum, ENTITYNUM_NONE);
	EXPECT_EQ(ps.on_ground, 0);
}

TEST_F(Movement, StandingStillOnFlatGroundStaysStill)
{
	Place(-512, 0, 8);
	Settle();
	vec3_t rest;
	VectorCopy(ps.origin, rest);
	EXPECT_NEAR(rest[2], kRest, 0.01);

	Run(1000);
	EXPECT_TRUE(VectorCompare(ps.origin, rest));
	EXPECT_TRUE(VectorCompare(ps.velocity, vec3_origin));
	EXPECT_EQ(pm.stepped, 0);
	EXPECT_TRUE(events.empty());
}

TEST_F(Movement, WalksUpAStepOfStepHeightButNotOneHigher)
{
	struct {
		float laneY;
		float height;
		bool climbs;
	} const lanes[] = {{-480, 31, true}, {-352, 32, false}};

	for (const auto &lane : lanes) {
		SCOPED_TRACE(lane.height);
		ps = playerState_t{};
		SetUp();
		Place(-64, lane.laneY, 8);
		Settle();

		Run(700, 50, 127);
		if (lane.climbs) {
			EXPECT_NEAR(ps.origin[2], lane.height + kRest, 0.01);
			EXPECT_GT(ps.origin[0], 100);
			EXPECT_EQ(pm.stepped, 1);
		} else {
			EXPECT_NEAR(ps.origin[2], kRest, 0.01);
			EXPECT_LT(ps.origin[0], -15 + 0.01);  // held at the face of the block
		}
	}
}

TEST_F(Movement, WalksOverALowBlockWithoutLeavingTheGround)
{
	Place(-64, 672, 8);
	Settle();
	Run(400, 50, 127);
	EXPECT_NEAR(ps.origin[2], 16 + kRest, 0.01);
	pm.stepped = 0;
	Run(800, 50, 127);  // off the far side (x 256) and down
	EXPECT_GT(ps.origin[0], 256 + 15);
	EXPECT_NEAR(ps.origin[2], kRest, 0.01);
	EXPECT_EQ(pm.stepped, 1);
	EXPECT_EQ(airborne, 0);
}

TEST_F(Movement, FeetOverALedgeEaseThePlayerOff)
{
	// The hull still overlaps the platform's edge (x 128) by 5 units, but both
	// feet hang over the drop.
	Place(138, -224, 64 + kRest);
	Run(1000);
	EXPECT_GT(ps.origin[0], 128 + 15);       // pushed clear of the edge
	EXPECT_NEAR(ps.origin[2], kRest, 0.01);  // and fell to the floor

	// With the feet on the platform the player stays where it is.
	Place(120, -224, 64 + kRest);
	Run(1000);
	EXPECT_EQ(ps.origin[0], 120);
	EXPECT_NEAR(ps.origin[2], 64 + kRest, 0.01);
}

std::string printed;
void CapturePrint(const char *text)
{
	printed += text;
}

// The debug messages carry the step count since start-up before the colon.
TEST_F(Movement, DebugMessagesNameGroundChanges)
{
	pm.debugLevel = 1;
	Com_SetPrintHook(CapturePrint);
	printed.clear();

	Place(-64, -480, 8);
	Run(300);  // lands
	Run(300, 50, 127);  // up onto the block
	ps.origin[2] += 40;  // lifted off it
	Run(50);
	Com_SetPrintHook(nullptr);

	const std::string digits = "0123456789";
	for (const char *message : {":Land\n", ":stepped\n", ":lift\n"}) {
		const size_t at = printed.find(message);
		ASSERT_NE(at, std::string::npos) << message << " in " << printed;
		ASSERT_GT(at, 0u);
		EXPECT_NE(digits.find(printed[at - 1]), std::string::npos);
	}
}

// ---------------------------------------------------------------------------
// Landings

TEST_F(Movement, LandingEventsByImpact)
{
	struct {
		float height;
		float speed;  // downwards, at the start
		int event;
		int gravity = 800;
	} const falls[] = {
	    {40, 0, PMEV_NONE},        // delta 6.4
	    {200, 0, PMEV_LAND_1},     // 32
	    {480, 0, PMEV_LAND_2},     // 76.8
	    {720, 0, PMEV_LAND_3},     // 115.2
	    {1000, 0, PMEV_LAND_4},    // 160
	    {20, 800, PMEV_LAND_2},    // about 64
	    {20, 1200, PMEV_LAND_4},   // about 144
	    {20, 1200, PMEV_NONE, 0},  // no gravity: the moment of contact has no solution
	};
	for (const auto &fall : falls) {
		SCOPED_TRACE(fall.height);
		ps = playerState_t{};
		events.clear();
		SetUp();
		ps.gravity = fall.gravity;
		Place(-512, 0, fall.height);
		ps.velocity[2] = -fall.speed;
		Run(3000);
		ASSERT_EQ(ps.groundEntityNum, ENTITYNUM_WORLD);
		const int last = events.empty() ? PMEV_NONE : events.back();
		EXPECT_EQ(last, fall.event);
		// Only a fall that passes 1200 units a second on the way sees the
		// terminal velocity.
		EXPECT_EQ(Raised(PMEV_TERMINAL_VELOCITY), fall.height >= 1000);
	}
}

TEST_F(Movement, DeepWaterTakesTheWholeLanding)
{
	// Head under water and plunging at the bottom: no landing at all.
	Place(128, 416, 100);
	ps.velocity[2] = -1200;
	Run(2000, 8);
	ASSERT_EQ(ps.groundEntityNum, ENTITYNUM_WORLD);
	EXPECT_EQ(pm.waterlevel, 3);
	for (int e : events) {
		EXPECT_FALSE(e >= PMEV_LAND_1 && e <= PMEV_LAND_4) << "event " << e;
	}
}

// ---------------------------------------------------------------------------
// Water

TEST_F(Movement, WaterLevelByDepth)
{
	struct {
		float laneY;
		int level;
	} const pools[] = {{-600, 0}, {-32, 1}, {160, 2}, {416, 3}};
	for (const auto &pool : pools) {
		SCOPED_TRACE(pool.level);
		Place(128, pool.laneY, kRest);
		Run(50);
		EXPECT_EQ(pm.waterlevel, pool.level);
		EXPECT_EQ(pm.watertype, pool.level ? CONTENTS_WATER : 0);
	}
}

TEST_F(Movement, WadingThroughShallowWaterEntersAndLeaves)
{
	Place(-64, -32, 8);
	Settle();
	Run(2000, 8, 127);
	ASSERT_GT(ps.origin[0], 256 + 32);  // out on the far side
	EXPECT_EQ(events, (std::vector<int>{PMEV_WATER_ENTER, PMEV_WATER_LEAVE}));
}

TEST_F(Movement, FallingIntoDeepWaterThenSwimmingUp)
{
	// Into the pool from above: the feet first, the head a few steps later.
	Place(128, 416, 400);
	Run(3000, 8);
	EXPECT_EQ(events, (std::vector<int>{PMEV_WATER_ENTER, PMEV_HEAD_UNDER}));
	EXPECT_EQ(pm.waterlevel, 3);

	events.clear();
	pm.cmd.angles[PITCH] = -4000;  // looking up, or the player walks the bottom
	Run(3000, 8, 0, 127);
	EXPECT_EQ(events.size() ? events.front() : PMEV_NONE, PMEV_HEAD_OUT);
	EXPECT_LT(pm.waterlevel, 3);
}

TEST_F(Movement, LongRunsGetFasterWithTheRunStat)
{
	struct {
		int stat;
		int buttons;
		float speed;
	} const runs[] = {{100, PM_BUTTON_RUN, 320 * 1.35f}, {89, PM_BUTTON_RUN, 320}, {100, 0, 320}};
	for (const auto &run : runs) {
		SCOPED_TRACE(testing::Message() << run.stat << " " << run.buttons);
		ps = playerState_t{};
		SetUp();
		ps.stats[PM_STAT_RUNBONUS] = run.stat;
		pm.cmd.buttons = (byte)run.buttons;
		pm.cmd.angles[YAW] = 16384;  // along +y, across the open floor
		Place(-640, -900, 8);
		Settle();
		Run(1800, 50, 127);
		EXPECT_NEAR(ps.velocity[1], run.speed, 1.5);
		EXPECT_NEAR(ps.velocity[0], 0, 1.5);
	}

	// The run time stays within what a snapshot can carry.
	pm.cmd.buttons = PM_BUTTON_RUN;
	ps.pm_runtime = 32760;
	Run(50, 50, 127);
	EXPECT_EQ(ps.pm_runtime, 32767);
}

// ---------------------------------------------------------------------------
// Noclip, velocity and the view

TEST_F(Movement, NoclipMovesByVelocityWithoutTracing)
{
	ps.pm_type = PM_NOCLIP;
	Place(-512, 0, -8);  // inside the floor
	VectorSet(ps.velocity, 400, 0, 300);
	Run(50);
	// Friction first: speed 500 loses 500 x 9 x 0.05, leaving 0.55 of it.
	EXPECT_NEAR(ps.velocity[0], 220, 1e-3);
	EXPECT_NEAR(ps.velocity[2], 165, 1e-3);
	EXPECT_NEAR(ps.origin[0], -512 + 11, 1e-3);
	EXPECT_NEAR(ps.origin[2], -8 + 8.25, 1e-3);
	EXPECT_EQ(calls.traces + calls.contents, 0);
}

TEST_F(Movement, VelocityIsTruncatedToWholeNumbers)
{
	Place(-512, 0, 800);
	VectorSet(ps.velocity, 10.9f, -10.9f, 0);
	Run(50);
	EXPECT_EQ(ps.velocity[0], 10);
	EXPECT_EQ(ps.velocity[1], -10);
	EXPECT_EQ(ps.velocity[2], -40);
}

TEST_F(Movement, PitchIsHeldWithinLimits)
{
	struct {
		int delta;
		int16_t command;
		float pitch;
		int newDelta;
	} const cases[] = {
	    {5000, 10000, 15000 * 360.0f / 65536, 5000},
	    {0, 18000, 16000 * 360.0f / 65536, -2000},
	    {0, -20000, -16000 * 360.0f / 65536, 4000},
	    {10000, 30000, -16000 * 360.0f / 65536, -46000},  // the sum wraps to -25536
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.command);
		ps.pm_flags = PMF_NO_MOVE;
		ps.delta_angles[PITCH] = c.delta;
		pm.cmd.angles[PITCH] = c.command;
		pm.cmd.serverTime = ps.commandTime + 10;
		Pmove(&pm);
		EXPECT_FLOAT_EQ(ps.viewangles[PITCH], c.pitch);
		EXPECT_EQ(ps.delta_angles[PITCH], c.newDelta);
	}
	EXPECT_EQ(calls.traces + calls.contents, 0);
}

TEST_F(Movement, YawWrapsAndFrozenOrDeadViewsStay)
{
	ps.pm_flags = PMF_NO_MOVE;
	ps.delta_angles[YAW] = 30000;
	pm.cmd.angles[YAW] = 30000;
	pm.cmd.serverTime = 10;
	Pmove(&pm);
	EXPECT_FLOAT_EQ(ps.viewangles[YAW], -5536 * 360.0f / 65536);

	ps.pm_flags = PMF_FROZEN;
	pm.cmd.angles[YAW] = 0;
	pm.cmd.serverTime = 20;
	Pmove(&pm);
	EXPECT_FLOAT_EQ(ps.viewangles[YAW], -5536 * 360.0f / 65536);

	ps.pm_flags = PMF_NO_MOVE;
	ps.stats[PM_STAT_HEALTH] = 0;
	pm.cmd.serverTime = 30;
	Pmove(&pm);
	EXPECT_FLOAT_EQ(ps.viewangles[YAW], -5536 * 360.0f / 65536);
}

// ---------------------------------------------------------------------------
// Water jumps, stuck jumps and their timers

TEST_F(Movement, WaterJumpNeedsALedgeWithRoomAbove)
{
	struct {
		const char *name;
		vec3_t origin;
		int16_t yaw;
		int pmTime;
		bool jumps;
	} const cases[] = {
	    {"ledge 100 high ahead", {600, 832, kRest}, 0, 0, true},
	    {"ledge face 79 ahead", {561, 832, kRest}, 0, 0, true},
	    {"ledge face 81 ahead: beyond the probe", {559, 832, kRest}, 0, 0, false},
	    {"ledge 140 high: no room above its probe", {600, 928, kRest}, 0, 0, false},
	    {"open water ahead", {600, 832, kRest}, -32768, 0, false},
	    {"a timed move still runs", {600, 832, kRest}, 0, 500, false},
	    {"head under water", {600, 336, 24}, 0, 0, false},
	    {"head under slime", {600, 432, 24}, 0, 0, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ps = playerState_t{};
		SetUp();
		Place(c.origin[0], c.origin[1], c.origin[2]);
		ps.pm_time = c.pmTime;
		pm.cmd.angles[YAW] = c.yaw;
		pm.cmd.angles[PITCH] = -1000;  // a little upwards, or the wader walks the bottom
		Run(50, 50, 127);
		if (c.jumps) {
			EXPECT_EQ(ps.pm_flags & PMF_TIME_WATERJUMP, PMF_TIME_WATERJUMP);
			EXPECT_EQ(ps.pm_time, 2000);
			// 600 up, less the step's gravity twice: the slide's and the move's own.
			EXPECT_EQ(ps.velocity[0], 150);
			EXPECT_EQ(ps.velocity[1], 0);
			EXPECT_EQ(ps.velocity[2], 520);
		} else {
			EXPECT_EQ(ps.pm_flags & PMF_TIME_WATERJUMP, 0);
			EXPECT_LT(ps.velocity[2], 100);
		}
	}
}

// Treading water, the player jumps from its full 600 units a second and
// clears the ledge, whose face it is pressed against on the way up.
TEST_F(Movement, WaterJumpCarriesThePlayerOntoTheLedge)
{
	Place(600, 832, 10);
	pm.cmd.angles[PITCH] = -1000;
	Run(50, 50, 127);
	ASSERT_TRUE(ps.pm_flags & PMF_TIME_WATERJUMP);
	Run(1000);  // the jump needs no input, and without it the player stops on the ledge
	EXPECT_GT(ps.origin[0], 640 + 15);
	EXPECT_LT(ps.origin[0], 768 - 15);
	EXPECT_NEAR(ps.origin[2], 100 + kRest, 0.01);
	EXPECT_EQ(ps.groundEntityNum, ENTITYNUM_WORLD);
	EXPECT_EQ(ps.pm_flags & PMF_TIMER_MASK, 0);  // landing ends the jump
	EXPECT_EQ(ps.pm_time, 0);
}

// Under weak gravity the jump still rises when its timer runs out: the hold
// lasts 2000 ms from the step that started it.
TEST_F(Movement, WaterJumpHoldsForItsTimer)
{
	Place(600, 832, kRest);
	ps.gravity = 100;
	pm.cmd.angles[PITCH] = -1000;
	Run(50, 50, 127);
	ASSERT_TRUE(ps.pm_flags & PMF_TIME_WATERJUMP);
	const int jumped = ps.commandTime;
	while (ps.pm_flags & PMF_TIME_WATERJUMP && ps.commandTime - jumped < 3000) {
		EXPECT_EQ(ps.velocity[0], 150);  // held forward the whole time
		Run(50, 50, 127);
	}
	EXPECT_EQ(ps.commandTime - jumped, 2000);
	EXPECT_GT(ps.velocity[2], 0);
	EXPECT_EQ(ps.pm_time, 0);
}

// A player caught inside solid with speed hops back and up.
TEST_F(Movement, StuckJumpFromInsideSolid)
{
	struct {
		vec3_t velocity;
		int pmTime;
		vec3_t expected;
		bool jumps;
	} const cases[] = {
	    {{300, 0, 0}, 0, {-50, 0, 500}, true},
	    {{30, -120, 0}, 0, {-30, 50, 500}, true},
	    {{60, 60, 0}, 0, {60, 60, 0}, false},  // slower than 100
	    {{300, 0, 0}, 500, {300, 0, 0}, false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.velocity[0] << " " << c.velocity[1] << " " << c.pmTime);
		ps = playerState_t{};
		SetUp();
		Place(128, 672, kRest);  // within the block 16 high
		VectorCopy(c.velocity, ps.velocity);
		ps.pm_time = c.pmTime;
		Run(50);
		EXPECT_EQ(ps.origin[0], 128);
		EXPECT_EQ(ps.velocity[0], c.expected[0]);
		EXPECT_EQ(ps.velocity[1], c.expected[1]);
		EXPECT_EQ(ps.velocity[2], c.expected[2]);
		EXPECT_EQ((ps.pm_flags & PMF_STUCK_JUMP) != 0, c.jumps);
		if (c.jumps) {
			EXPECT_EQ(ps.pm_time, 2000);
		}
	}
}

// Both timed moves lose gravity twice a step (the slide's and their own)
// and end once the fall passes their limit.
TEST_F(Movement, TimedMovesEndOnTheWayDown)
{
	struct {
		int flag;
		float upwards;
		bool ends;
	} const cases[] = {
	    {PMF_STUCK_JUMP, 500, false}, {PMF_STUCK_JUMP, 32, false},   // -48: not below the limit
	    {PMF_STUCK_JUMP, 31, true},                                    // -49
	    {PMF_TIME_WATERJUMP, 80, false},                               // 0
	    {PMF_TIME_WATERJUMP, 79, true},                                // -1
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.flag << " " << c.upwards);
		ps = playerState_t{};
		SetUp();
		Place(-512, 0, 800);
		ps.velocity[2] = c.upwards;
		ps.pm_flags = c.flag;
		ps.pm_time = 2000;
		Run(50);
		EXPECT_EQ(ps.velocity[2], c.upwards - 80);
		EXPECT_EQ(ps.pm_flags, c.ends ? 0 : c.flag);
		EXPECT_EQ(ps.pm_time, c.ends ? 0 : 1950);
	}
}

// ---------------------------------------------------------------------------
// The slide moves and the step move, called on their own

// The exported pieces work on the record of the step last set up: a ground
// trace gives them a frame of 1 ms, so a velocity of 20000 moves 20 units.
TEST_F(Movement, VexlSlideMoveClipsAlongWhatItMeets)
{
	struct {
		const char *name;
		vec3_t origin;
		vec3_t velocity;
		int bumped;
		vec3_t endOrigin;
		vec3_t endVelocity;
		const char *printed;
		std::vector<int> touched;
	} const cases[] = {
	    {"free flight", {-512, 0, 800}, {20000, 0, 0}, 0, {-492, 0, 800}, {20000, 0, 0},
	     "move ok, 1 planes : (1.00,0.00,0.00) \n", {}},
	    {"all solid keeps the run, loses the rise", {128, 672, kRest}, {300, 0, 200}, 1, {128, 672, kRest},
	     {300, 0, 0}, "All solid, 1 planes : (0.83,0.00,0.55) \n", {}},
	    // Pushed off the wall by its normal, then clipped: a thousandth of the
	    // speed bounces back.
	    {"head on into a wall", {-999, 0, 800}, {-20000, 0, 0}, 1, {-1008.875f, 0, 800}, {0, 0, 0},
	     "move ok, 2 planes : (-1.00,0.00,0.00) (1.00,0.00,0.00) \n", {}},
	    {"along a wall", {-999, 0, 800}, {-20000, 20000, 0}, 1, {-1008.865f, 20, 800}, {19.999f, 20000, 0},
	     "move ok, 2 planes : (-0.71,0.71,0.00) (1.00,0.00,0.00) \n", {}},
	    // Touching the wall and barely moving into it: the push turns it away.
	    {"grazing a wall", {-1008.875f, 0, 800}, {-0.5f, 20000, 0}, 1, {-1008.8745f, 20, 800}, {0.5f, 20000, 0},
	     "move ok, 2 planes : (-0.00,1.00,0.00) (1.00,0.00,0.00) \n", {}},
	    {"into the box entity", {-512, 0, 800}, {20000, 0, 0}, 1, {-505.125f, 0, 800}, {0, 0, 0}, "move ok",
	     {5}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ps = playerState_t{};
		SetUp();
		pm.debugLevel = 1;
		if (c.touched.size()) {
			PlaceBoxEntity();
		}
		Place(c.origin[0], c.origin[1], c.origin[2]);
		Pmove_GroundTrace(&pm);
		VectorCopy(c.velocity, ps.velocity);

		printed.clear();
		Com_SetPrintHook(CapturePrint);
		const int bumped = PM_VexlSlideMove();
		Com_SetPrintHook(nullptr);

		EXPECT_EQ(bumped, c.bumped);
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR(ps.origin[i], c.endOrigin[i], 0.01) << "axis " << i;
			EXPECT_NEAR(ps.velocity[i], c.endVelocity[i], 0.01) << "axis " << i;
		}
		EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
		EXPECT_EQ(std::vector<int>(pm.touchents, pm.touchents + pm.numtouch), c.touched);
	}
}

TEST_F(Movement, SlideMoveAsksThePushBlockerToRetry)
{
	struct {
		const char *name;
		decltype(Blocker::answer) answer;
		float endX;
		size_t calls;
	} const cases[] = {
	    {"refused: stopped at the box", Blocker::REFUSE, -490 - 15 - 0.125f, 1},
	    {"moved aside: the whole move", Blocker::MOVE_ASIDE, -492, 1},
	    {"gives way but stays: four tries in place", Blocker::GIVE_WAY_IN_PLACE, -512, 4},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ps = playerState_t{};
		SetUp();
		pm.pushBlocker = PushBlocker;
		blocker.answer = c.answer;
		PlaceBoxEntity();
		Place(-512, 0, 800);
		Pmove_GroundTrace(&pm);
		VectorSet(ps.velocity, 20000, 0, 0);
		PM_SlideMove(qfalse);

		EXPECT_NEAR(ps.origin[0], c.endX, 0.01);
		EXPECT_EQ(blocker.entities, std::vector<int>(c.calls, 5));
		EXPECT_EQ(blocker.start[0], -512);
		EXPECT_NEAR(blocker.end[0], -492, 1e-3);
	}
}

// A player that starts inside an entity moves as if it were not there; inside
// the world it cannot move at all.
TEST_F(Movement, SlideMoveRetracesFromInsideAnEntity)
{
	struct {
		const char *name;
		vec3_t origin;
		float velocity;
		vec3_t endOrigin;
	} const cases[] = {
	    {"inside the box, leaving it", {-480, 0, 800}, -20000, {-500, 0, 800}},
	    {"inside the box, going deeper", {-480, 0, 800}, 20000, {-460, 0, 800}},
	    {"inside a world brush", {128, 672, kRest}, 20000, {128, 672, kRest}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ps = playerState_t{};
		SetUp();
		PlaceBoxEntity();
		Place(c.origin[0], c.origin[1], c.origin[2]);
		Pmove_GroundTrace(&pm);
		VectorSet(ps.velocity, c.velocity, 0, 0);
		PM_SlideMove(qfalse);
		for (int i = 0; i < 3; i++) {
			EXPECT_NEAR(ps.origin[i], c.endOrigin[i], 0.01) << "axis " << i;
		}
	}
}

TEST_F(Movement, StepMoveClimbsWhatAStepReaches)
{
	struct {
		const char *name;
		float laneY;
		bool climbs;
		float endZ;
	} const cases[] = {
	    {"16 high", 672, true, 16 + kRest},
	    {"31 high", -480, true, 31 + kRest},
	    {"32 high: kept at its face", -352, false, kRest},
	    {"open floor: no bump, no step", -600, false, kRest},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ps = playerState_t{};
		SetUp();
		ps.pm_flags = PMF_NO_GRAVITY;
		Place(-20, c.laneY, kRest);
		Pmove_GroundTrace(&pm);
		ASSERT_EQ(ps.groundEntityNum, ENTITYNUM_WORLD);
		VectorSet(ps.velocity, 50000, 0, 0);
		PM_StepMove();

		EXPECT_NEAR(ps.origin[2], c.endZ, 0.01);
		EXPECT_EQ(pm.stepped, c.climbs ? 1 : 0);
		if (c.climbs) {
			EXPECT_NEAR(ps.origin[0], 30, 0.01);  // the whole 50 units, from the raised start
		} else if (c.laneY == -352) {
			// At the face, and sent back by the overclip for the rest of the frame.
			EXPECT_NEAR(ps.origin[0], -15.125f - 50 * 0.0009025f, 0.001);
		} else {
			EXPECT_NEAR(ps.origin[0], 30, 0.01);
		}
	}
}

// ---------------------------------------------------------------------------
// Steep ground and the dead

TEST_F(Movement, SteepGroundHoldsOnlyWhereSlidingGoesNowhere)
{
	// On the ramp the player slides off; in the trough both faces hold it.
	Place(520, -940, 125);
	Run(250);
	EXPECT_EQ(ps.groundEntityNum, ENTITYNUM_NONE);
	EXPECT_EQ(ps.ground_plane, 1);
	EXPECT_EQ(ps.on_ground, 0);
	const float x = ps.origin[0];
	Run(100);
	EXPECT_GT(ps.origin[0], x);  // down the slope, towards +x

	ps = playerState_t{};
	SetUp();
	pm.debugLevel = 1;
	Place(800, -770, 150);
	Run(1500);
	printed.clear();
	Com_SetPrintHook(CapturePrint);
	vec3_t rest;
	VectorCopy(ps.origin, rest);
	Run(500);
	Com_SetPrintHook(nullptr);
	EXPECT_EQ(ps.groundEntityNum, ENTITYNUM_WORLD);
	EXPECT_EQ(ps.on_ground, 1);
	EXPECT_TRUE(VectorCompare(ps.origin, rest));
	EXPECT_NE(printed.find(":steep\n"), std::string::npos) << printed;
}

TEST_F(Movement, DeadPlayersSlowDownOnTheGround)
{
	struct {
		const char *name;
		vec3_t origin;
		vec3_t velocity;
		vec3_t expected;
	} const cases[] = {
	    // 100 less 20, then friction takes 0.3 of what is left.
	    {"walking", {-512, 0, kRest}, {100, 0, 0}, {56, 0, 0}},
	    {"slow: friction stops the rest", {-512, 0, kRest}, {15, 20, 0}, {0, 0, 0}},
	    {"exactly 20: stopped", {-512, 0, kRest}, {12, 16, 0}, {0, 0, 0}},
	    {"in the air: no slowing", {-512, 0, 800}, {100, 0, 0}, {100, 0, -40}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ps = playerState_t{};
		SetUp();
		ps.pm_type = PM_DEAD;
		ps.stats[PM_STAT_HEALTH] = 0;
		ps.groundEntityNum = c.origin[2] < 1 ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
		Place(c.origin[0], c.origin[1], c.origin[2]);
		VectorCopy(c.velocity, ps.velocity);
		Run(50, 50, 127);  // the forward input is ignored: the dead have none
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(ps.velocity[i], c.expected[i]) << "axis " << i;
		}
		EXPECT_EQ(pm.maxs[2], 32);
		EXPECT_EQ(pm.tracemask & CONTENTS_BODY, 0);
	}
}

}  // namespace
