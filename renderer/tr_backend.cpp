// The back end: the GL state cache in front of every state change, the
// execution of the command list and the view and surface-list drawing.
#include "renderer/tr_local.h"
#include "renderer/tr_world.h"
#include "renderer/tr_flare.h"
#include "renderer/tr_light.h"
#include "renderer/tr_shadows.h"

// Returns without a GL call when the unit's cached texture number already matches, so any code
// that binds a texture past this cache must also update currentTextures. A null image falls back
// to the default image, or to GL's texture 0 before that one exists. lastBoundFrame is stamped
// only when a bind really reaches GL: an image that simply stays bound keeps its older stamp.
void GL_Bind(renderImage_t *image)
{
	int texnum;
	if (!image) {
		ri.Printf(PRINT_WARNING, "GL_Bind: NULL image\n");
		texnum = tr.defaultImage ? tr.defaultImage->textureNumber : 0;
	} else {
		texnum = image->textureNumber;
	}
	// Under r_nobind every request becomes the same texture, so after the first bind on a unit the
	// comparison below filters out the rest.
	if (r_nobind->integer && tr.dlightImage) {
		texnum = tr.dlightImage->textureNumber;
	}
	if (glState.currentTextures[glState.currentTmu] == texnum) {
		return;
	}
	if (image) {
		image->lastBoundFrame = tr.frameCount;
	}
	glState.currentTextures[glState.currentTmu] = texnum;
	zglBindTexture(GL_TEXTURE_2D, texnum);
}

// Switches the server unit (binds, texture environment) and the client unit (texture coordinate
// arrays) together, so that the single currentTmu describes both. Only units 0 and 1 are accepted.
// A real switch calls the multitexture entry points, which is why GL_State tests for them before
// it visits both units.
void GL_SelectTexture(int unit)
{
	if (glState.currentTmu == unit) {
		return;
	}
	if (unit == 0) {
		zglActiveTextureARB(GL_TEXTURE0_ARB);
		GLimp_LogComment("glActiveTextureARB( GL_TEXTURE0_ARB )\n");
		zglClientActiveTextureARB(GL_TEXTURE0_ARB);
		GLimp_LogComment("glClientActiveTextureARB( GL_TEXTURE0_ARB )\n");
	} else if (unit == 1) {
		zglActiveTextureARB(GL_TEXTURE1_ARB);
		GLimp_LogComment("glActiveTextureARB( GL_TEXTURE1_ARB )\n");
		zglClientActiveTextureARB(GL_TEXTURE1_ARB);
		GLimp_LogComment("glClientActiveTextureARB( GL_TEXTURE1_ARB )\n");
	} else {
		ri.Error(ERR_DROP, "GL_SelectTexture: unit = %i", unit);
	}
	glState.currentTmu = unit;
}

// Both images must be non-null, unlike in GL_Bind; the two unnamed arguments are ignored. Unit 1
// is handled before unit 0, so a change on unit 0 leaves unit 0 selected. If only unit 1 changed,
// unit 1 stays selected, and if neither did, the selection is as the caller left it.
void GL_BindMultitexture(renderImage_t *image0, int, renderImage_t *image1, int)
{
	int texnum0 = image0->textureNumber;
	int texnum1 = image1->textureNumber;
	if (r_nobind->integer && tr.dlightImage) {
		texnum0 = texnum1 = tr.dlightImage->textureNumber;
	}
	if (glState.currentTextures[1] != texnum1) {
		GL_SelectTexture(1);
		image1->lastBoundFrame = tr.frameCount;
		glState.currentTextures[1] = texnum1;
		zglBindTexture(GL_TEXTURE_2D, texnum1);
	}
	if (glState.currentTextures[0] != texnum0) {
		GL_SelectTexture(0);
		image0->lastBoundFrame = tr.frameCount;
		glState.currentTextures[0] = texnum0;
		zglBindTexture(GL_TEXTURE_2D, texnum0);
	}
}

