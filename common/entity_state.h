// The records that travel delta-coded between client and server: user
// commands, entity states, player states and sound events. Both game
// modules see them, and their sizes are part of the module interfaces, so
// every field is fixed-width and the sizes are checked below.
#pragma once

#include "common/q_shared.h"

#define GENTITYNUM_BITS 10                     // entity numbers on the wire
#define MAX_GENTITIES (1 << GENTITYNUM_BITS)
#define ENTITYNUM_NONE (MAX_GENTITIES - 1)    // 1023: no entity
#define ENTITYNUM_WORLD (MAX_GENTITIES - 2)   // 1022: the world

#define MAX_SERVER_SOUNDS 32      // sound events in one snapshot
#define MAX_PLAYERSTATE_ARRAY 32  // elements of each player-state array
#define NUM_BONE_CONTROLLERS 5
#define NUM_ENTITY_SURFACES 32

typedef enum {
	TR_STATIONARY,
	TR_HOLD,
	TR_LINEAR,
	TR_LINEAR_STOP,
	TR_SINE,
	TR_GRAVITY
} trType_t;

typedef struct {
	int32_t trType;  // trType_t
	int32_t trTime;
	int32_t trDuration;
	vec3_t trBase;
	vec3_t trDelta;
} trajectory_t;
static_assert(sizeof(trajectory_t) == 36);

typedef struct usercmd_s {
	int32_t serverTime;
	byte reserved;  // never sent
	byte buttons;
	byte aux;
	byte pad0;
	int16_t angles[3];
	signed char forwardmove;
	signed char rightmove;
	signed char upmove;
	byte pad1[3];
} usercmd_t;
static_assert(sizeof(usercmd_t) == 20);

typedef struct entityState_s {
	int32_t number;  // sent separately, in GENTITYNUM_BITS
	int32_t eType;
	int32_t eFlags;

	trajectory_t pos;
	trajectory_t apos;

	vec3_t netorigin;
	vec3_t origin;     // not sent: copied from netorigin on reading
	vec3_t origin2;
	vec3_t netangles;
	vec3_t angles;     // not sent: copied from netangles on reading

	int32_t constantLight;
	int32_t loopSound;
	float loopSoundVolume;
	float loopSoundMinDist;

	int32_t parent;
	int32_t tag_num;
	int32_t attach_use_angles;
	vec3_t attach_offset;

	int32_t modelindex;
	int32_t skinNum;
	int32_t anim;
	int32_t frame;
	int32_t crossblend_time;
	int32_t torso_anim;
	int32_t torso_frame;
	int32_t torso_crossblend_time;

	int32_t bone_tag[NUM_BONE_CONTROLLERS];
	vec3_t bone_angles[NUM_BONE_CONTROLLERS];
	vec4_t bone_quat[NUM_BONE_CONTROLLERS];  // not sent: computed on reading

	byte surfaces[NUM_ENTITY_SURFACES];

	int32_t clientNum;
	int32_t groundEntityNum;
	int32_t solid;  // packed bounding box or a solidity code

	float scale;
	float alpha;
	int32_t renderfx;
	int32_t vis_parent;  // not sent
	vec4_t quat;         // not sent: computed on reading
	float mat[3][3];     // not sent
} entityState_t;
static_assert(sizeof(entityState_t) == 488);

typedef struct playerState_s {
	int32_t commandTime;
	int32_t pm_type;
	int32_t bobCycle;
	int32_t pm_flags;
	int32_t pm_time;
	int32_t pm_runtime;

	vec3_t origin;
	vec3_t velocity;

	int32_t gravity;
	int32_t speed;
	int32_t delta_angles[3];

	int32_t groundEntityNum;
	int32_t on_ground;     // not sent
	int32_t ground_plane;  // not sent
	int32_t feetfalling;
	vec3_t fall_dir;       // not sent
	int32_t reserved[15];  // not sent

	int32_t clientNum;
	vec3_t viewangles;
	int32_t viewheight;

	int32_t stats[MAX_PLAYERSTATE_ARRAY];
	int32_t items[MAX_PLAYERSTATE_ARRAY];
	int32_t inventory[MAX_PLAYERSTATE_ARRAY];
	int32_t ammo[MAX_PLAYERSTATE_ARRAY];
	int32_t ammo_amount[MAX_PLAYERSTATE_ARRAY];
	int32_t max_ammo_amount[MAX_PLAYERSTATE_ARRAY];

	int32_t current_music_mood;
	int32_t fallback_music_mood;
	float music_volume;
	float music_volume_fade_time;
	int32_t reverb_type;
	float reverb_level;
	vec4_t blend;
	float fov;

	vec3_t camera_origin;
	vec3_t camera_angles;
	float camera_time;
	vec3_t camera_offset;
	vec3_t damage_angles;
	int32_t camera_flags;
	byte pad[4];  // not sent
} playerState_t;
static_assert(sizeof(playerState_t) == 1048);

typedef struct {
	vec3_t origin;       // (0, 0, 0): not given
	int32_t entnum;
	int32_t channel;
	int16_t soundIndex;
	byte pad[2];
	float volume;        // -1: not given
	float minDist;       // -1: not given
	int32_t stop;        // non-zero: stop the entity's sound on that channel
} serverSound_t;
static_assert(sizeof(serverSound_t) == 36);
