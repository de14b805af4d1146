// The ".tik" model definition parser: header word, then "setup", "init" and
// "animations" sections read into the static loader record, whose records
// and strings come from one fixed arena.
#include <algorithm>

#include "common/common.h"
#include "world/tiki_load.h"
#include "world/tiki_script.h"

// The arena holds the 32-bit program's 406,884 bytes of records twice over:
// its records are mostly pointers, which are twice as wide here. Every
// allocation starts on a pointer boundary.
#define TIKI_STORAGE_SIZE (406884 * 2)

// The 16-byte alignment of the base is what turns an offset rounded up to 8 into an address on a
// pointer boundary.
alignas(16) static byte tikiStorage[TIKI_STORAGE_SIZE];
// Offset of the first free byte. It only moves forward during a parse: no single record is ever
// given back.
static int tikiStorageMark;
// Shared by all the parsers below and cleared at the start of each load, so only one model can be
// parsed at a time.
static dloaddef_t loaddef;
static const char *loadName;  // the file being parsed, for messages

// The model loader's one script, built at start-up and closed at exit.
static TikiScript tikiScript;

// The zeroing matters as much as the reset: records taken from the arena are never cleared again,
// and their argument counts, command counts and flags are expected to start at 0.
void TIKI_InitStorage(void)
{
	memset(tikiStorage, 0, sizeof(tikiStorage));
	tikiStorageMark = 0;
}

void TIKI_FreeStorage(void)
{
	tikiStorageMark = 0;
}

// Rounds the mark up to 8 before taking the bytes: with the mark at 13, a request for 5 starts at
// 16 and leaves the mark at 21. A request that does not fit returns NULL and leaves the mark
// alone, so a smaller one may still succeed.
static void *TIKI_AllocStorage(int size)
{
	const int start = (tikiStorageMark + 7) & ~7;
	if (size < 0 || start + size > TIKI_STORAGE_SIZE) {
		return NULL;
	}
	tikiStorageMark = start + size;
	return tikiStorage + start;
}

static char *TIKI_CopyStorage(const char *text)
{
	const int len = (int)strlen(text) + 1;
	char *copy = (char *)TIKI_AllocStorage(len);
	if (copy) {
		memcpy(copy, text, len);
	}
	return copy;
}

// Skips a brace block whose "{" is the next token, counting nested braces.
static void TIKI_SkipBlock(void)
{
	// At the end of the file there is nothing to skip.
	if (!tikiScript.TokenAvailable(qtrue)) {
		return;
	}
	const char *token = tikiScript.GetToken(qtrue);
	if (token[0] != '{') {
		// Without a brace the token belongs to whatever follows, so it goes back for the caller to
		// read.
		tikiScript.UnGetToken();
		return;
	}
	int depth = 1;
	// An unclosed block ends with the file instead of looping on.
	while (depth > 0 && tikiScript.TokenAvailable(qtrue)) {
		token = tikiScript.GetToken(qtrue);
		if (token[0] == '{') {
			depth++;
		} else if (token[0] == '}') {
			depth--;
		}
	}
}

// dir followed by file, when it fits in size bytes.
static bool TIKI_JoinPath(char *out, int size, const char *dir, const char *file)
{
	// Equality is already too long, because the terminator needs a byte: 64 bytes hold 63
	// characters. On failure the output is left untouched.
	if ((int)(strlen(dir) + strlen(file)) >= size) {
		return false;
	}
	Com_sprintf(out, size, "%s%s", dir, file);
	return true;
}

// Keeps the directory with its last separator, so a file name can be appended directly:
// "models/a.tik" has the separator at 6, and the size of 8 passed to the copy yields the 7
// characters "models/". A separator in first place does not count, so "/a.tik" gives "?model?", as
// does a directory too long for the output.
void TIKI_ExtractPath(const char *path, char *out, int size)
{
	const char *sep = NULL;
	for (const char *p = path + 1; *p; p++) {
		if (*p == '/' || *p == '\\') {
			sep = p;
		}
	}
	if (!path[0] || !sep || (int)(sep - path + 1) >= size) {
		Q_strncpyz(out, "?model?", size);
		return;
	}
	Q_strncpyz(out, path, (int)(sep - path + 2));
}