// The cache holds the requested cull type, not the GL face, because a mirror view reverses the
// winding. FACECULL_BACK culls GL_BACK in a normal view and GL_FRONT in a mirror. The same type
// can therefore need another GL call in the next view, and RB_BeginDrawingView resets the cache
// for that.
void GL_Cull(int cullType)
{
	if (glState.faceCulling == cullType) {
		return;
	}
	glState.faceCulling = cullType;
	if (cullType == FACECULL_NONE) {
		zglDisable(GL_CULL_FACE);
		return;
	}
	zglEnable(GL_CULL_FACE);
	const bool back = cullType == FACECULL_BACK;
	zglCullFace(back != (backEnd.viewParms.isMirror != 0) ? GL_BACK : GL_FRONT);
}

// The mode is cached for each unit and applies to the one now selected, so GL_SelectTexture has to
// come first. The check on env stands before the cache write to keep an unknown mode out of the
// cache.
void GL_TexEnv(int env)
{
	if (env == glState.texEnv[glState.currentTmu]) {
		return;
	}
	switch (env) {
	case GL_ADD:
	case GL_REPLACE:
	case GL_MODULATE:
	case GL_DECAL:
	case GL_TEXENV_COMBINE4:
	case GL_COMBINE_EXT: break;
	default: ri.Error(ERR_DROP, "GL_TexEnv: invalid env '%d' passed\n", env);
	}
	glState.texEnv[glState.currentTmu] = env;
	zglTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLfloat)env);
}

// Indexed by the source blend field of a state word. Entry 0 only fills the place of "no
// blending", and the entries after 9 are zero; GL_State refuses both kinds before the lookup.
static const GLenum srcBlendFactors[16] = {0,
                                           GL_ZERO,
                                           GL_ONE,
                                           GL_DST_COLOR,
                                           GL_ONE_MINUS_DST_COLOR,
                                           GL_SRC_ALPHA,
                                           GL_ONE_MINUS_SRC_ALPHA,
                                           GL_DST_ALPHA,
                                           GL_ONE_MINUS_DST_ALPHA,
                                           GL_SRC_ALPHA_SATURATE};
// Not the same order as the source table: 3 and 4 select the source colour here and the
// destination colour there, and there is no saturate entry, so the last valid index is 8.
static const GLenum dstBlendFactors[16] = {0,
                                           GL_ZERO,
                                           GL_ONE,
                                           GL_SRC_COLOR,
                                           GL_ONE_MINUS_SRC_COLOR,
                                           GL_SRC_ALPHA,
                                           GL_ONE_MINUS_SRC_ALPHA,
                                           GL_DST_ALPHA,
                                           GL_ONE_MINUS_DST_ALPHA};

// Programs the combiner of the selected unit but does not turn it on; that takes
// GL_TexEnv(GL_COMBINE_EXT), which GL_State calls afterwards. With a primary alpha of 0.25 the
// result is a quarter primary colour and three quarters texture.
void GL_SetInterpolateCombine(void)
{
	// Primary colour x primary alpha + texture x (1 - primary alpha).
	zglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_EXT, GL_INTERPOLATE_EXT);
	zglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_EXT, GL_MODULATE);
	zglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_EXT, GL_PRIMARY_COLOR_EXT);
	zglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_EXT, GL_SRC_COLOR);
	zglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_EXT, GL_TEXTURE);
	zglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_EXT, GL_SRC_COLOR);
	zglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_EXT, GL_PRIMARY_COLOR_EXT);
	zglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_EXT, GL_SRC_ALPHA);
}

// In GL the wrap mode belongs to the bound texture object, not to the unit, so this changes
// whatever texture is bound on the selected unit at the time.
static void GL_SetWrap(GLenum mode)
{
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLfloat)mode);
	zglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLfloat)mode);
}

