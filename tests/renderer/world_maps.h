// A started renderer that loads maps written by bspmap.py into its scratch
// game directory.
#pragma once

#include "tests/renderer/started_renderer.h"

namespace vexltest {

class WorldMapTest : public StartedRenderer {
protected:
	// Writes maps in one run: each job "NAME KIND [EDIT ...]" becomes maps/NAME.bsp.
	void WriteMaps(const std::vector<std::string> &jobs)
	{
		std::string cmd = FixtureWriter("bspmap.py") + " write";
		for (size_t i = 0; i < jobs.size(); i++) {
			const size_t space = jobs[i].find(' ');
			const std::string name = jobs[i].substr(0, space);
			const std::string rest = jobs[i].substr(space + 1);
			const size_t kindEnd = rest.find(' ');
			cmd += (i ? " -- " : " ") + rest.substr(0, kindEnd) + " " +
			       ShellQuote((Game() / "maps" / (name + ".bsp")).string());
			if (kindEnd != std::string::npos) {
				cmd += rest.substr(kindEnd);
			}
		}
		Run(cmd);
	}
	// The render map's floor and curve pictures, so that their shaders are
	// built from them with implicit stages.
	void WritePictures()
	{
		for (const char *name : {"floor", "curve"}) {
			Run(FixtureWriter("tga.py") + " " +
			    ShellQuote((Game() / "textures" / "demo" / (std::string(name) + ".tga")).string()) +
			    " 2 24 2 2 200,200,200,255");
		}
	}
	// Loads maps/NAME.bsp: "<none>", or the text of the drop error it ended in.
	std::string Load(const std::string &name)
	{
		const RendererError e = RendererErrorOf([&] { re->LoadWorldMap(("maps/" + name + ".bsp").c_str()); });
		if (e.level != -1) {
			EXPECT_EQ(e.level, ERR_DROP) << name;
		}
		return e.message;
	}

	struct MapCase {
		const char *job;
		const char *error;  // "<none>": the map loads
	};
	// Writes every case's map, then loads each in turn; a map that fails
	// leaves no world. A registration after each frees what the load took.
	void ExpectLoads(const std::vector<MapCase> &cases)
	{
		std::vector<std::string> jobs;
		for (const MapCase &c : cases) {
			jobs.push_back(c.job);
		}
		WriteMaps(jobs);
		for (const MapCase &c : cases) {
			const std::string job = c.job;
			EXPECT_EQ(Load(job.substr(0, job.find(' '))), c.error) << job;
			if (std::string(c.error) != "<none>") {
				EXPECT_EQ(tr.world, nullptr) << job;
			}
			re->BeginRegistration(&config);
		}
	}
};

}  // namespace vexltest