// ---------------------------------------------------------------------------
// setup

int TIKI_ParseSurfaceFlag(const char *word)
{
	static const struct {
		const char *name;
		int flag;
	} flags[] = {
	    {"skin1", TIKI_SURF_SKIN1},         {"skin2", TIKI_SURF_SKIN2},         {"skin3", TIKI_SURF_SKIN3},
	    {"nodraw", TIKI_SURF_NODRAW},       {"crossfade", TIKI_SURF_CROSSFADE}, {"nodamage", TIKI_SURF_NODAMAGE},
	    {"nomipmaps", TIKI_SURF_NOMIPMAPS}, {"nopicmip", TIKI_SURF_NOPICMIP},
	};
	for (const auto &f : flags) {
		if (!Q_stricmp(word, f.name)) {
			return f.flag;
		}
	}
	TIKI_Error("Unknown surface flag %s\n", word);
	// Zero lets the caller OR the result in without changing the flags it already has.
	return 0;
}

// Finds the surface by name, ignoring case, or appends a new one. Several lines naming one surface
// therefore add to the same record. NULL means the name or the table is full, and the caller drops
// the line.
static dloadsurface_t *TIKI_SetupSurface(const char *name)
{
	for (int i = 0; i < loaddef.numsurfaces; i++) {
		if (!Q_stricmp(loaddef.loadsurfaces[i].name, name)) {
			return &loaddef.loadsurfaces[i];
		}
	}
	if ((int)strlen(name) >= (int)sizeof(loaddef.loadsurfaces[0].name)) {
		TIKI_Error("TIKI_ParseSetup: surface name %s is too long in %s, skipping line.\n", name, loadName);
		return NULL;
	}
	if (loaddef.numsurfaces >= TIKI_MAX_SETUP_SURFACES) {
		TIKI_Error("TIKI_ParseSetup: too many surfaces in %s, skipping surface %s.\n", loadName, name);
		return NULL;
	}
	// The slot is still zero from the clearing in TIKI_LoadTIKIfile, so only the name has to be
	// set.
	dloadsurface_t *surf = &loaddef.loadsurfaces[loaddef.numsurfaces++];
	Q_strncpyz(surf->name, name, sizeof(surf->name));
	return surf;
}

static void TIKI_ParseSurfaceLine(void)
{
	char name[TIKI_MAXTOKEN];
	Q_strncpyz(name, tikiScript.GetToken(qfalse), sizeof(name));
	dloadsurface_t *surf = TIKI_SetupSurface(name);
	if (!surf) {
		tikiScript.SkipToEOL();
		return;
	}
	while (tikiScript.TokenAvailable(qfalse)) {
		const char *word = tikiScript.GetToken(qfalse);
		if (!Q_stricmp(word, "flags")) {
			// Each flag word needs its own "flags" before it. The skin values share two bits, so
			// skin1 and skin2 together give 1 | 2 = 3, the same as skin3.
			surf->flags |= TIKI_ParseSurfaceFlag(tikiScript.GetToken(qfalse));
		} else if (!Q_stricmp(word, "damage")) {
			surf->damage_multiplier = tikiScript.GetFloat(qfalse);
		} else if (!Q_stricmp(word, "shader")) {
			const char *shader = tikiScript.GetToken(qfalse);
			if (surf->numskins >= TIKI_MAX_SKINS) {
				TIKI_Error("TIKI_ParseSetup: Too many skins defined for surface %s in %s.\n", surf->name, loadName);
				// Only this shader is dropped; the rest of the line is still read.
				continue;
			}
			// The name is written into the next free slot but counted only once it fits, so a
			// rejected name leaves the slot to the next shader.
			char *out = surf->shader[surf->numskins];
			// A name with a dot is placed under the current path; one without a dot is kept as
			// written. The path is the one in force at this line.
			const bool fits = strchr(shader, '.') ? TIKI_JoinPath(out, 64, loaddef.path, shader)
			                                      : TIKI_JoinPath(out, 64, "", shader);
			if (!fits) {
				TIKI_Error("TIKI_ParseSetup: shader name %s is too long in %s.\n", shader, loadName);
				continue;
			}
			surf->numskins++;
		} else {
			TIKI_Error("TIKI_ParseSetup: unknown shader command %s in %s for surface %s on line %d, skipping line.\n",
			           word, loadName, surf->name, tikiScript.GetLineNumber());
		}
	}
}

