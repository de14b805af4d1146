// The command list between the front end and the back end, frame begin and
// end, and the performance counters.
#include "renderer/tr_local.h"

// Indexed by tr.smpFrame: the front end queues into one entry's command list until RE_EndFrame has
// issued it and toggled the frame.
frameData_t *backEndData[2];
// A snapshot of backEnd.pc taken by RE_SavePerformanceCounters, so the r_fps report can show the
// counts up to that moment beside the totals.
backEndCounters_t savedBackEndCounters;

// Kept for a render thread that the window layer never starts.
static int renderThreadActive;
static int c_blockedOnRender;
static int c_blockedOnMain;

// Reports the front end's counters (tr.pc) and the back end's (backEnd.pc), then clears both.
// Index counts are divided by 3 to give triangles.
void R_PerformanceCounters(void)
{
	const backEndCounters_t &pc = backEnd.pc;
	if (r_fps->integer) {
		ri.SetPerformanceCounters(pc.c_totalIndexes / 3, pc.c_vertexes, R_SumOfUsedImages(),
		                          savedBackEndCounters.c_totalIndexes / 3, savedBackEndCounters.c_vertexes,
		                          pc.c_characterlights);
	}
	const frontEndCounters_t &fe = tr.pc;
	switch (r_speeds->integer) {
	case 1:
		// The last figure is overdraw per pixel: c_overDraw over the window's area, so 614400 on a
		// 640x480 window (307200 pixels) prints 2.00.
		ri.Printf(PRINT_ALL, "%i/%i shaders/surfs %i leafs %i verts %i/%i tris %.2f mtex %.2f dc\n", pc.c_shaders,
		          pc.c_surfaces, fe.c_leafs, pc.c_vertexes, pc.c_indexes / 3, pc.c_totalIndexes / 3,
		          R_SumOfUsedImages() * 1e-6, pc.c_overDraw / (float)(glConfig.vidWidth * glConfig.vidHeight));
		break;
	case 2:
		ri.Printf(PRINT_ALL, "\a(patch) %i sin %i sclip  %i sout %i bin %i bclip %i bout\n", fe.c_sphere_cull_patch_in,
		          fe.c_sphere_cull_patch_clip, fe.c_sphere_cull_patch_out, fe.c_box_cull_patch_in,
		          fe.c_box_cull_patch_clip, fe.c_box_cull_patch_out);
		ri.Printf(PRINT_ALL, "\a(md3) %i sin %i sclip  %i sout %i bin %i bclip %i bout\n", fe.c_sphere_cull_md3_in,
		          fe.c_sphere_cull_md3_clip, fe.c_sphere_cull_md3_out, fe.c_box_cull_md3_in, fe.c_box_cull_md3_clip,
		          fe.c_box_cull_md3_out);
		break;
	case 3: ri.Printf(PRINT_ALL, "\aviewcluster: %i\n", tr.viewCluster); break;
	case 4:
		if (pc.c_dlightVertexes) {
			ri.Printf(PRINT_ALL, "\adlight srf:%i  culled:%i  verts:%i  tris:%i\n", fe.c_dlightSurfaces,
			          fe.c_dlightSurfacesCulled, pc.c_dlightVertexes, pc.c_dlightIndexes / 3);
			ri.Printf(PRINT_ALL, "\arealdlights maps:%i  texels:%i\n", fe.c_realDlightMaps, fe.c_realDlightTexels);
		}
		break;
	case 5: ri.Printf(PRINT_ALL, "\azFar: %.0f\n", tr.viewParms.zFar); break;
	case 6:
		ri.Printf(PRINT_ALL, "\aflare adds:%i tests:%i renders:%i\n", pc.c_flareAdds, pc.c_flareTests,
		          pc.c_flareRenders);
		break;
	default: break;
	}
	// Cleared whatever the cvars say, so that a report switched on later covers one interval and
	// not everything since startup.
	memset(&tr.pc, 0, sizeof(tr.pc));
	memset(&backEnd.pc, 0, sizeof(backEnd.pc));
}

void R_InitCommandBuffers(void)
{
	glConfig.smpActive = qfalse;
	if (r_smp->integer) {
		ri.Printf(PRINT_ALL, "Trying SMP acceleration...\n");
		if (GLimp_SpawnRenderThread(GLimp_RenderThreadWrapper)) {
			ri.Printf(PRINT_ALL, "...succeeded.\n");
			glConfig.smpActive = qtrue;
		} else {
			ri.Printf(PRINT_ALL, "...failed.\n");
		}
	}
}

