// The tessellator's batch `tess` and the stage iterators that draw it: a
// batch is opened for a shader and fog number, filled by the surface code
// and the stream, and drawn through the iterator its stage list asks for.
#include <climits>
#include <cmath>

#include "renderer/tr_local.h"
#include "renderer/tr_shadows.h"

namespace {

// Per-stage binding of the colour and texture-coordinate arrays, or once
// for the whole batch (single-stage shaders).
bool setArraysOnce;

// Vertices 0 to numVertexes - 1 stay locked until R_UnlockArrays. The vertex pointer must be set
// first, and an array enabled at lock time must not change until the unlock, since the driver may
// work from its own copy.
void R_LockArrays(void)
{
	if (zglLockArraysEXT) {
		zglLockArraysEXT(0, tess.numVertexes);
		GLimp_LogComment("glLockArraysEXT\n");
	}
}

void R_UnlockArrays(void)
{
	if (zglUnlockArraysEXT) {
		zglUnlockArraysEXT();
		GLimp_LogComment("glUnlockArraysEXT\n");
	}
}

// The vertex call comes last because glVertex sends the vertex with whatever colour and
// coordinates are current at that moment.
void RB_EmitVertexImmediate(int i)
{
	zglColor4ubv(tess.stageColors[i]);
	// RB_DrawMultitextured draws with unit 1 still selected, so a nonzero unit here means that
	// both coordinate sets are needed.
	if (glState.currentTmu != 0) {
		zglMultiTexCoord2fARB(GL_TEXTURE0_ARB, tess.stageTexCoords[0][i][0], tess.stageTexCoords[0][i][1]);
		zglMultiTexCoord2fARB(GL_TEXTURE1_ARB, tess.stageTexCoords[1][i][0], tess.stageTexCoords[1][i][1]);
	} else {
		zglTexCoord2fv(tess.stageTexCoords[0][i]);
	}
	zglVertex3fv(tess.xyz[i]);
}

// Reads the client arrays, so the caller must have set and enabled their pointers before the strip
// is drawn.
void RB_EmitArrayElement(int i)
{
	zglArrayElement(i);
}

// Joins consecutive triangles that share an edge in strip order into one
// triangle strip, so that each further triangle costs one vertex.
void RB_DrawElementStrips(int numIndexes, const unsigned *indexes, void (*emit)(int))
{
	if (numIndexes < 3) {
		return;
	}
	zglBegin(GL_TRIANGLE_STRIP);
	unsigned last[3] = {indexes[0], indexes[1], indexes[2]};
	for (unsigned index : last) {
		emit((int)index);
	}
	// GL reverses the winding of every second triangle in a strip, so the edge to be shared
	// depends on parity. After 0 1 2, an even step accepts 2 1 3 and emits 3; the odd step then
	// accepts 2 3 4 and emits 4.
	bool even = true;
	// An incomplete triangle at the end is ignored: 5 indexes draw just the first three.
	for (int i = 3; i + 2 < numIndexes; i += 3) {
		const unsigned a = indexes[i], b = indexes[i + 1], c = indexes[i + 2];
		const bool continues = even ? (a == last[2] && b == last[1]) : (a == last[0] && b == last[2]);
		if (continues) {
			emit((int)c);
			even = !even;
		} else {
			zglEnd();
			zglBegin(GL_TRIANGLE_STRIP);
			emit((int)a);
			emit((int)b);
			emit((int)c);
			// A fresh strip starts with an unreversed triangle, so parity starts over with it.
			even = true;
		}
		last[0] = a;
		last[1] = b;
		last[2] = c;
	}
	zglEnd();
}

// Draws both bundles in one pass. Unit 1 stays selected through the draw, which
// RB_EmitVertexImmediate relies on, and unit 0 is selected again on return.
void RB_DrawMultitextured(const shaderStage_t *stage)
{
	GL_State((unsigned)stage->stateBits);
	GL_SelectTexture(0);
	zglTexCoordPointer(2, GL_FLOAT, 0, tess.stageTexCoords[0]);
	RB_BindStageImage(&stage->bundle[0]);

	GL_SelectTexture(1);
	zglEnable(GL_TEXTURE_2D);
	zglEnableClientState(GL_TEXTURE_COORD_ARRAY);
	// Replacing instead of modulating shows the lightmap alone, without the first texture.
	if (r_lightmap->integer && stage->bundle[1].isLightmap) {
		GL_TexEnv(GL_REPLACE);
	} else if (stage->multitextureEnv == MTENV_MODULATE) {
		GL_TexEnv(GL_MODULATE);
	} else if (stage->multitextureEnv == MTENV_ADD) {
		GL_TexEnv(GL_ADD);
	} else {
		// An unknown mode only warns: the draw still happens, with the environment that unit 1
		// already had.
		ri.Printf(PRINT_WARNING, "Unknown MT mode for: %s\n", tess.shader->name);
	}
	zglTexCoordPointer(2, GL_FLOAT, 0, tess.stageTexCoords[1]);
	RB_BindStageImage(&stage->bundle[1]);
	RB_DrawTessElements(tess.numIndexes, tess.indexes);

	// Both calls act on the selected unit, so they must run before unit 0 is selected again.
	// Otherwise later single-texture passes would still be combined with this image.
	zglDisable(GL_TEXTURE_2D);
	zglDisableClientState(GL_TEXTURE_COORD_ARRAY);
	GL_SelectTexture(0);
}

void RB_IterateStages(void)
{
	// The stage list ends at its first null entry, while a skipped stage only moves on to the next
	// one.
	for (int i = 0; i < MAX_SHADER_STAGES; i++) {
		shaderStage_t *stage = tess.xstages[i];
		if (!stage) {
			break;
		}
		if (stage->isDetail && !r_detailtextures->integer) {
			continue;
		}
		// Such a stage would be all but invisible: at sky_alpha 0.005 its alpha would be about 1
		// of 255, so the pass is saved.
		if ((stage->alphaGen == ALPHAGEN_SKY_ALPHA && backEnd.refdef.sky_alpha < 0.01f) ||
		    (stage->alphaGen == ALPHAGEN_ONE_MINUS_SKY_ALPHA && backEnd.refdef.sky_alpha > 0.99f)) {
			continue;
		}
		// Both results go into the tess.stage arrays, which the next stage overwrites, so each
		// stage must be drawn before the loop goes on.
		ComputeColors(stage);
		ComputeTexCoords(stage);
		if (!setArraysOnce) {
			zglEnableClientState(GL_COLOR_ARRAY);
			zglColorPointer(4, GL_UNSIGNED_BYTE, 0, tess.stageColors);
		}
		if (stage->bundle[1].image[0]) {
			RB_DrawMultitextured(stage);
		} else {
			if (!setArraysOnce) {
				zglTexCoordPointer(2, GL_FLOAT, 0, tess.stageTexCoords[0]);
			}
			RB_BindStageImage(&stage->bundle[0]);
			unsigned bits = (unsigned)stage->stateBits;
			if (backEnd.projection2D) {
				bits |= GLS_DEPTHTEST_DISABLE;
			}
			GL_State(bits);
			RB_DrawTessElements(tess.numIndexes, tess.indexes);
		}
		// Stopping after the lightmap stage keeps later stages from drawing over it.
		if (r_lightmap->integer && (stage->bundle[0].isLightmap || stage->bundle[1].isLightmap)) {
			break;
		}
	}
}

// With onTop the depth range collapses to 0, so lines land at the near end. The caller must put
// the range back to 0..1 afterwards.
void RB_LineState(bool onTop)
{
	GL_Bind(tr.whiteImage);
	zglColor3f(1, 1, 1);
	if (onTop) {
		GL_State(GLS_POLYMODE_LINE | GLS_DEPTHMASK_TRUE);
		zglDepthRange(0, 0);
	} else {
		GL_State(GLS_POLYMODE_LINE);
	}
}

// Mode 1 draws depth-ranged wireframe, mode 2 draws it on top and adds the axes, and higher modes
// draw the axes alone.
void RB_ShowTris(int mode)
{
	RB_LineState(mode != 1);
	if (mode <= 2) {
		zglDisableClientState(GL_COLOR_ARRAY);
		zglDisableClientState(GL_TEXTURE_COORD_ARRAY);
		// Positions are 16 bytes apart, four floats, of which three are read.
		zglVertexPointer(3, GL_FLOAT, 16, tess.xyz);
		R_LockArrays();
		RB_DrawTessElements(tess.numIndexes, tess.indexes);
		R_UnlockArrays();
	}
	if (mode >= 2) {
		GL_State(GLS_POLYMODE_LINE | GLS_DEPTHMASK_TRUE);
		zglDepthRange(0, 0);
		zglDisable(GL_TEXTURE_2D);
		// Axes run from -5 to 5 around the current origin: z red, y green, x blue.
		zglBegin(GL_LINES);
		zglColor3f(1, 0, 0);
		zglVertex3f(0, 0, -5);
		zglVertex3f(0, 0, 5);
		zglColor3f(0, 1, 0);
		zglVertex3f(0, -5, 0);
		zglVertex3f(0, 5, 0);
		zglColor3f(0, 0, 1);
		zglVertex3f(-5, 0, 0);
		zglVertex3f(5, 0, 0);
		zglEnd();
		zglEnable(GL_TEXTURE_2D);
	}
	if (mode != 1) {
		zglDepthRange(0, 1);
	}
}

// Each line is twice the normal's length. RB_EndSurface passes true for r_shownormals above 1, so
// a value of 1 draws the normals on top.
void DrawNormals(bool depthTested)
{
	RB_LineState(!depthTested);
	zglBegin(GL_LINES);
	for (int i = 0; i < tess.numVertexes; i++) {
		const float *p = tess.xyz[i], *n = tess.normal[i];
		zglVertex3fv(p);
		zglVertex3f(p[0] + 2 * n[0], p[1] + 2 * n[1], p[2] + 2 * n[2]);
	}
	zglEnd();
	if (!depthTested) {
		zglDepthRange(0, 1);
	}
}

// Dynamic lights add to opaque batches only.
void RB_DlightPass(void)
{
	if (tess.dlightBits && tess.shader->sort <= SORT_OPAQUE) {
		RB_ProjectDlights();
	}
}

// Empties the batch before a drop leaves it, so that the next frame starts
// clean instead of tripping over the same sentinel again.
void RB_DropBatch(const char *message)
{
	tess.indexes[SHADER_MAX_INDEXES - 1] = 0;
	tess.xyz[SHADER_MAX_VERTEXES - 1][0] = 0;
	tess.numIndexes = 0;
	tess.numVertexes = 0;
	ri.Error(ERR_DROP, "%s", message);
}

}  // namespace

