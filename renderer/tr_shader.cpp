// The shader registry: the scripts loaded and indexed at start, the table of
// built shaders refilled at every registration start, and the finishing
// every shader passes through before it is registered.
#include <cctype>
#include <climits>
#include <cstdint>
#include <vector>

#include "renderer/tr_local.h"
#include "renderer/tr_shader_parse.h"

//
// Shader scripts
//

#define SHADER_HASH_SIZE 1024
#define MAX_SHADER_FILES 1024

// Chains of name records, newest first, so that of two records with one name the later made is
// found.
static shaderText_t *shaderTextHash[SHADER_HASH_SIZE];
static char *shaderScriptText;

// Stops at the first dot and folds case and backslashes, so a name hashes alike with and without
// its extension. The mask also turns a negative sum into a valid bucket. For "a" the sum is 97 *
// 119 = 11543, bucket 279.
int R_ShaderNameHash(const char *name)
{
	int hash = 0;
	for (int i = 0; name[i] && name[i] != '.'; i++) {
		int letter = (signed char)tolower((unsigned char)name[i]);
		if (letter == '\\') {
			letter = '/';
		}
		hash += letter * (i + 119);
	}
	return hash & (SHADER_HASH_SIZE - 1);
}

// Reads the files before joining them, because the size of the block is known only then. When one
// cannot be read, the buffers loaded so far are freed first, as the error does not return here.
static void R_LoadShaderScripts(void)
{
	int count = 0;
	char **files = ri.FS_ListFiles("scripts", ".shader", &count);
	if (!files || !count) {
		ri.Printf(PRINT_WARNING, "WARNING: no shader files found\n");
		if (files) {
			ri.FS_FreeFileList(files);
		}
		return;
	}
	count = count > MAX_SHADER_FILES ? MAX_SHADER_FILES : count;
	std::vector<char *> buffers(count, nullptr);
	std::vector<int> lengths(count, 0);
	int64_t total = 0;
	for (int i = 0; i < count; i++) {
		char path[MAX_QPATH];
		Com_sprintf(path, sizeof(path), "scripts/%s", files[i]);
		ri.Printf(PRINT_DEVELOPER_2, "...loading '%s'\n", path);
		lengths[i] = ri.FS_ReadFile(path, (void **)&buffers[i]);
		if (!buffers[i]) {
			for (char *buffer : buffers) {
				if (buffer) {
					ri.FS_FreeFile(buffer);
				}
			}
			ri.FS_FreeFileList(files);
			ri.Error(ERR_DROP, "Couldn't load %s", path);
		}
		total += lengths[i];
	}
	if (total + 2 * count + 1 > INT_MAX) {
		ri.Error(ERR_DROP, "R_LoadShaderScripts: the scripts are too large");
	}
	// A newline is put before each file, so that a name or line comment at the end of one does not
	// run into the next.
	shaderScriptText = (char *)ri.Malloc((int)(total + 2 * count + 1));
	char *end = shaderScriptText;
	// The file listed first is appended last, so that its records end up at
	// the heads of their buckets and win.
	for (int i = count - 1; i >= 0; i--) {
		*end++ = '\n';
		memcpy(end, buffers[i], (size_t)lengths[i]);
		end += lengths[i];
		ri.FS_FreeFile(buffers[i]);
	}
	*end = 0;
	ri.FS_FreeFileList(files);
}

// Hashes the name as stored, after the cut to size, since R_FindShaderText cuts its argument the
// same way. The text is borrowed, not copied, and must outlive the record; a null text marks a
// name without a script.
static shaderText_t *R_NewShaderText(const char *name, const char *text)
{
	shaderText_t *record = (shaderText_t *)ri.Malloc(sizeof(shaderText_t));
	memset(record, 0, sizeof(*record));
	Q_strncpyz(record->name, name, sizeof(record->name));
	record->text = text;
	const int hash = R_ShaderNameHash(record->name);
	record->next = shaderTextHash[hash];
	shaderTextHash[hash] = record;
	return record;
}

// Walks the joined scripts at the top level: a token outside braces is a name, and its record
// points just past it, at the body. The body is skipped here and parsed when R_FindShader first
// needs it.
static void R_IndexShaderScripts(void)
{
	const char *p = shaderScriptText;
	if (!p) {
		return;
	}
	for (;;) {
		const char *before = p;
		const char *token = COM_ParseExt(&p, qtrue);
		if (!token[0]) {
			return;
		}
		if (token[0] == '{') {
			// Steps back so that SkipBracedSection reads the opening brace itself and counts from
			// it.
			p = before;
			SkipBracedSection(&p);
			continue;
		}
		R_NewShaderText(token, p);
	}
}

shaderText_t *R_FindShaderText(const char *name)
{
	// Cut to size first: stripping takes no size.
	char stripped[MAX_QPATH];
	Q_strncpyz(stripped, name, sizeof(stripped));
	COM_StripExtension(stripped, stripped);
	for (shaderText_t *record = shaderTextHash[R_ShaderNameHash(stripped)]; record; record = record->next) {
		if (!Q_stricmp(record->name, stripped)) {
			return record;
		}
	}
	return nullptr;
}

