// A started renderer whose front end looks down +x from the origin, with a
// projection that makes a sphere of radius r at distance d project to r / d,
// and a draw-surface list to read back what a model entity added.
#pragma once

#include <string>
#include <vector>

#include "tests/renderer/started_renderer.h"

namespace vexltest {

class ModelSurfaces : public StartedRenderer {
protected:
	std::vector<std::string> tikiJobs;

	void SetUp() override
	{
		StartedRenderer::SetUp();
		for (const char *cvar : {"r_lodbias 0", "r_lodscale 5", "r_nocull 1", "r_lerpmodels 1", "cg_shadows 1",
		                         "r_showlod 0", "r_showskel 0"}) {
			const std::string line = cvar;
			Cvar_Set(line.substr(0, line.find(' ')).c_str(), line.substr(line.find(' ') + 1).c_str());
		}
		tr.viewParms = viewParameters_t{};
		AxisClear(tr.viewParms.orientation.axis);
		tr.viewParms.projectionMatrix[5] = 1;
		tr.viewParms.projectionMatrix[11] = -1;
		tr.refdef.sceneFlags = SCENEFLAG_NOWORLDMODEL;
		tr.refdef.drawSurfs = backEndData[tr.smpFrame]->drawSurfs;
		tr.refdef.numDrawSurfs = 0;
		tr.shiftedEntityNum = 0;
		TIKI_Skel_boneindex = 0;
	}

	// A 2 x 2 texture of one colour, so that a shader of that name is not
	// the default one.
	void Texture(const std::string &name, const std::string &rgba = "200,100,50,255")
	{
		Run(FixtureWriter("tga.py") + " " + ShellQuote((Game() / (name + ".tga")).string()) + " 2 24 2 2 " + rgba);
	}

	// Queues a file of tiki.py: a binary kind with its fields, or text.
	void Tiki(const std::string &kind, const std::string &path, const std::string &fields)
	{
		tikiJobs.push_back("{\"kind\":\"" + kind + "\",\"out\":" + JsonString((Game() / path).string()) + "," +
		                   fields + "}");
	}
	void TikiText(const std::string &path, const std::string &text)
	{
		tikiJobs.push_back("{\"out\":" + JsonString((Game() / path).string()) + ",\"text\":" + JsonString(text) +
		                   "}");
	}
	void FlushTiki()
	{
		const fs::path file = env.Root() / "tiki_jobs.json";
		WriteText(file, JsonArray(tikiJobs));
		tikiJobs.clear();
		Run(FixtureWriter("tiki.py") + " batch " + ShellQuote(file.string()));
	}

	static renderEntity_t Entity(refHandle_t model)
	{
		renderEntity_t ent{};
		ent.e.reType = RT_MODEL;
		ent.e.hModel = model;
		ent.e.scale = 1;
		ent.e.crossblend_lerp = -1;
		ent.e.torso_crossblend_lerp = -1;
		AxisClear(ent.e.axis);
		for (int &tag : ent.e.bone_tag) {
			tag = -1;
		}
		return ent;
	}

	// The entity pass for one model entity.
	void Add(renderEntity_t *ent)
	{
		tr.currentEntity = ent;
		R_RotateForEntity(ent, &tr.viewParms, &tr.ori);
		tr.currentModel = R_GetModelByHandle(ent->e.hModel);
		switch (tr.currentModel->type) {
		case MOD_MD3: R_AddMD3Surfaces(ent); break;
		case MOD_MD4: R_AddAnimSurfaces(ent); break;
		case MOD_TIKI: R_AddTikiSurfaces(ent); break;
		default: FAIL() << "not a model entity";
		}
	}

	struct Added {
		std::string shader;
		drawSurfType_t *surface;
		int fog;
	};
	std::vector<Added> Surfaces() const
	{
		std::vector<Added> out;
		for (int i = 0; i < tr.refdef.numDrawSurfs; i++) {
			int entityNum, fogNum, dlight;
			shader_t *shader;
			R_DecomposeSort(tr.refdef.drawSurfs[i].sort, &entityNum, &shader, &fogNum, &dlight);
			out.push_back({shader->name, tr.refdef.drawSurfs[i].surface, fogNum});
		}
		return out;
	}
	std::vector<std::string> ShaderNames() const
	{
		std::vector<std::string> names;
		for (const Added &a : Surfaces()) {
			names.push_back(a.shader);
		}
		return names;
	}
	void ClearSurfaces() { tr.refdef.numDrawSurfs = 0; }
};

}  // namespace vexltest