// Compares the wanted word with the cached one by exclusive or and sends only the groups whose
// bits differ. Going from the word of RB_SetGL2D to plain GLSTATE_DEPTHMASK_TRUE, with nothing
// forced, turns blending off, depth writes on and the depth test on, and makes no alpha test, fog
// or wrap call.
void GL_State(unsigned stateBits)
{
	const unsigned requested = stateBits | glState.forcedStateBits;
	const unsigned diff = requested ^ glState.stateBits;
	if (!diff) {
		return;
	}
	// Checked before any GL call, so that a refused word leaves the cache
	// describing GL exactly.
	GLenum srcFactor = 0, dstFactor = 0;
	// Blending needs both factors or neither. Source 5 with destination 6 gives GL_SRC_ALPHA and
	// GL_ONE_MINUS_SRC_ALPHA; a source with the destination field left at 0 is an error, while
	// both at 0 means blending off.
	if ((diff & (GLSTATE_SRCBLEND_BITS | GLSTATE_DSTBLEND_BITS)) &&
	    (stateBits & (GLSTATE_SRCBLEND_BITS | GLSTATE_DSTBLEND_BITS))) {
		const unsigned src = stateBits & GLSTATE_SRCBLEND_BITS;
		const unsigned dst = (stateBits & GLSTATE_DSTBLEND_BITS) >> 4;
		if (src < 1 || src > 9) {
			ri.Error(ERR_DROP, "GL_State: invalid src blend state bits\n");
		}
		if (dst < 1 || dst > 8) {
			ri.Error(ERR_DROP, "GL_State: invalid dst blend state bits\n");
		}
		srcFactor = srcBlendFactors[src];
		dstFactor = dstBlendFactors[dst];
	}

	if (diff & GLSTATE_DEPTHFUNC_EQUAL) {
		zglDepthFunc(stateBits & GLSTATE_DEPTHFUNC_EQUAL ? GL_EQUAL : GL_LEQUAL);
	}
	if (diff & (GLSTATE_SRCBLEND_BITS | GLSTATE_DSTBLEND_BITS)) {
		if (stateBits & (GLSTATE_SRCBLEND_BITS | GLSTATE_DSTBLEND_BITS)) {
			zglEnable(GL_BLEND);
			zglBlendFunc(srcFactor, dstFactor);
		} else {
			zglDisable(GL_BLEND);
		}
	}
	if (diff & GLSTATE_DEPTHMASK_TRUE) {
		zglDepthMask(stateBits & GLSTATE_DEPTHMASK_TRUE ? GL_TRUE : GL_FALSE);
	}
	if (diff & GLSTATE_POLYMODE_LINE) {
		zglPolygonMode(GL_FRONT_AND_BACK, stateBits & GLSTATE_POLYMODE_LINE ? GL_LINE : GL_FILL);
	}
	if (diff & GLSTATE_DEPTHTEST_DISABLE) {
		if (stateBits & GLSTATE_DEPTHTEST_DISABLE) {
			zglDisable(GL_DEPTH_TEST);
		} else {
			zglEnable(GL_DEPTH_TEST);
		}
	}
	if (diff & GLSTATE_TEXENV_BITS) {
		if (stateBits & GLSTATE_TEXENV_COMBINE4) {
			GL_TexEnv(GL_TEXENV_COMBINE4);
		} else if (stateBits & GLSTATE_TEXENV_INTERPOLATE) {
			// The marker records that the interpolate setup is already loaded and saves its eight
			// calls. Code that loads another combiner setup has to change the marker, or this
			// setup would be skipped when it is next needed.
			if (glState.combineMarker != COMBINE_MARKER_INTERPOLATE) {
				GL_SetInterpolateCombine();
				glState.combineMarker = COMBINE_MARKER_INTERPOLATE;
			}
			GL_TexEnv(GL_COMBINE_EXT);
		} else {
			GL_TexEnv(GL_MODULATE);
		}
	}
	if (diff & GLSTATE_ATEST_BITS) {
		switch (stateBits & GLSTATE_ATEST_BITS) {
		case 0: zglDisable(GL_ALPHA_TEST); break;
		case GLSTATE_ATEST_GT_0:
			zglEnable(GL_ALPHA_TEST);
			zglAlphaFunc(GL_GREATER, 0.0f);
			break;
		case GLSTATE_ATEST_LT_HALF:
			zglEnable(GL_ALPHA_TEST);
			zglAlphaFunc(GL_LESS, 0.5f);
			break;
		case GLSTATE_ATEST_GE_HALF:
			zglEnable(GL_ALPHA_TEST);
			zglAlphaFunc(GL_GEQUAL, 0.5f);
			break;
		default: break;
		}
	}
	if (diff & GLSTATE_CLAMP) {
		const GLenum mode = stateBits & GLSTATE_CLAMP ? GL_CLAMP : GL_REPEAT;
		if (zglActiveTextureARB) {
			// Both units' textures get the new wrap mode. The caller's unit is remembered and
			// selected again, since its later binds and texture environment calls depend on it.
			const int unit = glState.currentTmu;
			GL_SelectTexture(0);
			GL_SetWrap(mode);
			GL_SelectTexture(1);
			GL_SetWrap(mode);
			GL_SelectTexture(unit);
		} else {
			GL_SetWrap(mode);
		}
	}
	// Fog is switched by the forced bits alone; a fog bit in the caller's word does not enable it.
	if (diff & GLSTATE_FOG) {
		if (glState.forcedStateBits & GLSTATE_FOG) {
			zglEnable(GL_FOG);
		} else {
			zglDisable(GL_FOG);
		}
	}
	glState.stateBits = requested;
}