void R_ShutdownCommandBuffers(void)
{
	// Clearing the flag makes a second shutdown do nothing, and keeps R_IssueRenderCommands from
	// waiting on the render thread afterwards.
	if (glConfig.smpActive) {
		GLimp_WakeRenderer(nullptr);
		glConfig.smpActive = qfalse;
	}
}

// Ends the current list, empties it and runs it on the spot. RE_EndFrame calls it once with
// counters on; R_SyncRenderThread may call it many times within a frame with counters off.
void R_IssueRenderCommands(int runPerformanceCounters)
{
	renderCommandList_t *cmdList = &backEndData[tr.smpFrame]->commands;
	// There is always room for the end marker.
	*(int *)(cmdList->cmds + cmdList->used) = RC_END_OF_LIST;
	// Only the count is reset. The bytes stay in place for RB_ExecuteRenderCommands below, and the
	// next command queued after that overwrites them from the start.
	cmdList->used = 0;

	if (glConfig.smpActive) {
		if (renderThreadActive) {
			c_blockedOnRender++;
			if (r_showSmp->integer) {
				ri.Printf(PRINT_ALL, "R");
			}
		} else {
			c_blockedOnMain++;
			if (r_showSmp->integer) {
				ri.Printf(PRINT_ALL, ".");
			}
		}
		GLimp_FrontEndSleep();
	}
	// Reported before the list runs, so the back end's figures cover the work done since the last
	// report, and this list counts toward the next one.
	if (runPerformanceCounters) {
		R_PerformanceCounters();
	}
	if (!r_skipBackEnd->integer) {
		RB_ExecuteRenderCommands(cmdList->cmds);
	}
}

// Runs everything queued so far, so that the caller can touch GL state directly without changing
// how earlier commands draw. Counters are left to accumulate until the end of the frame.
void R_SyncRenderThread(void)
{
	if (!tr.registered) {
		return;
	}
	R_IssueRenderCommands(qfalse);
}

// Reserves bytes at the end of the current list and returns their start, or null when the list is
// full; callers then drop their command. The 4 extra bytes keep room for the end marker that
// R_IssueRenderCommands writes.
void *R_GetCommandBuffer(int bytes)
{
	renderCommandList_t *cmdList = &backEndData[tr.smpFrame]->commands;
	// Compared in 64 bits so that no request size can wrap the sum.
	if ((long long)cmdList->used + bytes + 4 > MAX_RENDER_COMMANDS) {
		// A request that would not fit even in an empty list is an error in the caller, unlike a
		// list that is merely full at the moment.
		if (bytes > MAX_RENDER_COMMANDS - 4) {
			ri.Error(ERR_FATAL, "R_GetCommandBuffer: bad size %i", bytes);
		}
		return nullptr;
	}
	cmdList->used += bytes;
	// The count has already moved on, so the size is taken off again: with used at 100, a request
	// for 8 leaves used at 108 and returns cmds + 100.
	return cmdList->cmds + cmdList->used - bytes;
}

static void R_AddSurfCmd(renderCommand_t id, drawSurfEntry_t *list, int count)
{
	drawSurfsCommand_t *cmd = (drawSurfsCommand_t *)R_GetCommandBuffer(sizeof(*cmd));
	if (!cmd) {
		return;
	}
	drawSurfsCommand_t record;
	memset(&record, 0, sizeof(record));
	record.commandId = id;
	record.drawSurfs = list;
	record.numDrawSurfs = count;
	// Scene and view are stored by value, so the front end may set up another view before this one
	// is drawn. The surface list is stored as a pointer, so its entries must stay intact until the
	// command runs.
	record.scene = tr.refdef;
	record.viewParms = tr.viewParms;
	// The list's bytes carry no alignment promise: the record goes in by copy.
	memcpy(cmd, &record, sizeof(record));
}

void R_AddDrawSurfCmd(drawSurfEntry_t *list, int count)
{
	R_AddSurfCmd(RC_DRAW_SURFS, list, count);
}

void R_AddSpriteSurfCmd(drawSurfEntry_t *list, int count)
{
	R_AddSurfCmd(RC_SPRITE_SURFS, list, count);
}

static void R_QueueInt2(void *at, int a, int b)
{
	const int words[2] = {a, b};
	memcpy(at, words, sizeof(words));
}