static void R_FreeShaderScripts(void)
{
	// bucket refers to the table entry itself, so each chain leaves a null head behind. With the
	// text pointer cleared too, a second call finds nothing to free.
	for (shaderText_t *&bucket : shaderTextHash) {
		while (bucket) {
			shaderText_t *next = bucket->next;
			ri.Free(bucket);
			bucket = next;
		}
	}
	if (shaderScriptText) {
		ri.Free(shaderScriptText);
		shaderScriptText = nullptr;
	}
}

//
// Finishing
//

// The name record the shader being built hangs on.
static shaderText_t *currentText;

static shaderText_t *R_TextRecordOf(const char *name)
{
	shaderText_t *record = R_FindShaderText(name);
	return record ? record : R_NewShaderText(name, nullptr);
}

static int R_BlendBits(const shaderStage_t *stage)
{
	return stage->stateBits & (GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS);
}

static int R_SameWave(const waveForm_t &a, const waveForm_t &b)
{
	return a.func == b.func && a.base == b.base && a.amplitude == b.amplitude && a.phase == b.phase &&
	       a.frequency == b.frequency;
}

// Reduces the shader to one stage. It must run after the sort is settled, which decides the
// method, and before R_CompleteShader resets the lightmap index, which decides the colours.
static void R_CollapseForVertexLighting(void)
{
	shaderStage_t *stages = sp.stages;
	if (sp.shader.sort == SORT_OPAQUE) {
		int best = 0;
		int bestScore = -999999;
		for (int i = 0; i < MAX_SHADER_STAGES && stages[i].active; i++) {
			const textureBundle_t &bundle = stages[i].bundle[0];
			// The stage that best stands for the surface scores highest, the first one winning a
			// tie. A lightmap stage with lightmap coordinates and identity colour gets -105, a
			// plain texture with identity colour 0.
			int score = 0;
			if (bundle.isLightmap) {
				score -= 100;
			}
			if (bundle.tcGen != TCGEN_TEXTURE) {
				score -= 5;
			}
			if (bundle.numTexMods) {
				score -= 5;
			}
			if (stages[i].rgbGen != RGBGEN_IDENTITY && stages[i].rgbGen != RGBGEN_IDENTITY_LIGHTING) {
				score -= 3;
			}
			if (score > bestScore) {
				bestScore = score;
				best = i;
			}
		}
		stages[0].bundle[0] = stages[best].bundle[0];
		// The remaining stage is drawn alone, with nothing beneath it to blend with, so blending
		// is cleared and depth is written.
		stages[0].stateBits = (stages[0].stateBits & ~(GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS)) | GLS_DEPTHMASK_TRUE;
		stages[0].rgbGen = sp.shader.lightmapIndex == LIGHTMAP_NONE ? RGBGEN_LIGHTING_DIFFUSE : RGBGEN_EXACT_VERTEX;
		stages[0].alphaGen = ALPHAGEN_SKIP;
	} else {
		if (stages[0].bundle[0].isLightmap) {
			stages[0] = stages[1];
		}
		const int a = stages[0].rgbGen, b = stages[1].rgbGen;
		const int fa = stages[0].rgbWave.func, fb = stages[1].rgbWave.func;
		// A sawtooth paired with its inverse fades one stage in while the other fades out. With
		// one stage left the surface itself would keep fading away, so a steady colour replaces
		// the wave.
		const bool sawPair = a == RGBGEN_WAVE && b == RGBGEN_WAVE &&
		                     ((fa == WAVE_SAWTOOTH && fb == WAVE_INVERSE_SAWTOOTH) ||
		                      (fa == WAVE_INVERSE_SAWTOOTH && fb == WAVE_SAWTOOTH));
		if (a == RGBGEN_ONE_MINUS_ENTITY || b == RGBGEN_ONE_MINUS_ENTITY || sawPair) {
			stages[0].rgbGen = RGBGEN_IDENTITY_LIGHTING;
		}
	}
	for (int i = 1; i < MAX_SHADER_STAGES && stages[i].active; i++) {
		memset(&stages[i], 0, sizeof(stages[i]));
	}
}

// The first two cases are the same product, source times destination, written in two ways. 0 tells
// R_CollapseStagePairs that the blend cannot be merged.
static int R_MergeMode(int blendBits)
{
	switch (blendBits) {
	case GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO:
	case GLS_SRCBLEND_ZERO | GLS_DSTBLEND_SRC_COLOR:
		return MTENV_MODULATE;
	case GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE:
		return MTENV_ADD;
	default:
		return 0;
	}
}