// Sets up one unit per pixel with the origin at the top left: the bottom and top arguments of
// glOrtho are swapped, so y grows downwards. The state word has no depth mask bit, so 2D drawing
// neither tests nor writes depth. Viewport and scissor are reset as well, because the last view
// may have covered only part of the window.
void RB_SetGL2D(void)
{
	backEnd.projection2D = qtrue;
	zglViewport(0, 0, glConfig.vidWidth, glConfig.vidHeight);
	zglScissor(0, 0, glConfig.vidWidth, glConfig.vidHeight);
	zglMatrixMode(GL_PROJECTION);
	zglLoadIdentity();
	zglOrtho(0, glConfig.vidWidth, glConfig.vidHeight, 0, 0, 1);
	zglMatrixMode(GL_MODELVIEW);
	zglLoadIdentity();
	GL_State(GLSTATE_DEPTHTEST_DISABLE | GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA);
	GL_Cull(FACECULL_NONE);
}

// Draws the images in a grid of 20 columns and 15 rows. At 640x480 a cell is 32x32, so image 45
// lands in column 5, row 2, at (160, 64). Images from number 300 on fall below the window.
void RB_ShowImages(int quiet)
{
	RB_SetGL2D();
	zglClear(GL_COLOR_BUFFER_BIT);
	// Waits for earlier GL work so that it is not counted; the glFinish after the loop makes the
	// measured time include the drawing itself.
	zglFinish();
	const int start = ri.Milliseconds();
	const int cellW = glConfig.vidWidth / 20;
	const int cellH = glConfig.vidHeight / 15;
	for (int i = 0; i < tr.numImages; i++) {
		renderImage_t *image = &tr.images[i];
		float w = (float)cellW, h = (float)cellH;
		const float x = (float)(i % 20 * cellW), y = (float)(i / 20 * cellH);
		// Mode 2 shows relative sizes, with 512 texels filling a cell: a 256x128 upload covers
		// half its width and a quarter of its height, and a 1024 wide one runs into the next cell.
		if (r_showImages->integer == 2) {
			w *= image->uploadWidth / 512.0f;
			h *= image->uploadHeight / 512.0f;
		}
		GL_Bind(image);
		zglBegin(GL_QUADS);
		zglTexCoord2f(0, 0);
		zglVertex2f(x, y);
		zglTexCoord2f(1, 0);
		zglVertex2f(x + w, y);
		zglTexCoord2f(1, 1);
		zglVertex2f(x + w, y + h);
		zglTexCoord2f(0, 1);
		zglVertex2f(x, y + h);
		zglEnd();
	}
	zglFinish();
	if (!quiet) {
		ri.Printf(PRINT_DEVELOPER, "%i msec to draw all images\n", ri.Milliseconds() - start);
	}
}