// False when the skeleton cannot be loaded, which fails the whole model.
static qboolean TIKI_ParseSetup(void)
{
	tikiScript.GetToken(qtrue);  // "{"
	while (tikiScript.TokenAvailable(qtrue)) {
		const char *word = tikiScript.GetToken(qtrue);
		if (!Q_stricmp(word, "scale")) {
			const float scale = tikiScript.GetFloat(qfalse);
			loaddef.scale = scale > 0 ? scale : 1.0f;  // also rejects not-a-number
		} else if (!Q_stricmp(word, "lod_scale")) {
			// A value of 5 in the file gives 5 * 0.2 = 1, the default used when the line is
			// absent.
			loaddef.lod_scale = tikiScript.GetFloat(qfalse) * 0.2f;
		} else if (!Q_stricmp(word, "lod_bias")) {
			loaddef.lod_bias = tikiScript.GetFloat(qfalse);
		} else if (!Q_stricmp(word, "skelmodel")) {
			if (loaddef.skelmodel[0]) {
				TIKI_Error("TIKI_ParseSetup: skelmodel called twice on %s, skipping line.\n", loadName);
				continue;
			}
			const char *file = tikiScript.GetToken(qfalse);
			// The path is applied at once, so a "path" line affects only what comes after it.
			if (!TIKI_JoinPath(loaddef.skelmodel, sizeof(loaddef.skelmodel), loaddef.path, file)) {
				TIKI_Error("TIKI_ParseSetup: skelmodel %s%s is too long in %s.\n", loaddef.path, file, loadName);
				return qfalse;
			}
			loaddef.skelHandle = TIKI_RegisterSkel(loaddef.skelmodel);
			if (loaddef.skelHandle < 0) {
				return qfalse;
			}
		} else if (!Q_stricmp(word, "path")) {
			const char *dir = tikiScript.GetToken(qfalse);
			const size_t len = strlen(dir);
			const bool sep = len && (dir[len - 1] == '/' || dir[len - 1] == '\\');
			// Leaves room for the terminator and for the separator when one must be added:
			// "models/x" has 8 characters and needs 10 bytes.
			if (len + (sep ? 0 : 1) >= sizeof(loaddef.path)) {
				TIKI_Error("TIKI_ParseSetup: path %s is too long in %s, skipping line.\n", dir, loadName);
				continue;
			}
			// Replaces the directory taken from the model's own file name, and stays in force for
			// later sections, the animation files included.
			Com_sprintf(loaddef.path, sizeof(loaddef.path), "%s%s", dir, sep ? "" : "/");
		} else if (!Q_stricmp(word, "origin")) {
			tikiScript.GetVector(qfalse, loaddef.origin);
		} else if (!Q_stricmp(word, "lightoffset")) {
			tikiScript.GetVector(qfalse, loaddef.lightoffset);
		} else if (!Q_stricmp(word, "radius")) {
			loaddef.radius = tikiScript.GetFloat(qfalse);
		} else if (!Q_stricmp(word, "surface")) {
			TIKI_ParseSurfaceLine();
		} else if (!strcmp(word, "}")) {
			return qtrue;
		} else {
			TIKI_Error("TIKI_ParseSetup: unknown setup command %s in %s on line %d, skipping line.\n", word, loadName,
			           tikiScript.GetLineNumber());
			tikiScript.SkipToEOL();
		}
	}
	// A section cut off by the end of the file still counts as read.
	return qtrue;
}

// ---------------------------------------------------------------------------
// init