// Folds a stage into the one before it when the second's blend can be done by the texture
// environment. The pair must agree in colour, alpha and remaining state, because the merged stage
// keeps the first one's. i moves on after a merge, so four matching stages become two, not one.
static void R_CollapseStagePairs(int *count)
{
	shaderStage_t *stages = sp.stages;
	for (int i = 0; i < *count - 1 && stages[i].active && stages[i + 1].active; i++) {
		shaderStage_t &a = stages[i];
		const shaderStage_t &b = stages[i + 1];
		int aBlend = R_BlendBits(&a);
		// One-zero blending replaces what is there, just as no blending does, so it counts as
		// none.
		if (aBlend == (GLS_SRCBLEND_ONE | GLS_DSTBLEND_ZERO)) {
			aBlend = 0;
		}
		const int mode = R_MergeMode(R_BlendBits(&b));
		if ((a.multitextureEnv & 3) || (a.stateBits & ~0x1ff) != (b.stateBits & ~0x1ff) ||
		    (aBlend && aBlend != R_BlendBits(&b)) || !mode || (mode == MTENV_ADD && !glConfig.textureEnvAdd) ||
		    a.rgbGen != b.rgbGen || a.alphaGen != b.alphaGen) {
			continue;
		}
		if ((a.rgbGen == RGBGEN_WAVE || a.rgbGen == RGBGEN_COLORWAVE) && !R_SameWave(a.rgbWave, b.rgbWave)) {
			continue;
		}
		if (a.alphaGen == ALPHAGEN_WAVE && !R_SameWave(a.alphaWave, b.alphaWave)) {
			continue;
		}
		a.multitextureEnv = (a.multitextureEnv & ~3) | mode;
		for (int c = 0; c < 4; c++) {
			// Combined as the pictures are: adding 200 and 100 passes 1 and is held at 255.
			const float ca = a.constantColor[c] / 255.0f, cb = b.constantColor[c] / 255.0f;
			float v = mode == MTENV_MODULATE ? ca * cb : ca + cb;
			if (v > 1) {
				v = 1;
			}
			a.constantColor[c] = R_FloatToColorByte(v * 255);
		}
		// The lightmap goes to the second bundle, where R_ChooseStageIterator looks for it.
		// Swapping does not alter the picture, because products and sums commute.
		if (a.bundle[0].isLightmap) {
			a.bundle[1] = a.bundle[0];
			a.bundle[0] = b.bundle[0];
		} else {
			a.bundle[1] = b.bundle[0];
		}
		for (int j = i + 1; j < MAX_SHADER_STAGES - 1; j++) {
			stages[j] = stages[j + 1];
		}
		memset(&stages[MAX_SHADER_STAGES - 1], 0, sizeof(stages[0]));
		(*count)--;
	}
}

// Needs the final pass count and the merged stages, so it runs late in R_CompleteShader. The
// special iterators serve a single plain pass without deforms or polygon offset; the lightmapped
// one also needs a merged pair with lightmap coordinates in its second bundle.
static void R_ChooseStageIterator(void)
{
	shader_t &shader = sp.shader;
	const shaderStage_t &stage = sp.stages[0];
	shader.optimalStageIterator = RB_StageIteratorGeneric;
	if (shader.isSky) {
		shader.optimalStageIterator = RB_StageIteratorSky;
		return;
	}
	if (r_ignoreFastPath->integer || shader.numUnfoggedPasses != 1 ||
	    stage.alphaGen != ALPHAGEN_IDENTITY || stage.bundle[0].tcGen != TCGEN_TEXTURE || shader.polygonOffset ||
	    shader.numDeforms) {
		return;
	}
	if (stage.rgbGen == RGBGEN_LIGHTING_DIFFUSE && !(stage.multitextureEnv & 3)) {
		shader.optimalStageIterator = RB_StageIteratorVertexLitTextureUnfogged;
	} else if (stage.rgbGen == RGBGEN_IDENTITY && stage.bundle[1].tcGen == TCGEN_LIGHTMAP &&
	           (stage.multitextureEnv & 3)) {
		shader.optimalStageIterator = RB_StageIteratorLightmappedMultitextureUnfogged;
	}
}

// Expects the newest shader in the last place. Shaders that sort later move up one, and the strict
// comparison keeps equals in order of registration: with sorts 3, 3, 7 a new 3 goes to index 2 and
// the 7 to index 3.
static void R_InsertSortedShader(void)
{
	shader_t *newest = tr.shaders[tr.numShaders - 1];
	int i = tr.numShaders - 2;
	for (; i >= 0 && tr.sortedShaders[i]->sort > newest->sort; i--) {
		tr.sortedShaders[i + 1] = tr.sortedShaders[i];
		tr.sortedShaders[i + 1]->sortedIndex++;
	}
	tr.sortedShaders[i + 1] = newest;
	newest->sortedIndex = i + 1;
}

// Ties the name to the default shader, so later lookups return it at once instead of trying again,
// until RE_RefreshShaderNoMip or R_SetupShaders clears the record.
static shader_t *R_DefaultForName(void)
{
	currentText->shaders = tr.defaultShader;
	currentText = nullptr;
	return tr.defaultShader;
}