int R_SaturateToInt(double value)
{
	return Q_SaturateToInt(value);
}

// Keeps the low eight bits, so out-of-range values wrap instead of clamping: 300 gives 44 and -1
// gives 255. Callers that can leave 0..255 must clamp first.
byte R_FloatToColorByte(float value)
{
	return (byte)(R_SaturateToInt(value) & 0xff);
}

bool R_FiniteVec3(const vec3_t v)
{
	return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The limit is on magnitude, so negative scales pass; NaN and infinity do not.
bool R_SaneEntityScale(float scale)
{
	return std::isfinite(scale) && fabsf(scale) <= R_MAX_ENTITY_SCALE;
}

// Chooses the stage list, pass count and iterator together, since they must agree. Only the counts
// are reset, so vertex data from the last batch remains in the arrays.
void RB_BeginSurface(shader_t *shader, int fogNum)
{
	tess.numIndexes = 0;
	tess.numVertexes = 0;
	tess.shader = shader;
	tess.dlightBits = 0;
	tess.vertexColorsValid = r_vertexLight->integer || glConfig.hardwareType == HWTYPE_PERMEDIA2;
	const viewParameters_t &view = backEnd.viewParms;
	// Far-plane fog replaces the caller's fog number, except in 2D, when tess.noFarPlaneFog is
	// set, or for a sky in a view without extra planes. That flag is not reset here, so it must be
	// right before the call.
	if (view.farPlaneFogOn && !tess.noFarPlaneFog && (!shader->isSky || view.numExtraPlanes) &&
	    !backEnd.projection2D) {
		fogNum = FOG_FARPLANE;
	}
	tess.fogNum = fogNum;

	// With GL fog the unfogged stages are enough, because the iterator turns fog on as render
	// state.
	if (fogNum == FOG_FARPLANE && shader->allowGLFog && r_useglfog->integer) {
		tess.xstages = shader->stages;
		tess.numPasses = shader->numUnfoggedPasses;
		tess.currentStageIteratorFunc = RB_GLFogStageIteratorFunc;
		return;
	}
	if (fogNum == 0) {
		tess.xstages = shader->stages;
		tess.numPasses = shader->numUnfoggedPasses;
		tess.currentStageIteratorFunc = shader->optimalStageIterator;
		return;
	}
	if (fogNum == FOG_FARPLANE) {
		tess.xstages = shader->farPlaneStages;
		tess.numPasses = shader->numFarPlanePasses;
	} else {
		tess.xstages = shader->foggedStages;
		tess.numPasses = shader->numFoggedPasses;
	}
	// A fogged sky keeps its own iterator; other fogged shaders need the generic one, which
	// computes the fog densities.
	tess.currentStageIteratorFunc = shader->isSky ? shader->optimalStageIterator : RB_StageIteratorGeneric;
}

void RB_EndSurface(void)
{
	if (tess.numIndexes == 0) {
		return;
	}
	// The last slot of each array is a sentinel. RB_CheckOverflow keeps the counts strictly below
	// the limits, so a nonzero value there means that something wrote past the checked space.
	if (tess.indexes[SHADER_MAX_INDEXES - 1] != 0) {
		RB_DropBatch("RB_EndSurface() - SHADER_MAX_INDEXES hit");
		return;
	}
	if (tess.xyz[SHADER_MAX_VERTEXES - 1][0] != 0) {
		RB_DropBatch("RB_EndSurface() - SHADER_MAX_VERTEXES hit");
		return;
	}
	if (tess.shader == tr.shadowShader) {
		// The batch becomes a stencil shadow volume; it is never drawn.
		RB_ShadowTessEnd();
		tess.numIndexes = 0;
		return;
	}
	if (r_debugSort->integer && r_debugSort->value < tess.shader->sort) {
		return;
	}
	backEnd.pc.c_shaders++;
	backEnd.pc.c_vertexes += tess.numVertexes;
	backEnd.pc.c_indexes += tess.numIndexes;
	// Counts the indexes once per pass: 300 indexes in 2 passes add 600.
	backEnd.pc.c_totalIndexes += tess.numIndexes * tess.numPasses;
	if (tess.currentStageIteratorFunc) {
		tess.currentStageIteratorFunc();
	}
	// The overlays reuse the batch, so they must come before numIndexes is cleared.
	if (!(backEnd.refdef.sceneFlags & SCENEFLAG_NOWORLDMODEL) && !backEnd.projection2D) {
		if (r_showtris->integer) {
			RB_ShowTris(r_showtris->integer);
		}
		if (r_shownormals->integer) {
			DrawNormals(r_shownormals->integer > 1);
		}
	}
	tess.numIndexes = 0;
	GLimp_LogComment("----------\n");
}

// Call this before appending. A flush restarts the batch at vertex 0 with dlightBits cleared, so
// take base indexes from tess.numVertexes only afterwards.
void RB_CheckOverflow(int verts, int indexes)
{
	if (tess.numVertexes + verts < SHADER_MAX_VERTEXES && tess.numIndexes + indexes < SHADER_MAX_INDEXES) {
		return;
	}
	RB_EndSurface();
	// Checked after the flush: a request this large would not fit even into an empty batch.
	if (verts >= SHADER_MAX_VERTEXES) {
		ri.Error(ERR_DROP, "RB_CheckOverflow: verts > MAX (%d > %d)", verts, SHADER_MAX_VERTEXES);
	}
	if (indexes >= SHADER_MAX_INDEXES) {
		ri.Error(ERR_DROP, "RB_CheckOverflow: indices > MAX (%d > %d)", indexes, SHADER_MAX_INDEXES);
	}
	RB_BeginSurface(tess.shader, tess.fogNum);
}

void RB_DrawTessElements(int numIndexes, const unsigned *indexes)
{
	int mode = r_primitives->integer;
	// Automatic choice: glDrawElements where arrays can be locked, otherwise strips through
	// glArrayElement. Values outside 0..3 draw nothing.
	if (mode == 0) {
		mode = zglLockArraysEXT ? 2 : 1;
	}
	switch (mode) {
	case 2: zglDrawElements(GL_TRIANGLES, numIndexes, GL_UNSIGNED_INT, indexes); break;
	case 1: RB_DrawElementStrips(numIndexes, indexes, RB_EmitArrayElement); break;
	case 3: RB_DrawElementStrips(numIndexes, indexes, RB_EmitVertexImmediate); break;
	default: break;
	}
}

void RB_BindStageImage(const textureBundle_t *bundle)
{
	const int count = bundle->numImageAnimations;
	if (count <= 1) {
		GL_Bind(bundle->image[0]);
		return;
	}
	int index;
	if (bundle->frameFromEntity) {
		index = backEnd.currentEntity ? backEnd.currentEntity->e.frame : 0;
	} else {
		// Through a wide integer: a long-running clock must not overflow.
		const double scaled = std::floor((double)backEnd.shaderTime * bundle->imageAnimationSpeed * 1024.0);
		// At time 2.5 and speed 4 this gives frame 10. With 4 images that wraps to image 2, or
		// stays on image 3 when animMapOnce has bit 0 set.
		const double frames = std::floor(scaled / 1024.0);
		// Negative and NaN frames become 0, and large ones stop at INT_MAX, so the conversion to
		// int is always defined.
		index = frames < 0 || !(frames == frames) ? 0 : frames > INT_MAX ? INT_MAX : (int)frames;
	}
	if (bundle->animMapOnce & 1) {
		index = index >= count ? count - 1 : index;
	}
	// A negative entity frame counts back from the last image.
	index = ((index % count) + count) % count;
	GL_Bind(bundle->image[index]);
}

void RB_StageIteratorGeneric(void)
{
	shader_t *shader = tess.shader;
	// The densities are measured from tess.xyz, so they follow the deform step; they precede the
	// stages because the fog adjusters read them.
	RB_DeformTessGeometry();
	RB_CheckAlphaFogDensities();
	if (r_logFile->integer) {
		GLimp_LogComment(va("--- RB_StageIteratorGeneric( %s ) ---\n", shader->name));
	}
	GL_Cull(shader->cullType);
	if (shader->polygonOffset) {
		zglEnable(GL_POLYGON_OFFSET_FILL);
		zglPolygonOffset(r_offsetfactor->value, r_offsetunits->value);
	}
	const shaderStage_t *first = tess.xstages[0];
	// With several passes the colours and coordinates change between draws. Those arrays are
	// therefore disabled while locking, so that only positions are locked, and enabled again
	// afterwards.
	if (tess.numPasses > 1 || (first && first->multitextureEnv != MTENV_NONE)) {
		setArraysOnce = false;
		zglDisableClientState(GL_COLOR_ARRAY);
		zglDisableClientState(GL_TEXTURE_COORD_ARRAY);
	} else {
		setArraysOnce = true;
		zglEnableClientState(GL_COLOR_ARRAY);
		zglColorPointer(4, GL_UNSIGNED_BYTE, 0, tess.stageColors);
		zglEnableClientState(GL_TEXTURE_COORD_ARRAY);
		zglTexCoordPointer(2, GL_FLOAT, 0, tess.stageTexCoords[0]);
	}
	zglVertexPointer(3, GL_FLOAT, 16, tess.xyz);
	R_LockArrays();
	if (!setArraysOnce) {
		zglEnableClientState(GL_TEXTURE_COORD_ARRAY);
		zglEnableClientState(GL_COLOR_ARRAY);
	}
	RB_IterateStages();
	RB_DlightPass();
	R_UnlockArrays();
	if (shader->polygonOffset) {
		zglDisable(GL_POLYGON_OFFSET_FILL);
	}
}

// Draws a single stage with lighting as its colour. Coordinates come straight from the batch, so
// neither ComputeColors nor ComputeTexCoords runs.
void RB_StageIteratorVertexLitTextureUnfogged(void)
{
	shader_t *shader = tess.shader;
	const shaderStage_t *stage = tess.xstages[0];
	if (!stage) {
		return;
	}
	(backEnd.lightingFunc ? backEnd.lightingFunc : RB_CalcDiffuseColor)(tess.stageColors);
	if (r_logFile->integer) {
		GLimp_LogComment(va("--- RB_StageIteratorVertexLitTexturedUnfogged( %s ) ---\n", shader->name));
	}
	GL_Cull(shader->cullType);
	zglEnableClientState(GL_COLOR_ARRAY);
	zglEnableClientState(GL_TEXTURE_COORD_ARRAY);
	zglColorPointer(4, GL_UNSIGNED_BYTE, 0, tess.stageColors);
	// The 16-byte stride steps over two coordinate pairs per vertex; the second pair is the one
	// the lightmapped iterator gives to unit 1.
	zglTexCoordPointer(2, GL_FLOAT, 16, tess.texCoords[0][0]);
	zglVertexPointer(3, GL_FLOAT, 16, tess.xyz);
	R_LockArrays();
	RB_BindStageImage(&stage->bundle[0]);
	GL_State((unsigned)stage->stateBits);
	RB_DrawTessElements(tess.numIndexes, tess.indexes);
	RB_DlightPass();
	R_UnlockArrays();
}

void RB_StageIteratorLightmappedMultitextureUnfogged(void)
{
	shader_t *shader = tess.shader;
	const shaderStage_t *stage = tess.xstages[0];
	if (!stage || !zglActiveTextureARB) {
		return;
	}
	if (r_logFile->integer) {
		GLimp_LogComment(va("--- RB_StageIteratorLightmappedMultitextureUnfogged( %s ) ---\n", shader->name));
	}
	GL_Cull(shader->cullType);
	// The state is fixed here; the stage's own stateBits are not used.
	GL_State(GLS_DEPTHMASK_TRUE);
	zglVertexPointer(3, GL_FLOAT, 16, tess.xyz);
	zglEnableClientState(GL_COLOR_ARRAY);
	zglColorPointer(4, GL_UNSIGNED_BYTE, 0, tess.constantColor255);

	GL_SelectTexture(0);
	zglEnableClientState(GL_TEXTURE_COORD_ARRAY);
	zglTexCoordPointer(2, GL_FLOAT, 16, tess.texCoords[0][0]);
	RB_BindStageImage(&stage->bundle[0]);

	GL_SelectTexture(1);
	zglEnable(GL_TEXTURE_2D);
	GL_TexEnv(r_lightmap->integer ? GL_REPLACE : GL_MODULATE);
	RB_BindStageImage(&stage->bundle[1]);
	zglEnableClientState(GL_TEXTURE_COORD_ARRAY);
	zglTexCoordPointer(2, GL_FLOAT, 16, tess.texCoords[0][1]);

	// Everything can be locked at once, as no array changes before the draw.
	R_LockArrays();
	RB_DrawTessElements(tess.numIndexes, tess.indexes);
	// Unit 1 is switched off before the light pass, so that added light is not combined with the
	// lightmap.
	zglDisable(GL_TEXTURE_2D);
	zglDisableClientState(GL_TEXTURE_COORD_ARRAY);
	GL_SelectTexture(0);
	RB_DlightPass();
	R_UnlockArrays();
}

// The fog bit is forced only while the shader's own iterator runs; left set, it would carry over
// into later batches.
void RB_GLFogStageIteratorFunc(void)
{
	glState.forcedStateBits |= GLS_FOG;
	if (tess.shader->optimalStageIterator) {
		tess.shader->optimalStageIterator();
	}
	glState.forcedStateBits &= ~(unsigned)GLS_FOG;
}
