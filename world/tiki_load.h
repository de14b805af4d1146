// The loader record that the ".tik" parser fills and the block builder turns
// into a model block, and the builder's common input, which the cache-file
// reader fills as well.
#pragma once

#include <vector>

#include "world/tiki_local.h"

#define TIKI_MAX_SETUP_SURFACES 24
#define TIKI_MAX_INITCMDS 160
#define TIKI_MAX_SERVER_FRAMECMDS 32
#define TIKI_MAX_CLIENT_FRAMECMDS 96

typedef struct {
	int frame_num;
	int num_args;
	char *args[TIKI_MAX_CMD_ARGS];
} dloadframecmd_t;

typedef struct {
	int num_args;
	char *args[TIKI_MAX_CMD_ARGS];
} dloadinitcmd_t;

typedef struct {
	char *alias;
	char name[TIKI_MAX_NAME];
	float weight;
	int blendtime;
	tikiAnimHandle_t handle;
	int flags;
	int num_client_cmds;
	int num_server_cmds;
	dloadframecmd_t *loadservercmds[TIKI_MAX_SERVER_FRAMECMDS];
	dloadframecmd_t *loadclientcmds[TIKI_MAX_CLIENT_FRAMECMDS];
} dloadanim_t;

typedef struct {
	char name[32];
	char shader[TIKI_MAX_SKINS][64];
	int numskins;
	int flags;
	float damage_multiplier;
} dloadsurface_t;

typedef struct {
	dloadanim_t *loadanims[TIKI_MAX_MODEL_ANIMS];
	dloadsurface_t loadsurfaces[TIKI_MAX_SETUP_SURFACES];
	dloadinitcmd_t *loadserverinitcmds[TIKI_MAX_INITCMDS];
	dloadinitcmd_t *loadclientinitcmds[TIKI_MAX_INITCMDS];
	char path[256];
	tikiSkelHandle_t skelHandle;
	char skelmodel[TIKI_MAX_NAME];
	int numanims;
	int numsurfaces;
	int numserverinitcmds;
	int numclientinitcmds;
	int numMeshSurfaces;
	int numTags;
	float lod_scale;
	float lod_bias;
	float scale;
	vec3_t origin;
	vec3_t lightoffset;
	float radius;
} dloaddef_t;

// ---------------------------------------------------------------------------
// What a block is built from.

typedef struct {
	int frame_num;
	int num_args;
	const char *args[TIKI_MAX_CMD_ARGS];
} tikiBuildCmd_t;

typedef struct {
	char alias[TIKI_MAX_ALIAS];
	char name[TIKI_MAX_NAME];
	float weight;
	int crossblend;
	tikiAnimHandle_t anim_handle;
	int flags;
	std::vector<tikiBuildCmd_t> server;
	std::vector<tikiBuildCmd_t> client;
} tikiBuildAnim_t;

typedef struct {
	char name[TIKI_MAX_NAME];
	int num_tags;
	float scale;
	float lod_scale;
	float lod_bias;
	vec3_t lightoffset;
	vec3_t origin;
	vec3_t mins;
	vec3_t maxs;
	float radius;
	tikiSkelHandle_t skel_handle;
	char skelmodel[TIKI_MAX_NAME];
	std::vector<dtikisurface_t> surfaces;
	std::vector<tikiBuildCmd_t> serverInit;
	std::vector<tikiBuildCmd_t> clientInit;
	std::vector<tikiBuildAnim_t> anims;  // in block order
} tikiBuild_t;

// Block size in memory.
int TIKI_CalcDefSize(const tikiBuild_t &build);
// A new zero-filled TAG_TIKI block holding everything of build.
dtiki_s *TIKI_BuildBlock(const tikiBuild_t &build, int *size);

// Vertex and skeletal builders of the ".tik" loader: NULL on failure, after
// the report; on success the animation and skeleton files have gained their
// references.
dtiki_s *TIKI_FillTIKIStructure(dloaddef_t *load, const char *name, int *size);
dtiki_s *TIKI_FillTIKIStructureSkel(dloaddef_t *load, const char *name, int *size);

// Whether every animation of a model fits its mesh: the kind of file, and
// the counts of surfaces and tags (vertex model, skel -1) or of bones.
// Reports the first mismatch with the builders' messages.
qboolean TIKI_AnimsFitMesh(const char *model, tikiSkelHandle_t skel, int numSurfaces, int numTags,
                           const tikiAnimHandle_t *handles, int numAnims);

// Widens bounds by every frame of an animation file, moved by origin.
void TIKI_AddAnimBounds(tikiAnimHandle_t handle, const vec3_t origin, vec3_t mins, vec3_t maxs);