// Copies the working stages to permanent memory, as the next shader built reuses them. The first
// inactive stage ends the list and lowers the count: two active stages with a gap between them
// become one.
static void R_CopyStageList(const shaderStage_t *working, int *count, shaderStage_t **to)
{
	for (int i = 0; i < *count; i++) {
		if (!working[i].active) {
			*count = i;
			break;
		}
		shaderStage_t *stage = (shaderStage_t *)ri.StaticMalloc(sizeof(shaderStage_t));
		*stage = working[i];
		for (textureBundle_t &bundle : stage->bundle) {
			if (!bundle.numTexMods) {
				bundle.texMods = nullptr;
				continue;
			}
			// Copying the stage duplicated just the pointer to its modifiers, so they need a
			// permanent copy of their own.
			const size_t size = sizeof(texModInfo_t) * (size_t)bundle.numTexMods;
			texModInfo_t *mods = (texModInfo_t *)ri.StaticMalloc((int)size);
			memcpy(mods, bundle.texMods, size);
			bundle.texMods = mods;
		}
		to[i] = stage;
	}
}

// The order matters: index is the place taken before numShaders grows and doubles as the handle,
// while R_InsertSortedShader works from the grown count and expects the new shader last.
static shader_t *GeneratePermanentShader(void)
{
	if (tr.numShaders >= MAX_SHADERS) {
		ri.Printf(PRINT_WARNING, "WARNING: GeneratePermanentShader - MAX_SHADERS hit\n");
		return R_DefaultForName();
	}
	shader_t *shader = (shader_t *)ri.StaticMalloc(sizeof(shader_t));
	*shader = sp.shader;
	shader->next = currentText->shaders;
	currentText->shaders = shader;
	shader->index = shader->sortedIndex = tr.numShaders;
	tr.shaders[tr.numShaders] = tr.sortedShaders[tr.numShaders] = shader;
	tr.numShaders++;
	R_CopyStageList(sp.stages, &shader->numUnfoggedPasses, shader->stages);
	R_CopyStageList(sp.foggedStages, &shader->numFoggedPasses, shader->foggedStages);
	R_CopyStageList(sp.farPlaneStages, &shader->numFarPlanePasses, shader->farPlaneStages);
	R_InsertSortedShader();
	currentText = nullptr;
	return shader;
}

static int R_CountActive(const shaderStage_t *stages)
{
	int count = 0;
	for (int i = 0; i < MAX_SHADER_STAGES; i++) {
		count += stages[i].active ? 1 : 0;
	}
	return count;
}