// The rest of the line as arguments of a command, at most ten.
static void TIKI_ReadArgs(int *numArgs, char **args, const char *tooMany, const char *noStorage)
{
	// The count must come in as 0, which the cleared arena provides. The two message formats
	// differ: the first takes the file name, the second the word, the file name and the line
	// number.
	while (tikiScript.TokenAvailable(qfalse)) {
		const char *word = tikiScript.GetToken(qfalse);
		if (*numArgs >= TIKI_MAX_CMD_ARGS) {
			TIKI_Error(tooMany, loadName);
			// Surplus words are still consumed, so the next read starts on a new line.
			continue;
		}
		// The record keeps only pointers, so the text itself has to live in the arena beside it.
		char *copy = TIKI_CopyStorage(word);
		if (!copy) {
			TIKI_Error(noStorage, word, loadName, tikiScript.GetLineNumber());
			// The word is left out and later ones move up into its place.
			continue;
		}
		args[(*numArgs)++] = copy;
	}
}

// Appends to the caller's list, one command a line. The count lives in the loader record, so a
// repeated "server" or "client" block continues the list.
static void TIKI_ParseInitCommands(dloadinitcmd_t **cmds, int *count)
{
	tikiScript.GetToken(qtrue);  // "{"
	while (tikiScript.TokenAvailable(qtrue)) {
		const char *word = tikiScript.GetToken(qtrue);
		if (!strcmp(word, "}")) {
			return;
		}
		if (*count >= TIKI_MAX_INITCMDS) {
			TIKI_Error("TIKI_ParseInitCommands: too many init commands in %s.\n", loadName);
			tikiScript.SkipToEOL();
			continue;
		}
		dloadinitcmd_t *cmd = (dloadinitcmd_t *)TIKI_AllocStorage(sizeof(dloadinitcmd_t));
		if (!cmd) {
			TIKI_Error("TIKI_ParseInitCommands: could not allocate storage for dloadinitcmd_t in %s on line %d.\n",
			           loadName, tikiScript.GetLineNumber());
			tikiScript.SkipToEOL();
			continue;
		}
		// The first word was read only to look for the closing brace. Putting it back makes it the
		// command's first argument.
		tikiScript.UnGetToken();
		TIKI_ReadArgs(&cmd->num_args, cmd->args, "TIKI_ParseInitCommands: too many args in init commands in %s.\n",
		              "TIKI_ParseInitCommands: could not allocate storage for argument %s in %s on line %d.\n");
		cmds[(*count)++] = cmd;
	}
}

static void TIKI_ParseInit(void)
{
	tikiScript.GetToken(qtrue);  // "{"
	while (tikiScript.TokenAvailable(qtrue)) {
		const char *word = tikiScript.GetToken(qtrue);
		if (!Q_stricmp(word, "server")) {
			TIKI_ParseInitCommands(loaddef.loadserverinitcmds, &loaddef.numserverinitcmds);
		} else if (!Q_stricmp(word, "client")) {
			TIKI_ParseInitCommands(loaddef.loadclientinitcmds, &loaddef.numclientinitcmds);
		} else if (!strcmp(word, "}")) {
			return;
		} else {
			TIKI_Error("TIKI_ParseInit: unknown init command %s in %s on line %d, skipping line.\n", word, loadName,
			           tikiScript.GetLineNumber());
			tikiScript.SkipToEOL();
		}
	}
}

// ---------------------------------------------------------------------------
// animations

static int TIKI_AnimFrameCount(tikiAnimHandle_t handle)
{
	// Both kinds of animation image start with an identifying int, which tells which header to
	// read the count from. No image counts as 0 frames.
	const void *image = TIKI_GetAnim(handle);
	if (!image) {
		return 0;
	}
	if (*(const int *)image == TIKI_SKEL_ANIM_IDENT) {
		return ((const skelAnimHeader_t *)image)->numFrames;
	}
	return ((const tikiHeader_t *)image)->numFrames;
}