void RE_BeginFrame(int stereoFrame)
{
	if (!tr.registered) {
		return;
	}
	glState.finishCalled = qfalse;
	tr.frameCount++;
	tr.frameSceneNum = 0;

	if (r_measureOverdraw->integer) {
		if (glConfig.stencilBits < 4) {
			ri.Printf(PRINT_ALL, "Warning: not enough stencil bits to measure overdraw: %d\n", glConfig.stencilBits);
			ri.Cvar_Set("r_measureOverdraw", "0");
			r_measureOverdraw->modified = qfalse;
		} else if (r_shadows->integer == 2) {
			ri.Printf(PRINT_ALL, "Warning: stencil shadows and overdraw measurement are mutually exclusive\n");
			ri.Cvar_Set("r_measureOverdraw", "0");
			r_measureOverdraw->modified = qfalse;
		} else {
			R_SyncRenderThread();
			zglEnable(GL_STENCIL_TEST);
			zglStencilMask(~0U);
			zglClearStencil(0U);
			zglStencilFunc(GL_ALWAYS, 0U, ~0U);
			// Both the depth-fail and depth-pass actions increment, so hidden fragments are
			// counted as well as visible ones.
			zglStencilOp(GL_KEEP, GL_INCR, GL_INCR);
		}
		r_measureOverdraw->modified = qfalse;
	} else {
		// Stencil testing is switched off only when the cvar has just changed, which spares a sync
		// in each ordinary frame.
		if (r_measureOverdraw->modified) {
			R_SyncRenderThread();
			zglDisable(GL_STENCIL_TEST);
		}
		r_measureOverdraw->modified = qfalse;
	}

	if (r_textureMode->modified) {
		R_SyncRenderThread();
		GL_TextureMode(r_textureMode->string);
		r_textureMode->modified = qfalse;
	}
	if (r_gamma->modified) {
		r_gamma->modified = qfalse;
		R_SyncRenderThread();
		R_SetColorMappings();
	}
	// The sync comes first so that errors raised by commands still in the queue are caught here
	// too.
	if (!r_ignoreGLErrors->integer) {
		R_SyncRenderThread();
		const GLenum err = zglGetError();
		if (err != GL_NO_ERROR) {
			ri.Error(ERR_FATAL, "RE_BeginFrame() - glGetError() failed (0x%x)!\n", err);
		}
	}

	void *cmd = R_GetCommandBuffer(sizeof(drawBufferCommand_t));
	if (!cmd) {
		return;
	}
	int buffer;
	if (glConfig.stereoEnabled) {
		if (stereoFrame == STEREO_LEFT) {
			buffer = GL_BACK_LEFT;
		} else if (stereoFrame == STEREO_RIGHT) {
			buffer = GL_BACK_RIGHT;
		} else {
			ri.Error(ERR_FATAL, "RE_BeginFrame: Stereo is enabled, but stereoFrame was %i", stereoFrame);
		}
	} else {
		if (stereoFrame != STEREO_MONO) {
			ri.Error(ERR_FATAL, "RE_BeginFrame: Stereo is disabled, but stereoFrame was %i", stereoFrame);
		}
		buffer = !Q_stricmp(r_drawBuffer->string, "GL_FRONT") ? GL_FRONT : GL_BACK;
	}
	R_QueueInt2(cmd, RC_DRAW_BUFFER, buffer);
}

void RE_EndFrame(int *frontEndMsec, int *backEndMsec)
{
	if (!tr.registered) {
		return;
	}
	void *cmd = R_GetCommandBuffer(sizeof(swapBuffersCommand_t));
	if (!cmd) {
		return;
	}
	const int id = RC_SWAP_BUFFERS;
	memcpy(cmd, &id, sizeof(id));

	R_IssueRenderCommands(qtrue);
	// Must follow the issue call, which finds its list through tr.smpFrame.
	R_ToggleSmpFrame();

	if (frontEndMsec) {
		*frontEndMsec = tr.frontEndMsec;
	}
	tr.frontEndMsec = 0;
	if (backEndMsec) {
		*backEndMsec = backEnd.backEndMsec;
	}
	// Both times are reset even when the caller passes null, so the next frame's times start from
	// zero.
	backEnd.backEndMsec = 0;
}

void RE_SavePerformanceCounters(void)
{
	savedBackEndCounters = backEnd.pc;
}