// Turns the working records in sp into a registered shader. currentText is set by the caller or
// else found by name, and is null again on the way out, so a stale record cannot catch the next
// shader.
shader_t *R_CompleteShader(void)
{
	shader_t &shader = sp.shader;
	if (!currentText) {
		currentText = R_TextRecordOf(shader.name);
	}
	if (shader.defaultShader) {
		return R_DefaultForName();
	}
	// The skies override a sort that is already set, while polygon offset merely fills in a
	// missing one.
	if (shader.isPortalSky) {
		shader.sort = SORT_PORTALSKY;
	} else if (shader.isSky) {
		shader.sort = SORT_SKY;
	} else if (shader.polygonOffset && !shader.sort) {
		shader.sort = SORT_DECAL;
	}
	if (sp.fogOnly) {
		sp.foggedStages[0] = sp.stages[0];
		shader.sort = SORT_FOG;
		sp.stages[0].active = 0;
	}

	int count = 0;
	int hasLightmapStage = 0;
	for (; count < MAX_SHADER_STAGES && sp.stages[count].active; count++) {
		shaderStage_t &stage = sp.stages[count];
		if (!stage.bundle[0].image[0]) {
			ri.Printf(PRINT_WARNING, "Shader %s has a stage with no image\n", shader.name);
			stage.active = 0;
			continue;
		}
		if (stage.rgbGen == RGBGEN_LIGHTING_DIFFUSE) {
			shader.hasLightingDiffuse = 1;
		}
		for (textureBundle_t &bundle : stage.bundle) {
			if (bundle.tcGen == TCGEN_BAD) {
				bundle.tcGen = bundle.isLightmap ? TCGEN_LIGHTMAP : TCGEN_TEXTURE;
			}
			hasLightmapStage |= bundle.isLightmap;
		}
		const int blend = R_BlendBits(&stage);
		// Applies when the first stage blends too, so the background shows through the shader.
		// Fading what a stage contributes can then stand in for a fog pass: colour for additive
		// blending, alpha for alpha blending, both where the source factor is one and the
		// destination is cut by alpha.
		if (blend && R_BlendBits(&sp.stages[0])) {
			if (!sp.fogOnly) {
				const int src = blend & GLS_SRCBLEND_BITS, dst = blend & GLS_DSTBLEND_BITS;
				if ((src == GLS_SRCBLEND_ONE && dst == GLS_DSTBLEND_ONE) ||
				    (src == GLS_SRCBLEND_ZERO && dst == GLS_DSTBLEND_ONE_MINUS_SRC_COLOR)) {
					stage.adjustColorsForFog = FOGADJUST_RGB;
				} else if (src == GLS_SRCBLEND_SRC_ALPHA &&
				           (dst == GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA || dst == GLS_DSTBLEND_ONE)) {
					stage.adjustColorsForFog = FOGADJUST_ALPHA;
				} else if (src == GLS_SRCBLEND_ONE && dst == GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA) {
					stage.adjustColorsForFog = FOGADJUST_RGBA;
				} else {
					stage.adjustColorsForFog = 0;
				}
			}
			if (!shader.sort) {
				shader.sort = (stage.stateBits & GLS_DEPTHMASK_TRUE) ? SORT_SEETHROUGH : SORT_BLEND;
			}
		}
	}
	if (!shader.sort) {
		shader.sort = SORT_OPAQUE;
	}
	if (count > 1 && (r_vertexLight->integer || glConfig.hardwareType == HWTYPE_PERMEDIA2)) {
		R_CollapseForVertexLighting();
		count = 1;
		hasLightmapStage = 0;
	}
	if (count > 1 && zglActiveTextureARB) {
		R_CollapseStagePairs(&count);
	}
	// Comes after the vertex-lighting collapse, which takes the lightmap away and clears
	// hasLightmapStage, so such a shader loses its index here.
	if (shader.lightmapIndex >= 0 && !hasLightmapStage) {
		ri.Printf(PRINT_WARNING, "WARNING: shader '%s' has lightmap but no lightmap stage!\n", shader.name);
		shader.lightmapIndex = LIGHTMAP_NONE;
	}
	// Copied after merging, so the three lists start from the same stages, and before the fog
	// adjustment is cleared from sp.stages below: the copies keep it, the plain list does not.
	if (!sp.fogOnly) {
		memcpy(sp.foggedStages, sp.stages, sizeof(sp.stages));
		memcpy(sp.farPlaneStages, sp.stages, sizeof(sp.stages));
	}
	// The extra passes go into slot count, so a shader that fills all its stages has no room for
	// them.
	if (count >= MAX_SHADER_STAGES) {
		currentText = nullptr;
		ri.Error(ERR_DROP, "WARNING: overflowed shader stages in shader '%s'\n", shader.name);
	}
	const int depth = count ? sp.stages[count - 1].stateBits & 0xd00 : 0;
	shaderStage_t &fog = sp.foggedStages[count];
	memset(&fog, 0, sizeof(fog));
	fog.active = 1;
	fog.stateBits = depth | GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
	fog.rgbGen = RGBGEN_FOG;
	fog.alphaGen = ALPHAGEN_IDENTITY;
	fog.bundle[0].image[0] = tr.fogImage;
	fog.bundle[0].tcGen = TCGEN_FOG;
	shaderStage_t &far = sp.farPlaneStages[count];
	memset(&far, 0, sizeof(far));
	far.active = 1;
	far.rgbGen = RGBGEN_FARPLANE_FOG;
	far.alphaGen = ALPHAGEN_FARPLANE_FOG;
	far.stateBits = depth | GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
	far.bundle[0].image[0] = tr.whiteImage;
	far.bundle[0].tcGen = TCGEN_ZERO;
	for (shaderStage_t &stage : sp.stages) {
		stage.adjustColorsForFog = 0;
	}
	shader.numUnfoggedPasses = R_CountActive(sp.stages);
	shader.numFoggedPasses = R_CountActive(sp.foggedStages);
	shader.numFarPlanePasses = R_CountActive(sp.farPlaneStages);
	// A shader that fades its own stages needs no fog pass on top. That pass is last, so lowering
	// the count drops it: two additive stages count 2 plain and 3 fogged, then 2.
	if (!sp.fogOnly) {
		if (R_BlendBits(&sp.foggedStages[0]) && sp.foggedStages[0].adjustColorsForFog) {
			shader.numFoggedPasses--;
		}
		if (R_BlendBits(&sp.farPlaneStages[0]) && sp.farPlaneStages[0].adjustColorsForFog) {
			shader.numFarPlanePasses--;
		}
	}
	shader.fogDensityFlags = 0;
	for (shaderStage_t &stage : sp.farPlaneStages) {
		if (stage.active) {
			stage.alphaFog = 1;
			shader.fogDensityFlags |= 0x4;
		}
	}
	// Equal counts mean that the fog pass was dropped and the stages must carry the fog
	// themselves. An opaque shader with one stage has 1 against 2 and is left alone.
	if (shader.numUnfoggedPasses == shader.numFoggedPasses) {
		for (shaderStage_t &stage : sp.foggedStages) {
			if (stage.active) {
				stage.alphaFog = 1;
				shader.fogDensityFlags |= 0x2;
			}
		}
	}
	R_ChooseStageIterator();
	shader.allowGLFog = shader.numUnfoggedPasses == 1 && sp.stages[0].rgbGen == RGBGEN_LIGHTING_DIFFUSE &&
	                    sp.stages[0].alphaGen == ALPHAGEN_IDENTITY;
	return GeneratePermanentShader();
}

//
// Registry
//