// Each line is a frame followed by a command. A line starting with "(" opens a block whose lines
// carry no frame number and use the last frame set, until a line starting with ")". The animation
// must already be registered, because its frame count sets the valid range.
static void TIKI_ParseFrameCommands(dloadanim_t *anim, dloadframecmd_t **cmds, int *count, int max)
{
	const int numFrames = TIKI_AnimFrameCount(anim->handle);
	int frame = 0;  // the frame of the previous line
	bool inBlock = false;
	tikiScript.GetToken(qtrue);  // "{"
	while (tikiScript.TokenAvailable(qtrue)) {
		const char *word = tikiScript.GetToken(qtrue);
		if (!strcmp(word, "}")) {
			return;
		}
		if (!Q_stricmp(word, "start") || !Q_stricmp(word, "first")) {
			frame = 0;
		} else if (!Q_stricmp(word, "end") || !Q_stricmp(word, "last")) {
			// With 30 frames this is 29.
			frame = numFrames - 1;
		} else if (!Q_stricmp(word, "every")) {
			frame = TIKI_FRAME_EVERY;
		} else if (!Q_stricmp(word, "exit")) {
			frame = TIKI_FRAME_EXIT;
		} else if (!Q_stricmp(word, "entry") || !Q_stricmp(word, "enter")) {
			frame = TIKI_FRAME_ENTRY;
		} else if (!strcmp(word, "(")) {
			inBlock = true;
			// The parenthesis goes back too, so its line is stored as a command with the
			// parenthesis as first argument.
			tikiScript.UnGetToken();
		} else if (!strcmp(word, ")")) {
			inBlock = false;
			tikiScript.UnGetToken();
		} else if (inBlock) {
			// Inside a block even a number is a command word, but the frame names tested above
			// still set the frame.
			tikiScript.UnGetToken();
		} else {
			// A word that is no number gives frame 0.
			frame = atoi(word);
		}

		// The entry value, -3, is the lowest of the special frames, so -3 to numFrames - 1 passes:
		// with 30 frames 29 is accepted and 30 is not. A rejected frame stays set, so the lines of
		// a block after it are rejected as well.
		if (frame < TIKI_FRAME_ENTRY || frame >= numFrames) {
			TIKI_Error("TIKI_ParseFrameCommands: illegal frame number %d on line %d in %s\n", frame,
			           tikiScript.GetLineNumber(), loadName);
			tikiScript.SkipToEOL();
			continue;
		}
		if (*count >= max) {
			TIKI_Error("TIKI_ParseFrameCommands: too many anim commands in %s.\n", loadName);
			tikiScript.SkipToEOL();
			continue;
		}
		dloadframecmd_t *cmd = (dloadframecmd_t *)TIKI_AllocStorage(sizeof(dloadframecmd_t));
		if (!cmd) {
			TIKI_Error("TIKI_ParseFrameCommands: could not allocate storage for dloadframecmd_t in %s on line %d.\n",
			           loadName, tikiScript.GetLineNumber());
			tikiScript.SkipToEOL();
			continue;
		}
		cmd->frame_num = frame;
		TIKI_ReadArgs(&cmd->num_args, cmd->args, "TIKI_ParseFrameCommands: too many args in anim commands in %s.\n",
		              "TIKI_ParseFrameCommands: could not allocate storage for argument %s in %s on line %d.\n");
		cmds[(*count)++] = cmd;
	}
}

// The caller has already read the opening brace, unlike for the other block parsers here, which
// read their own.
static void TIKI_ParseAnimationCommands(dloadanim_t *anim)
{
	while (tikiScript.TokenAvailable(qtrue)) {
		const char *word = tikiScript.GetToken(qtrue);
		if (!Q_stricmp(word, "client")) {
			TIKI_ParseFrameCommands(anim, anim->loadclientcmds, &anim->num_client_cmds, TIKI_MAX_CLIENT_FRAMECMDS);
		} else if (!Q_stricmp(word, "server")) {
			TIKI_ParseFrameCommands(anim, anim->loadservercmds, &anim->num_server_cmds, TIKI_MAX_SERVER_FRAMECMDS);
		} else if (!strcmp(word, "}")) {
			return;
		} else {
			TIKI_Error("TIKI_ParseAnimationCommands: unknown anim command %s in %s on line %d, skipping line.\n",
			           word, loadName, tikiScript.GetLineNumber());
			tikiScript.SkipToEOL();
		}
	}
}

