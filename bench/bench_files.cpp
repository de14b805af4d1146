// File-system costs that must not grow with the game data, each read as a
// ratio of two benchmarks of this program:
//  - opening a file by name among the 10,000 entries of one pack, and among
//    ten packs of 1,000, against one pack of 10 (goal: within 1.5x); every
//    name of the packs is opened in turn, and names found in no pack are
//    looked for too;
//  - reading 1,000 tiny members (128 B to 2 KiB) and 250 small ones (2 KiB
//    to 16 KiB) against raw zlib inflation of the same compressed bytes:
//    goal within 1.5x counted with the failed open in the user folder that
//    the search order needs per member, within 1.3x without it (that open
//    alone is ProbeUserFolder; ratios.py takes "ReadMembers/Tiny-ProbeUserFolder/Tiny");
//  - one 1 MB member against the same.
// The archives are written by tests/fixtures/pk3.py into a temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include "common/cvar.h"
#include "common/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures";

// Packs of many members of one size range, read whole one after another.
struct MemberSet {
	const char *name;  // the pack's folder and file name, the members' folder
	int count;
	int minSize, maxSize;
};
const MemberSet kTiny = {"tiny", 1000, 128, 2048};
const MemberSet kSmall = {"small16k", 250, 2048, 16384};
const MemberSet *const kMemberSets[] = {&kTiny, &kSmall};

struct Installation {
	fs::path root;
	fs::path started;

	Installation()
	{
		using vexltest::JsonString;
		root = vexltest::MakeTempDir("bench_files");
		if (root.empty()) {
			std::abort();
		}
		const fs::path game = root / "ten" / BASEGAME;
		fs::create_directories(game);
		fs::create_directories(root / "user" / BASEGAME);
		const std::string big = JsonString((root / "big" / BASEGAME / "big.pk3").string());
		std::vector<std::string> memberJobs;
		for (const MemberSet *set : kMemberSets) {
			const std::string pack = JsonString((root / set->name / BASEGAME / (std::string(set->name) + ".pk3")).string());
			std::string members;
			for (int i = 0; i < set->count; i++) {
				const int size = set->minSize + (i * 1931) % (set->maxSize - set->minSize + 1);
				members += (i ? "," : "") + std::string("{\"name\":\"") + set->name + "/m" + std::to_string(i) +
				           ".txt\",\"words\":" + std::to_string(size) + ",\"seed\":" + std::to_string(i + 1) + "}";
			}
			memberJobs.push_back("[\"write\"," + pack + ",{\"members\":[" + members + "]}]");
			memberJobs.push_back("[\"members_raw\"," + pack + "," +
			                     JsonString((root / (std::string(set->name) + ".raw")).string()) + "]");
		}
		const std::string jobs = vexltest::JsonArray({
		    "[\"many\"," + JsonString((root / "small" / BASEGAME).string()) + ",\"one\",1,10]",
		    "[\"many\"," + JsonString((root / "large" / BASEGAME).string()) + ",\"big\",1,10000]",
		    "[\"many\"," + JsonString(game.string()) + ",\"pak\",10,1000]",
		    "[\"write\"," + big + ",{\"members\":[{\"name\":\"big/words.txt\",\"words\":1048576}]}]",
		    "[\"member_raw\"," + big + ",\"big/words.txt\"," + JsonString((root / "words.deflate").string()) + "]",
		    memberJobs[0], memberJobs[1], memberJobs[2], memberJobs[3],
		});
		vexltest::WriteText(root / "jobs.json", jobs);
		const std::string cmd = "python3 " + vexltest::ShellQuote((fixtures / "pk3.py").string()) + " batch " +
		                        vexltest::ShellQuote((root / "jobs.json").string());
		if (std::system(cmd.c_str()) != 0) {
			std::abort();
		}
	}

	~Installation() { fs::remove_all(root); }

	// Starts the file system on the game data below root/which, unless it
	// already runs there (benchmarks interleave, and a start is not timed).
	void Start(const char *which)
	{
		const fs::path base = root / which;
		if (FS_Initialized() && started == base) {
			return;
		}
		if (FS_Initialized()) {
			FS_Shutdown();
		}
		vexltest::SetGameDirs({base, "", root / "user", root / "user"});
		FS_Startup(BASEGAME);
		started = base;
	}
};

Installation &Data()
{
	static Installation data;
	return data;
}

// Every name of `packs` packs of `entries` entries as pk3.py names them, in
// a fixed shuffled order so that no pack is read front to back.
std::vector<std::string> Names(const char *prefix, int packs, int entries)
{
	std::vector<std::string> names;
	char name[64];
	for (int p = 0; p < packs; p++) {
		for (int e = 0; e < entries; e++) {
			snprintf(name, sizeof(name), "%s%03d/file%04d.txt", prefix, p, e);
			names.push_back(name);
		}
	}
	std::shuffle(names.begin(), names.end(), std::mt19937(7));
	return names;
}

// Opens and closes the names of `packs` packs of `entries` entries in turn
// (from the installation `install`); `found` says whether they are there.
void Open(benchmark::State &state, const char *install, const char *prefix, int packs, int entries, bool found)
{
	Data().Start(install);
	const std::vector<std::string> names = Names(prefix, packs, entries);
	size_t i = 0;
	for (auto _ : state) {
		fileHandle_t f;
		const int len = FS_FOpenFileRead(names[i].c_str(), &f, qfalse, qtrue);
		if ((len >= 0) != found) {
			state.SkipWithError(found ? "file not found" : "file found");
			break;
		}
		if (f) {
			FS_FCloseFile(f);
		}
		i = i + 1 == names.size() ? 0 : i + 1;
	}
}
BENCHMARK_CAPTURE(Open, AmongOnePackOf10, "small", "one", 1, 10, true);
BENCHMARK_CAPTURE(Open, AmongOnePackOf10000, "large", "big", 1, 10000, true);
BENCHMARK_CAPTURE(Open, AmongTenPacksOf1000, "ten", "pak", 10, 1000, true);
// Names in no pack: every pack and every directory is searched.
BENCHMARK_CAPTURE(Open, MissingAmongOnePackOf10, "small", "none", 1, 10, false);
BENCHMARK_CAPTURE(Open, MissingAmongOnePackOf10000, "large", "none", 1, 10, false);
BENCHMARK_CAPTURE(Open, MissingAmongTenPacksOf1000, "ten", "none", 1, 10, false);