// The implicit stages of a shader made from image `image`.
static void R_ImplicitStages(renderImage_t *image)
{
	shaderStage_t *stages = sp.stages;
	stages[0].active = 1;
	stages[0].bundle[0].image[0] = image;
	switch (sp.shader.lightmapIndex) {
	case LIGHTMAP_NONE:
		stages[0].rgbGen = RGBGEN_LIGHTING_DIFFUSE;
		stages[0].stateBits = GLS_DEPTHMASK_TRUE;
		break;
	case LIGHTMAP_VERTEX:
		stages[0].rgbGen = RGBGEN_EXACT_VERTEX;
		stages[0].alphaGen = ALPHAGEN_SKIP;
		stages[0].stateBits = GLS_DEPTHMASK_TRUE;
		break;
	case LIGHTMAP_2D:
		stages[0].force32Bit = 1;
		stages[0].rgbGen = RGBGEN_GLOBAL;
		stages[0].alphaGen = ALPHAGEN_GLOBAL;
		stages[0].stateBits = GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLS_DEPTHTEST_DISABLE;
		break;
	default:
		if (sp.shader.lightmapIndex == LIGHTMAP_WHITE) {
			stages[0].bundle[0].image[0] = tr.whiteImage;
			stages[0].rgbGen = RGBGEN_IDENTITY_LIGHTING;
		} else {
			stages[0].bundle[0].image[0] = tr.lightmaps[sp.shader.lightmapIndex];
			stages[0].bundle[0].isLightmap = 1;
			stages[0].rgbGen = RGBGEN_IDENTITY;
		}
		stages[0].stateBits = GLS_DEPTHMASK_TRUE;
		// The texture multiplies the lightmap drawn before it. With a real lightmap both stages
		// use identity colour, which R_CollapseStagePairs requires for a merge; the white image's
		// different rgbGen prevents one.
		stages[1].active = 1;
		stages[1].bundle[0].image[0] = image;
		stages[1].rgbGen = RGBGEN_IDENTITY;
		stages[1].stateBits = GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO;
		break;
	}
}

// Returns the shader built for this name and lightmap, or builds it. A record's list can hold
// several shaders, one for each lightmap index, while the default shader answers for whichever
// index is asked. A name without a script gets a record too, so its result is remembered as well.
shader_t *R_FindShader(const char *name, int lightmapIndex, int mipmap, int allowPicmip, int repeat)
{
	if (!name || !name[0]) {
		return tr.defaultShader;
	}
	// The implicit stages index the lightmap table with anything else.
	if (lightmapIndex >= tr.numLightmaps || lightmapIndex < LIGHTMAP_2D) {
		lightmapIndex = LIGHTMAP_VERTEX;
	}
	char stripped[MAX_QPATH];
	Q_strncpyz(stripped, name, sizeof(stripped));
	COM_StripExtension(stripped, stripped);
	shaderText_t *record = R_FindShaderText(stripped);
	if (record) {
		for (shader_t *shader = record->shaders; shader; shader = shader->next) {
			if (shader->lightmapIndex == lightmapIndex || shader == tr.defaultShader) {
				return shader;
			}
		}
	} else {
		record = R_NewShaderText(stripped, nullptr);
	}

	// Finishing a shader reorders tr.sortedShaders, so the render thread must be done with it
	// first.
	R_SyncRenderThread();
	R_ClearShaderParse(stripped, lightmapIndex);
	sp.shader.needsST1 = sp.shader.needsST2 = sp.shader.needsColor = 1;
	currentText = record;
	if (record->text) {
		if (r_printShaders->integer) {
			ri.Printf(PRINT_ALL, "*SHADER* %s\n", name);
		}
		const char *text = record->text;
		if (!R_ParseShaderBody(&text)) {
			// R_CompleteShader answers this flag by tying the name to the default shader.
			sp.shader.defaultShader = 1;
		}
		if (lightmapIndex == LIGHTMAP_VERTEX && !(sp.shader.surfaceFlags & SURF_NOLIGHTMAP)) {
			sp.stages[0].rgbGen = RGBGEN_EXACT_VERTEX;
		}
	} else {
		char file[MAX_QPATH];
		Q_strncpyz(file, name, sizeof(file));
		COM_DefaultExtension(file, sizeof(file), ".tga");
		renderImage_t *image = R_FindImageFile(file, mipmap, allowPicmip, 0, repeat ? GL_REPEAT : GL_CLAMP);
		if (!image) {
			ri.Printf(PRINT_WARNING, "Couldn't find image for shader %s\n", name);
			sp.shader.defaultShader = 1;
		} else {
			R_ImplicitStages(image);
		}
	}
	return R_CompleteShader();
}

// One flag sets mipmaps, picmip and repeating together, so a picture registered without mipmaps is
// also clamped at its edges.
static refHandle_t R_RegisterShaderByName(const char *name, int mipmap)
{
	if (strlen(name) >= MAX_QPATH) {
		Com_Printf("Shader name exceeds MAX_QPATH\n");
		return 0;
	}
	// The default shader's index is 0.
	return R_FindShader(name, LIGHTMAP_2D, mipmap, mipmap, mipmap)->index;
}