// Reads to the end of the line only. The command block has to open on a later line, since a brace
// on this one would be taken for an unknown flag.
static void TIKI_ParseAnimationFlags(dloadanim_t *anim)
{
	while (tikiScript.TokenAvailable(qfalse)) {
		const char *word = tikiScript.GetToken(qfalse);
		if (!Q_stricmp(word, "weight")) {
			anim->weight = tikiScript.GetFloat(qfalse);
		} else if (!Q_stricmp(word, "crossblend")) {
			anim->blendtime = tikiScript.GetInteger(qfalse);
		} else if (!Q_stricmp(word, "deltadriven")) {
			anim->flags |= TIKI_ANIM_DELTADRIVEN;
		} else if (!Q_stricmp(word, "default_angles")) {
			anim->flags |= TIKI_ANIM_DEFAULT_ANGLES;
		} else if (!Q_stricmp(word, "notimecheck")) {
			anim->flags |= TIKI_ANIM_NOTIMECHECK;
		} else {
			TIKI_Error("Unknown Animation flag %s in %s\n", word, loadName);
		}
	}
}

static void TIKI_ParseAnimations(void)
{
	tikiScript.GetToken(qtrue);  // "{"
	while (tikiScript.TokenAvailable(qtrue)) {
		const char *word = tikiScript.GetToken(qtrue);
		if (!strcmp(word, "}")) {
			return;
		}
		if (loaddef.numanims >= TIKI_MAX_MODEL_ANIMS) {
			TIKI_Error("TIKI_ParseAnimations: Too many animations.\n");
			continue;
		}
		dloadanim_t *anim = (dloadanim_t *)TIKI_AllocStorage(sizeof(dloadanim_t));
		if (!anim) {
			TIKI_Error("TIKI_ParseAnimations: Could not allocate storage for anim alias name %s in %s.\n", word,
			           loadName);
			tikiScript.SkipToEOL();
			continue;
		}
		char alias[TIKI_MAXTOKEN];
		Q_strncpyz(alias, word, sizeof(alias));
		if ((int)strlen(alias) >= TIKI_MAX_ALIAS) {
			// The block holds 47 characters: the alias is cut there.
			TIKI_Error("TIKI_ParseAnimations: Anim alias name %s is too long in %s.\n", alias, loadName);
			// Cutting at index 47 leaves 47 characters and the terminator.
			alias[TIKI_MAX_ALIAS - 1] = 0;
		}
		anim->alias = TIKI_CopyStorage(alias);
		if (!anim->alias) {
			TIKI_Error("TIKI_ParseAnimations: Could not allocate storage for Anim alias name %s in %s.\n", alias,
			           loadName);
			tikiScript.SkipToEOL();
			continue;
		}
		// The record starts as zero, so these defaults must be set before the flags on the line
		// can override them.
		anim->weight = 1.0f;
		anim->blendtime = 200;

		const char *file = tikiScript.GetToken(qfalse);
		// Set first so that a file name that is too long takes the same failure branch as a failed
		// registration.
		anim->handle = -1;
		if (TIKI_JoinPath(anim->name, sizeof(anim->name), loaddef.path, file)) {
			anim->handle = TIKI_RegisterAnim(anim->name);
		} else {
			TIKI_Error("TIKI_ParseAnimations: file name %s%s is too long in %s.\n", loaddef.path, file, loadName);
		}

		if (anim->handle >= 0) {
			TIKI_ParseAnimationFlags(anim);
			// Only registered animations enter the list, so a model whose files all fail ends up
			// with none and is refused.
			loaddef.loadanims[loaddef.numanims++] = anim;
			if (tikiScript.TokenAvailable(qtrue)) {
				if (!strcmp(tikiScript.GetToken(qtrue), "{")) {
					TIKI_ParseAnimationCommands(anim);
				} else {
					// Not a brace, so this is the next alias or the end of the section; the
					// caller's loop must see it.
					tikiScript.UnGetToken();
				}
			}
		} else {
			tikiScript.SkipToEOL();
			// The command block has to go along with its animation, or its words would be read as
			// further aliases.
			TIKI_SkipBlock();
		}
	}
}

// ---------------------------------------------------------------------------