// The lookup alone, without the archive reads of opening.
void LookUp(benchmark::State &state, const char *install, const char *prefix, int packs, int entries)
{
	Data().Start(install);
	const std::vector<std::string> names = Names(prefix, packs, entries);
	size_t i = 0;
	for (auto _ : state) {
		if (FS_FileIsInPAK(names[i].c_str()) != 1) {
			state.SkipWithError("file not found");
			break;
		}
		i = i + 1 == names.size() ? 0 : i + 1;
	}
}
BENCHMARK_CAPTURE(LookUp, InOnePackOf10, "small", "one", 1, 10);
BENCHMARK_CAPTURE(LookUp, InOnePackOf10000, "large", "big", 1, 10000);

// The compressed bytes and lengths of a set's members, from pk3.py.
struct RawMember {
	std::string packed;
	unsigned int length;
};

const std::vector<RawMember> &Raw(const MemberSet &set)
{
	static std::vector<RawMember> loaded[std::size(kMemberSets)];
	std::vector<RawMember> &members = loaded[&set == &kTiny ? 0 : 1];
	if (members.empty()) {
		std::ifstream in(Data().root / (std::string(set.name) + ".raw"), std::ios::binary);
		unsigned char head[8];
		while (in.read((char *)head, sizeof(head))) {
			const unsigned int packed = head[0] | head[1] << 8 | head[2] << 16 | (unsigned)head[3] << 24;
			RawMember m;
			m.length = head[4] | head[5] << 8 | head[6] << 16 | (unsigned)head[7] << 24;
			m.packed.resize(packed);
			in.read(m.packed.data(), packed);
			members.push_back(std::move(m));
		}
		if ((int)members.size() != set.count) {
			std::abort();
		}
	}
	return members;
}

void ReadMembers(benchmark::State &state, const MemberSet *set)
{
	Data().Start(set->name);
	const std::vector<RawMember> &raw = Raw(*set);
	std::vector<std::string> names;
	for (int i = 0; i < set->count; i++) {
		names.push_back(std::string(set->name) + "/m" + std::to_string(i) + ".txt");
	}
	long long bytes = 0;
	for (auto _ : state) {
		for (int i = 0; i < set->count; i++) {
			void *buf;
			const int len = FS_ReadFile(names[i].c_str(), &buf);
			if (len != (int)raw[i].length) {
				state.SkipWithError("wrong length");
				return;
			}
			benchmark::DoNotOptimize(buf);
			FS_FreeFile(buf);
			bytes += len;
		}
	}
	state.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(ReadMembers, Tiny, &kTiny)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadMembers, Small, &kSmall)->Unit(benchmark::kMicrosecond);

// The one failed open per member that searching the user folder first
// costs (the search order needs it): subtracted from ReadMembers, it gives
// the figure without the probe.
void ProbeUserFolder(benchmark::State &state, const MemberSet *set)
{
	Data().Start(set->name);
	std::vector<std::string> paths;
	for (int i = 0; i < set->count; i++) {
		const std::string name = std::string(set->name) + "/m" + std::to_string(i) + ".txt";
		paths.push_back(FS_BuildOSPath((Data().root / "user").c_str(), BASEGAME, name.c_str()));
	}
	for (auto _ : state) {
		for (const std::string &path : paths) {
			const int fd = open(path.c_str(), O_RDONLY);
			if (fd >= 0) {
				close(fd);
				state.SkipWithError("found in the user folder");
				return;
			}
		}
	}
}
BENCHMARK_CAPTURE(ProbeUserFolder, Tiny, &kTiny)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ProbeUserFolder, Small, &kSmall)->Unit(benchmark::kMicrosecond);

// What any reader of separate deflate streams pays at least: one stream set
// up, run and ended per member, into a buffer of the member's size.
void RawInflateMembers(benchmark::State &state, const MemberSet *set)
{
	const std::vector<RawMember> &raw = Raw(*set);
	std::vector<unsigned char> out(set->maxSize);
	long long bytes = 0;
	for (auto _ : state) {
		for (const RawMember &m : raw) {
			z_stream z = {};
			inflateInit2(&z, -MAX_WBITS);
			z.next_in = (Bytef *)m.packed.data();
			z.avail_in = (uInt)m.packed.size();
			z.next_out = out.data();
			z.avail_out = m.length;
			const int err = inflate(&z, Z_FINISH);
			inflateEnd(&z);
			if (err != Z_STREAM_END || z.total_out != m.length) {
				state.SkipWithError("inflate failed");
				return;
			}
			benchmark::DoNotOptimize(out.data());
			bytes += m.length;
		}
	}
	state.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(RawInflateMembers, Tiny, &kTiny)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RawInflateMembers, Small, &kSmall)->Unit(benchmark::kMicrosecond);

void BM_ReadDeflatedMember(benchmark::State &state)
{
	Data().Start("big");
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
		const int err = inflate(&z, Z_FINISH);
		inflateEnd(&z);
		if (err != Z_STREAM_END || z.total_out != out.size()) {
			state.SkipWithError("inflate failed");
			break;
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_RawInflateSameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
