// What the client's UI tests share on the UI tests' recording host: the
// renderer table of the client drawing through the host's recording slots,
// and item names in the game state.
#pragma once

#include <cstring>
#include <string>

#include "client/cl_ref.h"
#include "client/client.h"
#include "ui/ui_public.h"

namespace uiclient {

// Call while uii still holds the host's recording table.
inline void UseRecordingRenderer()
{
	const uiimport_t recorders = uii;
	memset(&re, 0, sizeof(re));
	re.RegisterShaderNoMip = recorders.RegisterShaderNoMip;
	re.RefreshShaderNoMip = recorders.RefreshShaderNoMip;
	re.Set2DWindow = recorders.Set2DWindow;
	re.SetColor = recorders.SetColor;
	re.Scissor = recorders.Scissor;
	re.StretchPic = recorders.StretchPic;
	re.TilePic = recorders.TilePic;
	re.LoadFont = recorders.LoadFont;
	re.DrawString = recorders.DrawString;
	re.DrawBox = recorders.DrawBox;
	re.GetShaderWidth = recorders.GetShaderWidth;
	re.GetShaderHeight = recorders.GetShaderHeight;
	re.SavePerformanceCounters = []() {};
	re.AddBox = [](float, float, float, float) {};
}

// The name of item configstring 896 + item.
inline void SetItemName(int item, const std::string &name)
{
	gameState_t &gs = cl.gameState;
	if (!gs.dataCount) {
		gs.dataCount = 1;
	}
	gs.offsets[896 + item] = gs.dataCount;
	memcpy(gs.stringData + gs.dataCount, name.c_str(), name.size() + 1);
	gs.dataCount += (int)name.size() + 1;
}

}  // namespace uiclient