void RB_BeginDrawingView(void)
{
	// finishCalled decides whether RB_SwapBuffers still calls glFinish. With r_finish at 1 the
	// wait happens here, once while the flag is clear; with 0 the flag is set without waiting, so
	// the swap does not wait either.
	if (r_finish->integer == 1 && !glState.finishCalled) {
		zglFinish();
		glState.finishCalled = qtrue;
	}
	if (r_finish->integer == 0) {
		glState.finishCalled = qtrue;
	}
	backEnd.projection2D = qfalse;
	const viewParameters_t &vp = backEnd.viewParms;
	zglMatrixMode(GL_PROJECTION);
	zglLoadMatrixf(vp.projectionMatrix);
	zglMatrixMode(GL_MODELVIEW);
	zglViewport(vp.viewportX, vp.viewportY, vp.viewportWidth, vp.viewportHeight);
	// glClear obeys the scissor box, so the clears below stay inside this view and spare the rest
	// of the window.
	zglScissor(vp.viewportX, vp.viewportY, vp.viewportWidth, vp.viewportHeight);
	// Has to come before the clear: glClear leaves the depth buffer untouched while depth writes
	// are off, as they are after RB_SetGL2D.
	GL_State(GLSTATE_DEPTHMASK_TRUE);

	GLbitfield clearBits = GL_DEPTH_BUFFER_BIT;
	if (r_measureOverdraw->integer || r_shadows->integer == 2) {
		clearBits |= GL_STENCIL_BUFFER_BIT;
	}
	if (!(backEnd.refdef.sceneFlags & SCENEFLAG_NOWORLDMODEL)) {
		// Once a sky portal or a portal view has been drawn, clearing to the far plane colour
		// would wipe it out.
		if (vp.farplane_distance != 0 && !tr.skyPortalDrawn && !tr.portalsDrawn) {
			clearBits |= GL_COLOR_BUFFER_BIT;
			zglClearColor(vp.farplane_color[0] * tr.identityLight, vp.farplane_color[1] * tr.identityLight,
			              vp.farplane_color[2] * tr.identityLight, 0);
		} else if (r_fastsky->integer) {
			clearBits |= GL_COLOR_BUFFER_BIT;
			zglClearColor(0.8f, 0.7f, 0.4f, 1.0f);
		}
	}
	zglClear(clearBits);

	if (backEnd.refdef.sceneFlags & SCENEFLAG_GREYCLEAR) {
		// The grey level climbs from 0 to 1 over 256 steps of the scene time and starts again:
		// time 1000 gives 1000 & 255 = 232, a level of about 0.91.
		const float v = (backEnd.refdef.time & 255) / 255.0f;
		zglClearColor(v, v, v, 1);
		zglClear(GL_COLOR_BUFFER_BIT);
		backEnd.greyCleared = qtrue;
		return;
	}
	backEnd.greyCleared = qfalse;
	// Makes the next GL_Cull reach GL. The mirror flag may differ from the last view's, and a
	// cached type that still matched would keep the wrong face culled.
	glState.faceCulling = -1;
	backEnd.skyDrawn = qfalse;
	if (vp.isPortal) {
		// Turns the view's axes (forward, left, up) into GL's eye axes: x goes to -z, y to -x and
		// z to y.
		static const float flipMatrix[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
		const viewOrientation_t &o = vp.orientation;
		const plane_t &p = vp.portalPlane;
		GLdouble plane[4];
		// The portal plane expressed in the view's own axes. plane[3] is the view origin's signed
		// distance from it: normal (1, 0, 0), dist 100 and an origin at x = 150 give 50. GL keeps
		// the side where the plane equation is not negative, the side the normal points to.
		plane[0] = DotProduct(o.axis[0], p.normal);
		plane[1] = DotProduct(o.axis[1], p.normal);
		plane[2] = DotProduct(o.axis[2], p.normal);
		plane[3] = DotProduct(p.normal, o.origin) - p.dist;
		// glClipPlane transforms the plane by the modelview matrix current at the call, so only
		// the axis flip may be loaded here. The drawing code loads its own matrix afterwards.
		zglLoadMatrixf(flipMatrix);
		zglClipPlane(GL_CLIP_PLANE0, plane);
		zglEnable(GL_CLIP_PLANE0);
	} else {
		zglDisable(GL_CLIP_PLANE0);
	}
}

// The shader, fog and dynamic-light mask of a list entry: a sprite carries
// its own, every other entry its key.
static void RB_DecomposeEntry(const drawSurfEntry_t &entry, int *entityNum, shader_t **shader, int *fogNum,
                              int *dlightMap)
{
	if (*entry.surface == SF_SPRITE) {
		// The unsigned cast catches negative indices too: -1 turns into a huge number and fails
		// the range test. Such an index, or an empty slot in the sorted list, ends up as the
		// default shader.
		const renderSprite_t *sprite = (const renderSprite_t *)entry.surface;
		*shader = (unsigned)sprite->shader < MAX_SHADERS ? tr.sortedShaders[sprite->shader] : nullptr;
		if (!*shader) {
			*shader = tr.defaultShader;
		}
		*entityNum = ENTITYNUM_WORLD;
		*fogNum = sprite->fogNum;
		*dlightMap = 0;
		return;
	}
	R_DecomposeSort(entry.sort, entityNum, shader, fogNum, dlightMap);
}

// Makes an entity of the list current: its shader time, its space, the
// dynamic lights in that space and its depth range. Returns whether it
// draws in the near depth range.
static bool RB_SetCurrentEntity(int entityNum)
{
	bool nearRange = false;
	// Keys name the scene's entities; anything else draws as the world.
	if (entityNum != ENTITYNUM_WORLD && entityNum < backEnd.refdef.num_entities) {
		backEnd.currentEntity = &backEnd.refdef.entities[entityNum];
		// Shader time counts from the entity's own start: at scene time 12.5 an entity with
		// shaderTime 10 animates at 2.5.
		backEnd.shaderTime = backEnd.refdef.floatTime - backEnd.currentEntity->e.shaderTime;
		R_RotateForEntity(backEnd.currentEntity, &backEnd.viewParms, &backEnd.ori);
		nearRange = (backEnd.currentEntity->e.renderfx & RENDERFX_NEAR_DEPTHRANGE) != 0;
		// Relies on backEnd.ori, which R_RotateForEntity has just been given to fill; the lights
		// are moved into that space.
		if (backEnd.currentEntity->needDlights) {
			R_TransformDlights(backEnd.refdef.num_dlights, backEnd.refdef.dlights, &backEnd.ori);
		}
	} else {
		backEnd.currentEntity = &tr.worldEntity;
		backEnd.shaderTime = backEnd.refdef.floatTime;
		backEnd.ori = backEnd.viewParms.world;
		// The front end left each light in the space of the last brush
		// model it tested.
		R_TransformDlights(backEnd.refdef.num_dlights, backEnd.refdef.dlights, &backEnd.ori);
	}
	zglLoadMatrixf(backEnd.ori.modelMatrix);
	return nearRange;
}

// Surfaces sorted by key are batched while shader, fog and dynamic-light
// mask stay; an entity change reloads the model matrix and breaks the batch
// only for shaders that cannot merge entities.
void RB_RenderDrawSurfList(drawSurfEntry_t *drawSurfs, int numDrawSurfs)
{
	// Entities and sprites overwrite the shader time in the loop, so the caller's value is put
	// back at the end.
	const float originalTime = backEnd.shaderTime;
	RB_BeginDrawingView();
	backEnd.currentEntity = &tr.worldEntity;
	backEnd.pc.c_surfaces += numDrawSurfs;

	shader_t *oldShader = nullptr;
	// -1 matches no entity, so the first entry that gets past the key comparison loads a model
	// matrix. This matters because RB_BeginDrawingView may have left the portal's flip matrix
	// loaded.
	int oldFogNum = -1, oldEntityNum = -1, oldDlightMap = -1;
	unsigned oldSort = ~0u;
	bool nearRange = false;
	for (int i = 0; i < numDrawSurfs; i++) {
		const drawSurfEntry_t &entry = drawSurfs[i];
		const bool sprite = *entry.surface == SF_SPRITE;
		// An equal key means the same shader, entity, fog and light mask, so the surface just
		// joins the open batch. A sprite keeps its shader and fog outside the key and has to be
		// looked at every time.
		if (entry.sort == oldSort && !sprite) {
			rb_surfaceTable[*entry.surface](entry.surface);
			continue;
		}
		oldSort = entry.sort;
		int entityNum, fogNum, dlightMap;
		shader_t *shader;
		RB_DecomposeEntry(entry, &entityNum, &shader, &fogNum, &dlightMap);

		bool newBatch = false;
		if (shader != oldShader || fogNum != oldFogNum || dlightMap != oldDlightMap ||
		    (shader->flags & SHADER_ANIMMAP) || (entityNum != oldEntityNum && !shader->entityMergable)) {
			// The open batch is drawn before the entity changes below, while the matrix, shader
			// time and depth range it was built for are still in force.
			if (oldShader) {
				RB_EndSurface();
			}
			RB_BeginSurface(shader, fogNum);
			oldShader = shader;
			oldFogNum = fogNum;
			oldDlightMap = dlightMap;
			newBatch = true;
		}
		if (entityNum != oldEntityNum) {
			backEnd.lightingFunc = nullptr;
			newBatch = true;
			const bool wantNear = RB_SetCurrentEntity(entityNum);
			// Squeezes the entity into the front 0.3 of the depth range: a fragment at depth 0.9
			// is stored as 0.27 and so hides world geometry stored beyond that. GL is called only
			// when the range changes.
			if (wantNear != nearRange) {
				zglDepthRange(0, wantNear ? 0.3 : 1);
				nearRange = wantNear;
			}
			oldEntityNum = entityNum;
		}
		if (newBatch && backEnd.currentEntity->e.tikiData && shader->hasLightingDiffuse) {
			R_Sphere_SetupEntity();
		}
		// Must follow RB_SetCurrentEntity, which sets the world's time for a sprite's entity
		// number.
		if (sprite) {
			backEnd.shaderTime = backEnd.refdef.floatTime - ((const renderSprite_t *)entry.surface)->shaderTime;
		}
		rb_surfaceTable[*entry.surface](entry.surface);
	}
	// Nothing inside the loop closes the last batch. An empty list never opened one, and oldShader
	// is then still null.
	if (oldShader) {
		RB_EndSurface();
	}
	backEnd.shaderTime = originalTime;
	zglLoadMatrixf(backEnd.viewParms.world.modelMatrix);
	if (nearRange) {
		zglDepthRange(0, 1);
	}
	// Shadows and flares come after the whole list, with the world matrix and the full depth range
	// back in place.
	RB_ShadowFinish();
	RB_RenderFlares();
	R_DrawLensFlares();
}

// Draws into the view already set up: it does not call RB_BeginDrawingView, so nothing is cleared
// and viewport and projection stay. Batches break on a change of shader or on an animated one, and
// everything is drawn as the world entity.
void RB_RenderSpriteSurfList(drawSurfEntry_t *drawSurfs, int numDrawSurfs)
{
	const float originalTime = backEnd.shaderTime;
	backEnd.currentEntity = &tr.worldEntity;
	backEnd.pc.c_surfaces += numDrawSurfs;
	backEnd.ori = backEnd.viewParms.world;
	shader_t *oldShader = nullptr;
	for (int i = 0; i < numDrawSurfs; i++) {
		int entityNum, fogNum, dlightMap;
		shader_t *shader;
		RB_DecomposeEntry(drawSurfs[i], &entityNum, &shader, &fogNum, &dlightMap);
		if (shader != oldShader || (shader->flags & SHADER_ANIMMAP)) {
			if (oldShader) {
				RB_EndSurface();
			}
			RB_BeginSurface(shader, fogNum);
			oldShader = shader;
		}
		zglLoadMatrixf(backEnd.ori.modelMatrix);
		if (*drawSurfs[i].surface == SF_SPRITE) {
			backEnd.shaderTime =
			    backEnd.refdef.floatTime - ((const renderSprite_t *)drawSurfs[i].surface)->shaderTime;
		}
		rb_surfaceTable[*drawSurfs[i].surface](drawSurfs[i].surface);
	}
	if (oldShader) {
		RB_EndSurface();
	}
	backEnd.shaderTime = originalTime;
	zglLoadMatrixf(backEnd.viewParms.world.modelMatrix);
}

// Copies the record out, which works whatever its alignment in the command buffer, and returns the
// address just past it, where RB_ExecuteRenderCommands reads the next id.
static const void *RB_SurfsCommand(const void *data, bool sprites)
{
	drawSurfsCommand_t cmd;
	memcpy(&cmd, data, sizeof(cmd));
	// Surfaces still waiting belong to the previous view or to 2D drawing, and have to be drawn
	// before the scene and view parameters are replaced.
	if (tess.numIndexes) {
		RB_EndSurface();
	}
	backEnd.refdef = cmd.scene;
	backEnd.viewParms = cmd.viewParms;
	if (sprites) {
		RB_RenderSpriteSurfList(cmd.drawSurfs, cmd.numDrawSurfs);
	} else {
		RB_RenderDrawSurfList(cmd.drawSurfs, cmd.numDrawSurfs);
	}
	return (const byte *)data + sizeof(cmd);
}

static const void *RB_DrawBuffer(const void *data)
{
	drawBufferCommand_t cmd;
	memcpy(&cmd, data, sizeof(cmd));
	zglDrawBuffer(cmd.buffer);
	// Fills the buffer with a loud pink, so areas that nothing draws over stand out.
	if (r_clear->integer) {
		zglClearColor(1, 0, 0.5f, 1);
		zglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	}
	return (const byte *)data + sizeof(cmd);
}

// Pending surfaces go out first, then the image grid on top. The stencil buffer is read before
// GLimp_EndFrame, since the back buffers' contents cannot be relied on after a swap.
static const void *RB_SwapBuffers(const void *data)
{
	if (tess.numIndexes) {
		RB_EndSurface();
	}
	if (r_showImages->integer) {
		RB_ShowImages(qfalse);
	}
	if (r_measureOverdraw->integer) {
		const int size = glConfig.vidWidth * glConfig.vidHeight;
		byte *stencil = (byte *)ri.Hunk_AllocateTempMemory(size);
		// Rows are packed: a width that is not a multiple of four must not
		// make GL write past the block.
		zglPixelStorei(GL_PACK_ALIGNMENT, 1);
		zglReadPixels(0, 0, glConfig.vidWidth, glConfig.vidHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
		// Each pixel adds up to 255, and 4096x2160 pixels could reach 2,256,076,800, more than a
		// 32-bit int holds.
		long long sum = 0;
		for (int i = 0; i < size; i++) {
			sum += stencil[i];
		}
		backEnd.pc.c_overDraw += (float)sum;
		ri.Hunk_FreeTempMemory(stencil);
	}
	if (!glState.finishCalled) {
		zglFinish();
	}
	GLimp_LogComment("***************** RB_SwapBuffers *****************\n\n\n");
	GLimp_EndFrame();
	backEnd.projection2D = qfalse;
	return (const byte *)data + sizeof(swapBuffersCommand_t);
}

// Walks records that each begin with an int id. The id is only peeked at: a handler gets the
// record from its start and returns the address of the next one. The walk ends at RC_END_OF_LIST
// or at an unknown id, so every list has to be terminated.
void RB_ExecuteRenderCommands(const void *data)
{
	const int start = ri.Milliseconds();
	// Selects buffer 1 only when r_smp is on and the list is not the one stored in buffer 0;
	// otherwise it is 0.
	backEnd.smpFrame = r_smp->integer && data != backEndData[0]->commands.cmds ? 1 : 0;
	while (1) {
		int id;
		memcpy(&id, data, sizeof(id));
		switch (id) {
		case RC_DRAW_SURFS: data = RB_SurfsCommand(data, false); break;
		case RC_SPRITE_SURFS: data = RB_SurfsCommand(data, true); break;
		case RC_DRAW_BUFFER: data = RB_DrawBuffer(data); break;
		case RC_SWAP_BUFFERS: data = RB_SwapBuffers(data); break;
		case RC_END_OF_LIST:
			backEnd.backEndMsec += ri.Milliseconds() - start;
			return;
		default:
			// The record's size is unknown, so nothing after it can be read.
			ri.Printf(PRINT_DEVELOPER, "Unknown render command %i\n", id);
			backEnd.backEndMsec += ri.Milliseconds() - start;
			return;
		}
	}
}