// Closes the script however the parse ends, a drop error included.
struct tikiParseScope_t {
	// The next load clears and reuses the arena, so nothing that outlives the parse may point into
	// it.
	~tikiParseScope_t()
	{
		TIKI_FreeStorage();
		tikiScript.Close();
		loadName = NULL;
	}
};

// Bounds and radius of a new block.
static void TIKI_FinishBlock(dtiki_s *tiki)
{
	vec3_t diag;
	VectorSubtract(tiki->maxs, tiki->mins, diag);
	const float len = VectorLength(diag);
	// Written as a negation so that a not-a-number length also gets the default box, as does any
	// diagonal above 100000.
	if (!(len <= 100000.0f)) {
		VectorSet(tiki->mins, -4, -4, -4);
		VectorSet(tiki->maxs, 4, 4, 4);
	}
	// Zero means no radius was given, so "radius 0" in the file has the same effect as leaving it
	// out.
	if (loaddef.radius == 0) {
		float best = 0;
		for (int i = 0; i < 8; i++) {
			// The three bits of i choose the corner: 5 is binary 101 and takes maxs[0], mins[1],
			// maxs[2]. The distance is measured from the model's origin, not from the middle of
			// the box.
			const vec3_t corner = {(i & 1) ? tiki->maxs[0] : tiki->mins[0], (i & 2) ? tiki->maxs[1] : tiki->mins[1],
			                       (i & 4) ? tiki->maxs[2] : tiki->mins[2]};
			best = std::max(best, VectorLength(corner));
		}
		// The computed radius is scaled here, while one given in the file is used as it is. The
		// default box at scale 1 gives the root of 48, about 6.93.
		tiki->radius = best * tiki->scale;
	} else {
		tiki->radius = loaddef.radius;
	}
}

qboolean TIKI_LoadTIKIfile(const char *path, dtiki_s **out, int *size)
{
	*out = NULL;
	*size = 0;
	memset(&loaddef, 0, sizeof(loaddef));
	TIKI_InitStorage();
	// Declared before the file is opened, so that every return below cleans up.
	tikiParseScope_t scope;
	loadName = path;
	if (!tikiScript.LoadFile(path, 0)) {
		return qfalse;
	}
	const char *header = tikiScript.GetToken(qtrue);
	// The header word must match in case, unlike the section names.
	if (strcmp(header, "TIKI")) {
		TIKI_Error("TIKI_LoadTIKIfile: def file %s has wrong header (%s should be TIKI)\n", path, header);
		return qfalse;
	}
	// Defaults have to follow the clearing above and precede the sections, which may replace them.
	loaddef.scale = 1.0f;
	loaddef.lod_scale = 1.0f;
	loaddef.skelHandle = -1;
	TIKI_ExtractPath(path, loaddef.path, sizeof(loaddef.path));

	// Sections may come in any order and repeat, but order has an effect: a "path" in setup
	// reaches only the animations listed after it.
	while (tikiScript.TokenAvailable(qtrue)) {
		const char *section = tikiScript.GetToken(qtrue);
		if (!Q_stricmp(section, "setup")) {
			if (!TIKI_ParseSetup()) {
				return qfalse;
			}
		} else if (!Q_stricmp(section, "init")) {
			TIKI_ParseInit();
		} else if (!Q_stricmp(section, "animations")) {
			TIKI_ParseAnimations();
		} else {
			TIKI_Error("TIKI_LoadTIKIfile: unknown section %s in %s, skipping section.\n", section, path);
			TIKI_SkipBlock();
		}
	}
	if (!loaddef.numanims) {
		TIKI_Error("TIKI_LoadTIKIfile: No valid animations found in %s.\n", path);
		return qfalse;
	}
	// A skelmodel line alone decides which kind of block is built.
	dtiki_s *tiki = loaddef.skelmodel[0] ? TIKI_FillTIKIStructureSkel(&loaddef, path, size)
	                                     : TIKI_FillTIKIStructure(&loaddef, path, size);
	if (!tiki) {
		return qfalse;
	}
	TIKI_FinishBlock(tiki);
	*out = tiki;
	return qtrue;
}