refHandle_t RE_RegisterShader(const char *name)
{
	return R_RegisterShaderByName(name, 1);
}

refHandle_t RE_RegisterShaderNoMip(const char *name)
{
	return R_RegisterShaderByName(name, 0);
}

// A name that stood for the default shader is registered afresh: the
// shared default image has no file to reload and stays as it is, while the
// caller wants the picture as the file now is.
refHandle_t RE_RefreshShaderNoMip(const char *name)
{
	if (!name || !name[0]) {
		return 0;
	}
	shaderText_t *record = R_FindShaderText(name);
	shader_t *newest = record ? record->shaders : nullptr;
	// The picture is reloaded with the settings its image already has, and the shader keeps its
	// index, so handles held by callers stay good.
	if (newest && newest != tr.defaultShader && newest->numUnfoggedPasses && newest->stages[0]->bundle[0].image[0]) {
		shaderStage_t *stage = newest->stages[0];
		renderImage_t *image = stage->bundle[0].image[0];
		stage->bundle[0].image[0] = R_RefreshImageFile(image, image->mipmap, image->allowPicmip, image->force32bit,
		                                               image->glWrapClampMode);
		return newest->index;
	}
	if (newest == tr.defaultShader) {
		// Otherwise R_FindShader would meet the default shader in the list and return it again.
		record->shaders = nullptr;
	}
	return RE_RegisterShaderNoMip(name);
}

// Stamps the images with the current registration sequence. Lightmap bundles, images marked -1 and
// names that begin with * are left alone; a bundle without animation counts as one frame.
void R_CacheShaderStage(shaderStage_t *stage)
{
	for (textureBundle_t &bundle : stage->bundle) {
		if (bundle.isLightmap) {
			continue;
		}
		const int frames = bundle.numImageAnimations > 1 ? bundle.numImageAnimations : 1;
		for (int i = 0; i < frames && i < MAX_IMAGE_ANIMATIONS; i++) {
			renderImage_t *image = bundle.image[i];
			if (image && image->registrationSequence != -1 && image->name[0] != '*') {
				image->registrationSequence = r_sequencenumber;
			}
		}
	}
}

void R_CacheShader(shader_t *shader)
{
	struct list_t {
		int count;
		shaderStage_t **stages;
	};
	const list_t lists[] = {{shader->numUnfoggedPasses, shader->stages},
	                        {shader->numFoggedPasses, shader->foggedStages},
	                        {shader->numFarPlanePasses, shader->farPlaneStages}};
	for (const list_t &list : lists) {
		for (int i = 0; i < list.count && i < MAX_SHADER_STAGES; i++) {
			if (list.stages[i] && list.stages[i]->active) {
				R_CacheShaderStage(list.stages[i]);
			}
		}
	}
}

//
// Start-up and shutdown
//

static void R_CreateBuiltinShaders(void)
{
	// Restarting at zero makes the default shader the first one registered and so gives it index
	// 0, the handle returned when a name is refused.
	tr.numShaders = 0;
	R_ClearShaderParse("<default>", LIGHTMAP_NONE);
	sp.stages[0].active = 1;
	sp.stages[0].bundle[0].image[0] = tr.defaultImage;
	sp.stages[0].stateBits = GLS_DEPTHMASK_TRUE;
	// Everything that falls back to it shows its image as it is, not in
	// whatever colours the previous batch left.
	sp.stages[0].rgbGen = RGBGEN_IDENTITY;
	currentText = R_TextRecordOf("<default>");
	tr.defaultShader = R_CompleteShader();

	// The next two keep the working records of the one before.
	Q_strncpyz(sp.shader.name, "<white>", sizeof(sp.shader.name));
	sp.stages[0].bundle[0].image[0] = tr.whiteImage;
	sp.stages[0].stateBits = GLS_DEPTHMASK_TRUE;
	currentText = R_TextRecordOf("<white>");
	R_CompleteShader();

	Q_strncpyz(sp.shader.name, "<stencil shadow>", sizeof(sp.shader.name));
	// Set here because finishing fills in a sort just when there is none, and the working record
	// still has the one from the shader before.
	sp.shader.sort = SORT_STENCIL_SHADOW;
	sp.shader.lightmapIndex = LIGHTMAP_NONE;
	currentText = R_TextRecordOf("<stencil shadow>");
	tr.shadowShader = R_CompleteShader();
}

static void InitStaticShaders(void)
{
	char *buffer = nullptr;
	ri.FS_ReadFile("scripts/static_shaders.txt", (void **)&buffer);
	if (!buffer) {
		ri.Printf(PRINT_WARNING, "WARNING: static shaders file \"scripts/static_shaders.txt\" could not be found\n");
		return;
	}
	const char *text = buffer;
	for (;;) {
		const char *token = COM_ParseExt(&text, qtrue);
		if (!token[0]) {
			break;
		}
		char name[MAX_QPATH];
		// Copied because registering a shader parses more text, which reuses the buffer that token
		// points to.
		Q_strncpyz(name, token, sizeof(name));
		R_FindShader(name, LIGHTMAP_NONE, 1, 1, 1);
	}
	ri.FS_FreeFile(buffer);
}

