// File-system costs that must not grow with the game data:
//  - opening a file by name among 10 packs of 1,000 entries against 1 pack
//    of 10 entries (the lookup is a hash per pack, not a directory search);
//  - reading a 1 MB deflated member against raw zlib inflation of the same
//    compressed bytes (goal: within 1.3x).
// The archives are written by tests/fixtures/pk3.py into a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "common/cvar.h"
#include "common/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures";

struct Installation {
	fs::path root;

	Installation()
	{
		using vexltest::JsonString;
		root = vexltest::MakeTempDir("bench_files");
		if (root.empty()) {
			std::abort();
		}
		const fs::path game = root / "base" / BASEGAME;
		fs::create_directories(game);
		fs::create_directories(root / "user" / BASEGAME);
		const std::string big = JsonString((game / "zbig.pk3").string());
		const std::string jobs = vexltest::JsonArray({
		    "[\"many\"," + JsonString((root / "small" / BASEGAME).string()) + ",\"one\",1,10]",
		    "[\"many\"," + JsonString(game.string()) + ",\"pak\",10,1000]",
		    "[\"write\"," + big + ",{\"members\":[{\"name\":\"big/words.txt\",\"words\":1048576}]}]",
		    "[\"member_raw\"," + big + ",\"big/words.txt\"," + JsonString((root / "words.deflate").string()) + "]",
		});
		vexltest::WriteText(root / "jobs.json", jobs);
		const std::string cmd = "python3 " + vexltest::ShellQuote((fixtures / "pk3.py").string()) + " batch " +
		                        vexltest::ShellQuote((root / "jobs.json").string());
		if (std::system(cmd.c_str()) != 0) {
			std::abort();
		}
	}

	~Installation() { fs::remove_all(root); }

	// Starts the file system on the game data below `base`.
	void Start(const fs::path &base) const
	{
		if (FS_Initialized()) {
			FS_Shutdown();
		}
		vexltest::SetGameDirs({base, "", root / "user", root / "user"});
		FS_Startup(BASEGAME);
	}
};

const Installation &Data()
{
	static Installation data;
	return data;
}

void OpenAndClose(benchmark::State &state, const std::vector<std::string> &names)
{
	size_t i = 0;
	for (auto _ : state) {
		fileHandle_t f;
		const int len = FS_FOpenFileRead(names[i].c_str(), &f, qfalse, qtrue);
		if (len < 0) {
			state.SkipWithError("file not found");
			break;
		}
		FS_FCloseFile(f);
		i = (i + 1) % names.size();
	}
}

// Names spread over every pack, the first-loaded (last-searched) one included.
std::vector<std::string> Names(int packs, int entries)
{
	std::vector<std::string> names;
	char name[64];
	for (int p = 0; p < packs; p++) {
		for (int e = 0; e < entries; e += entries / 10 > 0 ? entries / 10 : 1) {
			snprintf(name, sizeof(name), "%s%03d/file%04d.txt", packs == 1 ? "one" : "pak", p, e);
			names.push_back(name);
		}
	}
	return names;
}

void BM_OpenAmongOneSmallPack(benchmark::State &state)
{
	Data().Start(Data().root / "small");
	OpenAndClose(state, Names(1, 10));
}
BENCHMARK(BM_OpenAmongOneSmallPack);

void BM_OpenAmongTenLargePacks(benchmark::State &state)
{
	Data().Start(Data().root / "base");
	OpenAndClose(state, Names(10, 1000));
}
BENCHMARK(BM_OpenAmongTenLargePacks);

// The lookup alone, without the archive reads of opening.
void LookUp(benchmark::State &state, const std::vector<std::string> &names)
{
	size_t i = 0;
	for (auto _ : state) {
		if (FS_FileIsInPAK(names[i].c_str()) != 1) {
			state.SkipWithError("file not found");
			break;
		}
		i = (i + 1) % names.size();
	}
}

void BM_LookUpInOneSmallPack(benchmark::State &state)
{
	Data().Start(Data().root / "small");
	LookUp(state, Names(1, 10));
}
BENCHMARK(BM_LookUpInOneSmallPack);

void BM_LookUpInTenLargePacks(benchmark::State &state)
{
	Data().Start(Data().root / "base");
	LookUp(state, Names(10, 1000));
}
BENCHMARK(BM_LookUpInTenLargePacks);

void BM_ReadDeflatedMember(benchmark::State &state)
{
	Data().Start(Data().root / "base");
	for (auto _ : state) {
		void *buf;
		const int len = FS_ReadFile("big/words.txt", &buf);
		if (len != 1 << 20) {
			state.SkipWithError("wrong length");
			break;
		}
		benchmark::DoNotOptimize(buf);
		FS_FreeFile(buf);
	}
	state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_ReadDeflatedMember)->Unit(benchmark::kMicrosecond);

void BM_RawInflateSameBytes(benchmark::State &state)
{
	std::ifstream in(Data().root / "words.deflate", std::ios::binary);
	const std::string packed((std::istreambuf_iterator<char>(in)), {});
	std::vector<unsigned char> out(1 << 20);
	for (auto _ : state) {
		z_stream z = {};
		inflateInit2(&z, -MAX_WBITS);
		z.next_in = (Bytef *)packed.data();
		z.avail_in = (uInt)packed.size();
		z.next_out = out.data();
		z.avail_out = (uInt)out.size();
		if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != out.size()) {
			state.SkipWithError("inflate failed");
			break;
		}
		inflateEnd(&z);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_RawInflateSameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