// Starts a registration without reading the scripts again: the records and their text stay, and
// their lists of built shaders are emptied. The built-in shaders come first because failed lookups
// fall back on the default one.
void R_SetupShaders(void)
{
	ri.Printf(PRINT_ALL, "Setting up Shaders\n");
	currentText = nullptr;
	for (shaderText_t *bucket : shaderTextHash) {
		for (shaderText_t *record = bucket; record; record = record->next) {
			record->shaders = nullptr;
		}
	}
	R_CreateBuiltinShaders();
	InitStaticShaders();
	tr.projectionShadowShader = R_FindShader("projectionShadow", LIGHTMAP_NONE, 1, 1, 1);
	tr.flareShader = R_FindShader("flare", LIGHTMAP_NONE, 1, 1, 1);
	tr.sunShader = tr.defaultShader;
}

// Frees what an earlier start left, then loads, indexes and builds in that order, as each step
// reads what the one before made.
void R_StartupShaders(void)
{
	ri.Printf(PRINT_ALL, "Initializing Shaders\n");
	currentText = nullptr;
	R_FreeShaderScripts();
	R_LoadShaderScripts();
	R_IndexShaderScripts();
	R_SetupShaders();
}

void R_ShutdownShaders(void)
{
	// The shaders themselves live in static memory and go with it.
	R_FreeShaderScripts();
	currentText = nullptr;
	for (int i = 0; i < tr.numShaders; i++) {
		tr.shaders[i] = tr.sortedShaders[i] = nullptr;
	}
	tr.numShaders = 0;
}

// A handle out of range yields the default shader and not null, so the size queries below then
// measure the default image.
shader_t *R_GetShaderByHandle(refHandle_t handle)
{
	if (handle < 0 || handle >= tr.numShaders) {
		ri.Printf(PRINT_WARNING, "R_GetShaderByHandle: out of range hShader '%d'\n", handle);
		return tr.defaultShader;
	}
	return tr.shaders[handle];
}

void R_ShaderList_f(void)
{
	ri.Printf(PRINT_ALL, "-----------------------\n");
	const bool sorted = ri.Cmd_Argc() > 1;
	for (int i = 0; i < tr.numShaders; i++) {
		const shader_t *shader = sorted ? tr.sortedShaders[i] : tr.shaders[i];
		int add = 0, modulate = 0, multitexture = 0;
		for (int s = 0; s < shader->numUnfoggedPasses && shader->stages[s] && shader->stages[s]->active; s++) {
			const int env = shader->stages[s]->multitextureEnv & 3;
			multitexture |= env != 0;
			add |= env == MTENV_ADD;
			modulate |= env == MTENV_MODULATE;
		}
		char mt[16];
		if (multitexture) {
			Com_sprintf(mt, sizeof(mt), "MT(%s%s) ", add ? "+" : " ", modulate ? "*" : " ");
		} else {
			Q_strncpyz(mt, "       ", sizeof(mt));
		}
		const char *iterator = "    ";
		if (shader->optimalStageIterator == RB_StageIteratorGeneric) {
			iterator = "gen ";
		} else if (shader->optimalStageIterator == RB_StageIteratorSky) {
			iterator = "sky ";
		} else if (shader->optimalStageIterator == RB_StageIteratorLightmappedMultitextureUnfogged) {
			iterator = "lmmt";
		} else if (shader->optimalStageIterator == RB_StageIteratorVertexLitTextureUnfogged) {
			iterator = "vlt ";
		}
		ri.Printf(PRINT_ALL, "%i %s%s%s%s: %s%s\n", shader->numUnfoggedPasses, shader->lightmapIndex >= 0 ? "L " : "  ",
		          mt, shader->explicitlyDefined ? "E " : "  ", iterator, shader->name,
		          shader->defaultShader ? " (DEFAULTED)" : "");
	}
	ri.Printf(PRINT_ALL, "%i total shaders\n", tr.numShaders);
	ri.Printf(PRINT_ALL, "------------------\n");
}

// The uploaded size of the first image of the shader's first stage; 0 for a
// shader without stages or without an image there.
static const renderImage_t *R_ShaderFirstImage(refHandle_t handle)
{
	const shader_t *shader = R_GetShaderByHandle(handle);
	if (!shader || !shader->numUnfoggedPasses || !shader->stages[0]) {
		return nullptr;
	}
	return shader->stages[0]->bundle[0].image[0];
}

int RE_GetShaderWidth(refHandle_t shader)
{
	const renderImage_t *image = R_ShaderFirstImage(shader);
	return image ? image->uploadWidth : 0;
}

int RE_GetShaderHeight(refHandle_t shader)
{
	const renderImage_t *image = R_ShaderFirstImage(shader);
	return image ? image->uploadHeight : 0;
}
