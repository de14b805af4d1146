#include "common/unzip.h"

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "common/memory.h"

static constexpr uint32_t SIG_LOCAL = 0x04034b50;
static constexpr uint32_t SIG_CENTRAL = 0x02014b50;
static constexpr uint32_t SIG_END = 0x06054b50;

static constexpr int SIZE_LOCAL = 30;
static constexpr int SIZE_CENTRAL = 46;
static constexpr int SIZE_END = 22;

// The end record is searched for only this far back from the end.
static constexpr int64_t MAX_END_SEARCH = 0xffff;

// Deflate cannot expand a byte into more than 1032 (one 2-bit code per 258
// copied bytes); a directory that claims more is lying about the size.
static constexpr uint64_t MAX_DEFLATE_RATIO = 1032;
static constexpr uint64_t DEFLATE_RATIO_SLACK = 1024;

struct unzReadState_s {
	byte *read_buffer;                // UNZ_BUFSIZE compressed bytes
	z_stream stream;
	uint64_t pos_in_zipfile;          // next compressed byte, absolute
	int stream_initialised;
	uint64_t offset_local_extrafield; // absolute
	unsigned int size_local_extrafield;
	unsigned int pos_local_extrafield;
	uint32_t crc32;                   // of the data returned so far
	uint32_t crc32_wait;              // from the central directory
	unsigned int rest_read_compressed;
	unsigned int rest_read_uncompressed;
	FILE *file;
	unsigned int compression_method;
	uint64_t byte_before_the_zipfile;
};

static unsigned int GetShort(const byte *p)
{
	return (unsigned int)p[0] | ((unsigned int)p[1] << 8);
}

static uint32_t GetLong(const byte *p)
{
	return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static bool ReadAt(FILE *f, uint64_t pos, void *buf, size_t len)
{
	if (pos > (uint64_t)INT64_MAX || fseeko(f, (off_t)pos, SEEK_SET) != 0) {
		return false;
	}
	return fread(buf, 1, len, f) == len;
}

// Reads of an entry's header and data go past the stream's buffer: they are
// small and far apart, and a buffered read would fetch 4 KB for 30 bytes.
// The archive is only read, so the stream's buffer never goes stale.
static bool PReadAt(FILE *f, uint64_t pos, void *buf, size_t len)
{
	if (pos > (uint64_t)INT64_MAX - len) {
		return false;
	}
	const int fd = fileno(f);
	byte *out = (byte *)buf;
	while (len > 0) {
		const ssize_t n = pread(fd, out, len, (off_t)pos);
		if (n < 0 && errno == EINTR) {
			continue;
		}
		if (n <= 0) {
			return false;
		}
		out += n;
		pos += (uint64_t)n;
		len -= (size_t)n;
	}
	return true;
}

// zlib takes its memory from the zone too. Nothing here may raise: zlib
// is C and must not be unwound through; an exhausted zone is fatal anyway.
static voidpf Unz_Alloc(voidpf opaque, uInt items, uInt size)
{
	Q_UNUSED(opaque);
	const uint64_t bytes = (uint64_t)items * size;
	if (bytes == 0 || bytes > INT_MAX) {
		return Z_NULL;
	}
	return Z_TagMalloc((int)bytes, TAG_GENERAL);
}

static void Unz_Free(voidpf opaque, voidpf address)
{
	Q_UNUSED(opaque);
	Z_Free(address);
}

/*
==============================================================================
Reads from a mapping
==============================================================================
*/

// A mapped archive that another program cuts short while the engine runs
// loses pages: touching one raises SIGBUS. Reads from a mapping run in
// Unz_Guarded, which turns that signal into a failed read, as a short pread
// would have been; any other SIGBUS goes on to the handler from before.
static thread_local sigjmp_buf *unzBusJump;
static struct sigaction unzOtherBus;

static void Unz_BusHandler(int sig, siginfo_t *info, void *context)
{
	if (unzBusJump) {
		siglongjmp(*unzBusJump, 1);
	}
	if (unzOtherBus.sa_flags & SA_SIGINFO) {
		unzOtherBus.sa_sigaction(sig, info, context);
	} else if (unzOtherBus.sa_handler != SIG_DFL && unzOtherBus.sa_handler != SIG_IGN) {
		unzOtherBus.sa_handler(sig);
	} else {
		signal(SIGBUS, SIG_DFL);
		raise(SIGBUS);
	}
}

// Put (back) in front of whatever handler the engine set since.
static void Unz_CatchBus(void)
{
	struct sigaction current;
	if (sigaction(SIGBUS, nullptr, &current) != 0 ||
	    ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == Unz_BusHandler)) {
		return;
	}
	struct sigaction action = {};
	action.sa_sigaction = Unz_BusHandler;
	// Not blocked while handled: the jump out restores no signal mask,
	// which would cost a system call on every read.
	action.sa_flags = SA_SIGINFO | SA_NODEFER;
	sigemptyset(&action.sa_mask);
	sigaction(SIGBUS, &action, &unzOtherBus);
}

// read(), or UNZ_ERRNO when the mapping lost the pages it touched.
template <typename Read>
static int Unz_Guarded(Read read)
{
	sigjmp_buf jump;
	sigjmp_buf *const outer = unzBusJump;
	if (sigsetjmp(jump, 0)) {
		unzBusJump = outer;
		return UNZ_ERRNO;
	}
	unzBusJump = &jump;
	const int result = read();
	unzBusJump = outer;
	return result;
}

/*
==============================================================================
Opening and the central directory
==============================================================================
*/

static int64_t FileLength(FILE *f)
{
	if (fseeko(f, 0, SEEK_END) != 0) {
		return -1;
	}
	return (int64_t)ftello(f);
}

// Returns the absolute position of the end-of-central-directory record: the
// last signature within the final 64 KB of the file, or -1.
static int64_t FindEndRecord(FILE *f, int64_t size)
{
	const int64_t back = size < MAX_END_SEARCH ? size : MAX_END_SEARCH;
	if (back < 4) {
		return -1;
	}
	byte *tail = (byte *)Z_TagMalloc((int)back, TAG_GENERAL);
	int64_t found = -1;
	if (ReadAt(f, (uint64_t)(size - back), tail, (size_t)back)) {
		for (int64_t i = back - 4; i >= 0; i--) {
			if (GetLong(tail + i) == SIG_END) {
				found = size - back + i;
				break;
			}
		}
	}
	Z_Free(tail);
	return found;
}

static int ParseEndRecord(FILE *f, unzPosition_t *pos)
{
	const int64_t size = FileLength(f);
	if (size < SIZE_END) {
		return UNZ_BADZIPFILE;
	}
	const int64_t central = FindEndRecord(f, size);
	if (central < 0 || central + SIZE_END > size) {
		return UNZ_BADZIPFILE;
	}
	byte rec[SIZE_END];
	if (!ReadAt(f, (uint64_t)central, rec, sizeof(rec))) {
		return UNZ_ERRNO;
	}
	const unsigned int numberDisk = GetShort(rec + 4);
	const unsigned int numberDiskWithCD = GetShort(rec + 6);
	const unsigned int entriesHere = GetShort(rec + 8);
	const unsigned int entries = GetShort(rec + 10);
	const uint32_t sizeCD = GetLong(rec + 12);
	const uint32_t offsetCD = GetLong(rec + 16);
	const unsigned int sizeComment = GetShort(rec + 20);

	if (numberDisk != 0 || numberDiskWithCD != 0 || entriesHere != entries) {
		return UNZ_BADZIPFILE;
	}
	// The directory must lie before its end record, and every record in it
	// takes at least the fixed part.
	if ((uint64_t)offsetCD + sizeCD > (uint64_t)central) {
		return UNZ_BADZIPFILE;
	}
	if ((uint64_t)entries * SIZE_CENTRAL > sizeCD) {
		return UNZ_BADZIPFILE;
	}
	if ((uint64_t)central + SIZE_END + sizeComment > (uint64_t)size) {
		return UNZ_BADZIPFILE;
	}

	memset(pos, 0, sizeof(*pos));
	pos->gi.number_entry = entries;
	pos->gi.size_comment = sizeComment;
	pos->size_central_dir = sizeCD;
	pos->offset_central_dir = offsetCD;
	pos->central_pos = (uint64_t)central;
	pos->byte_before_the_zipfile = (uint64_t)central - ((uint64_t)offsetCD + sizeCD);
	return UNZ_OK;
}

// A reader of the open archive `f` standing at `pos`, with the archive
// mapped when the system allows it (reads fall back to pread otherwise).
static unzFile NewReader(FILE *f, const unzPosition_t &pos)
{
	unzFile s = (unzFile)Z_Malloc(sizeof(unzState_t));
	s->file = f;
	s->map = nullptr;
	s->mapSize = 0;
	struct stat st;
	if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
		void *map = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fileno(f), 0);
		if (map != MAP_FAILED) {
			Unz_CatchBus();
			s->map = (const byte *)map;
			s->mapSize = (uint64_t)st.st_size;
		}
	}
	s->pos = pos;
	s->pfile_in_zip_read = nullptr;
	s->spare = nullptr;
	return s;
}

unzFile unzOpen(const char *path)
{
	if (!path) {
		return nullptr;
	}
	FILE *f = fopen(path, "rb");
	if (!f) {
		return nullptr;
	}
	unzPosition_t pos;
	if (ParseEndRecord(f, &pos) != UNZ_OK) {
		fclose(f);
		return nullptr;
	}
	return NewReader(f, pos);
}

unzFile unzReOpen(const char *path, unzFile file)
{
	if (!path || !file) {
		return nullptr;
	}
	FILE *f = fopen(path, "rb");
	if (!f) {
		return nullptr;
	}
	// The original's open entry stays the original's; sharing its read
	// state would free it twice.
	return NewReader(f, file->pos);
}

static void FreeReadState(unzReadState_s *r)
{
	if (r->read_buffer) {
		Z_Free(r->read_buffer);
	}
	if (r->stream_initialised) {
		inflateEnd(&r->stream);
	}
	Z_Free(r);
}

int unzClose(unzFile file)
{
	if (!file) {
		return UNZ_PARAMERROR;
	}
	if (file->pfile_in_zip_read) {
		unzCloseCurrentFile(file);
	}
	if (file->spare) {
		FreeReadState(file->spare);
	}
	if (file->map) {
		munmap((void *)file->map, (size_t)file->mapSize);
	}
	fclose(file->file);
	Z_Free(file);
	return UNZ_OK;
}

int unzGetGlobalInfo(unzFile file, unz_global_info *info)
{
	if (!file || !info) {
		return UNZ_PARAMERROR;
	}
	*info = file->pos.gi;
	return UNZ_OK;
}

int unzGetGlobalComment(unzFile file, char *comment, unsigned int size)
{
	if (!file || !comment) {
		return UNZ_PARAMERROR;
	}
	unsigned int len = file->pos.gi.size_comment;
	if (len > size) {
		len = size;
	}
	if (len > 0 && !ReadAt(file->file, file->pos.central_pos + SIZE_END, comment, len)) {
		return UNZ_ERRNO;
	}
	if (len < size) {
		comment[len] = 0;
	}
	return (int)len;
}

static void DosDateToTm(unsigned int dosDate, tm_unz *tm)
{
	const unsigned int date = dosDate >> 16;
	tm->tm_mday = (int)(date & 0x1f);
	tm->tm_mon = (int)((date >> 5) & 0xf) - 1;
	tm->tm_year = (int)((date >> 9) & 0x7f) + 1980;
	tm->tm_hour = (int)((dosDate >> 11) & 0x1f);
	tm->tm_min = (int)((dosDate >> 5) & 0x3f);
	tm->tm_sec = (int)(dosDate & 0x1f) * 2;
}

// Reads the central record at the current position and checks that it, its
// variable fields and the data it points at lie where the archive says.
static int ReadCentralRecord(unzFile file, unz_file_info *info)
{
	const unzPosition_t &p = file->pos;
	const uint64_t cdEnd = (uint64_t)p.offset_central_dir + p.size_central_dir;
	if ((uint64_t)p.pos_in_central_dir + SIZE_CENTRAL > cdEnd) {
		return UNZ_BADZIPFILE;
	}
	byte rec[SIZE_CENTRAL];
	if (!ReadAt(file->file, p.byte_before_the_zipfile + p.pos_in_central_dir, rec, sizeof(rec))) {
		return UNZ_ERRNO;
	}
	if (GetLong(rec) != SIG_CENTRAL) {
		return UNZ_BADZIPFILE;
	}
	info->version = GetShort(rec + 4);
	info->version_needed = GetShort(rec + 6);
	info->flag = GetShort(rec + 8);
	info->compression_method = GetShort(rec + 10);
	info->dosDate = GetLong(rec + 12);
	info->crc = GetLong(rec + 16);
	info->compressed_size = GetLong(rec + 20);
	info->uncompressed_size = GetLong(rec + 24);
	info->size_filename = GetShort(rec + 28);
	info->size_file_extra = GetShort(rec + 30);
	info->size_file_comment = GetShort(rec + 32);
	info->disk_num_start = GetShort(rec + 34);
	info->internal_fa = GetShort(rec + 36);
	info->external_fa = GetLong(rec + 38);
	DosDateToTm(info->dosDate, &info->tmu_date);
	const uint32_t localOffset = GetLong(rec + 42);

	const uint64_t recEnd = (uint64_t)p.pos_in_central_dir + SIZE_CENTRAL + info->size_filename +
	                        info->size_file_extra + info->size_file_comment;
	if (recEnd > cdEnd) {
		return UNZ_BADZIPFILE;
	}
	// The local header and at least the compressed data follow it before
	// the directory starts.
	if ((uint64_t)localOffset + SIZE_LOCAL + info->compressed_size > p.offset_central_dir) {
		return UNZ_BADZIPFILE;
	}
	if (info->compression_method == 0 && info->compressed_size != info->uncompressed_size) {
		return UNZ_BADZIPFILE;
	}
	if (info->compression_method == Z_DEFLATED &&
	    info->uncompressed_size > (uint64_t)info->compressed_size * MAX_DEFLATE_RATIO + DEFLATE_RATIO_SLACK) {
		return UNZ_BADZIPFILE;
	}
	file->pos.offset_curfile = localOffset;
	return UNZ_OK;
}

static int ReadCurrentRecord(unzFile file)
{
	const int err = ReadCentralRecord(file, &file->pos.cur_file_info);
	file->pos.current_file_ok = err == UNZ_OK;
	return err;
}

int unzGoToFirstFile(unzFile file)
{
	if (!file) {
		return UNZ_PARAMERROR;
	}
	file->pos.pos_in_central_dir = file->pos.offset_central_dir;
	file->pos.num_file = 0;
	if (file->pos.gi.number_entry == 0) {
		file->pos.current_file_ok = 0;
		return UNZ_END_OF_LIST_OF_FILE;
	}
	return ReadCurrentRecord(file);
}

int unzGoToNextFile(unzFile file)
{
	if (!file) {
		return UNZ_PARAMERROR;
	}
	unzPosition_t &p = file->pos;
	if (!p.current_file_ok || p.num_file + 1 >= p.gi.number_entry) {
		return UNZ_END_OF_LIST_OF_FILE;
	}
	// ReadCentralRecord proved this sum stays inside the directory.
	p.pos_in_central_dir += SIZE_CENTRAL + p.cur_file_info.size_filename + p.cur_file_info.size_file_extra +
	                        p.cur_file_info.size_file_comment;
	p.num_file++;
	return ReadCurrentRecord(file);
}

int unzStringFileNameCompare(const char *a, const char *b, int caseSensitivity)
{
	if (caseSensitivity < 2) {
		return strcmp(a, b);
	}
	for (;; a++, b++) {
		int ca = (unsigned char)*a;
		int cb = (unsigned char)*b;
		if (ca >= 'a' && ca <= 'z') {
			ca -= 'a' - 'A';
		}
		if (cb >= 'a' && cb <= 'z') {
			cb -= 'a' - 'A';
		}
		if (ca != cb) {
			return ca < cb ? -1 : 1;
		}
		if (!ca) {
			return 0;
		}
	}
}

int unzLocateFile(unzFile file, const char *name, int caseSensitivity)
{
	if (!file || !name || strlen(name) >= 256) {
		return UNZ_PARAMERROR;
	}
	const unzPosition_t saved = file->pos;
	int err = unzGoToFirstFile(file);
	while (err == UNZ_OK) {
		char current[257];
		err = unzGetCurrentFileInfo(file, nullptr, current, sizeof(current) - 1, nullptr, 0, nullptr, 0);
		if (err != UNZ_OK) {
			break;
		}
		current[sizeof(current) - 1] = 0;
		if (unzStringFileNameCompare(current, name, caseSensitivity) == 0) {
			return UNZ_OK;
		}
		err = unzGoToNextFile(file);
	}
	file->pos = saved;
	return err;
}

int unzGetCurrentFileInfo(unzFile file, unz_file_info *info, char *name, unsigned int nameSize,
                          void *extra, unsigned int extraSize, char *comment, unsigned int commentSize)
{
	if (!file) {
		return UNZ_PARAMERROR;
	}
	const unzPosition_t &p = file->pos;
	if (!p.current_file_ok) {
		return UNZ_END_OF_LIST_OF_FILE;
	}
	const unz_file_info &fi = p.cur_file_info;
	if (info) {
		*info = fi;
	}
	uint64_t at = p.byte_before_the_zipfile + p.pos_in_central_dir + SIZE_CENTRAL;
	if (name && nameSize > 0) {
		const unsigned int n = fi.size_filename < nameSize ? fi.size_filename : nameSize;
		if (n > 0 && !ReadAt(file->file, at, name, n)) {
			return UNZ_ERRNO;
		}
		if (fi.size_filename < nameSize) {
			name[fi.size_filename] = 0;
		}
	}
	at += fi.size_filename;
	if (extra && extraSize > 0) {
		const unsigned int n = fi.size_file_extra < extraSize ? fi.size_file_extra : extraSize;
		if (n > 0 && !ReadAt(file->file, at, extra, n)) {
			return UNZ_ERRNO;
		}
	}
	at += fi.size_file_extra;
	if (comment && commentSize > 0) {
		const unsigned int n = fi.size_file_comment < commentSize ? fi.size_file_comment : commentSize;
		if (n > 0 && !ReadAt(file->file, at, comment, n)) {
			return UNZ_ERRNO;
		}
		if (fi.size_file_comment < commentSize) {
			comment[fi.size_file_comment] = 0;
		}
	}
	return UNZ_OK;
}

/*
==============================================================================
Reading the current entry
==============================================================================
*/

// The local header of the current entry and as much of what follows it as
// the input buffer holds, in one read: a small entry then needs no second
// read for its data. From a mapped archive nothing is read: `*rec` points
// into the mapping, and all of the entry up to the directory is there.
// Returns the bytes available at `*rec`, or an error.
static int64_t ReadLocalHeader(unzFile file, byte *buf, const byte **rec)
{
	const unzPosition_t &p = file->pos;
	const unz_file_info &fi = p.cur_file_info;
	const uint64_t local = p.byte_before_the_zipfile + p.offset_curfile;
	// The local copies of name and extra field are usually as long as the
	// central ones; the directory start bounds the read either way, and
	// ReadCentralRecord proved the fixed header lies before it.
	const uint64_t limit = p.byte_before_the_zipfile + p.offset_central_dir - local;
	if (file->map) {
		// The directory was found inside the file, so `local + limit` is
		// within the mapping; the checks only guard against a file that
		// was shorter when mapped.
		if (limit < SIZE_LOCAL || local > file->mapSize || limit > file->mapSize - local) {
			return UNZ_ERRNO;
		}
		*rec = file->map + local;
		return (int64_t)limit;
	}
	uint64_t want = (uint64_t)SIZE_LOCAL + fi.size_filename + fi.size_file_extra + fi.compressed_size;
	if (want > limit) {
		want = limit;
	}
	if (want > UNZ_BUFSIZE) {
		want = UNZ_BUFSIZE;
	}
	if (want < SIZE_LOCAL || !PReadAt(file->file, local, buf, (size_t)want)) {
		return UNZ_ERRNO;
	}
	*rec = buf;
	return (int64_t)want;
}

// Checks the local header at the start of `rec` against the central record
// and returns the absolute position of the entry's data and of its local
// extra field.
static int CheckLocalHeader(unzFile file, const byte *rec, uint64_t *dataPos, uint64_t *extraPos,
                            unsigned int *extraSize)
{
	const unzPosition_t &p = file->pos;
	const unz_file_info &fi = p.cur_file_info;
	const uint64_t local = p.byte_before_the_zipfile + p.offset_curfile;
	if (GetLong(rec) != SIG_LOCAL) {
		return UNZ_BADZIPFILE;
	}
	const unsigned int flag = GetShort(rec + 6);
	const unsigned int method = GetShort(rec + 8);
	const unsigned int nameLen = GetShort(rec + 26);
	const unsigned int extraLen = GetShort(rec + 28);
	if (method != fi.compression_method || nameLen != fi.size_filename) {
		return UNZ_BADZIPFILE;
	}
	// Without a trailing data descriptor the local copy must agree.
	if (!(flag & 8) && (GetLong(rec + 14) != fi.crc || GetLong(rec + 18) != fi.compressed_size ||
	                    GetLong(rec + 22) != fi.uncompressed_size)) {
		return UNZ_BADZIPFILE;
	}
	const uint64_t data = local + SIZE_LOCAL + nameLen + extraLen;
	if (data + fi.compressed_size > p.byte_before_the_zipfile + p.offset_central_dir) {
		return UNZ_BADZIPFILE;
	}
	*dataPos = data;
	*extraPos = local + SIZE_LOCAL + nameLen;
	*extraSize = extraLen;
	return UNZ_OK;
}

// Opening many small entries one after another is common (a level's
// scripts and shaders): the input buffer and the inflate state of the last
// entry closed are kept and reset rather than built again.
static unzReadState_s *TakeReadState(unzFile file)
{
	unzReadState_s *r = file->spare;
	file->spare = nullptr;
	if (!r) {
		r = (unzReadState_s *)Z_Malloc(sizeof(unzReadState_s));
		r->read_buffer = (byte *)Z_TagMalloc(UNZ_BUFSIZE, TAG_GENERAL);
		r->stream.zalloc = Unz_Alloc;
		r->stream.zfree = Unz_Free;
		r->stream.opaque = Z_NULL;
	}
	return r;
}

static void KeepReadState(unzFile file, unzReadState_s *r)
{
	if (file->spare) {
		FreeReadState(file->spare);
	}
	file->spare = r;
}

int unzOpenCurrentFile(unzFile file)
{
	if (!file) {
		return UNZ_PARAMERROR;
	}
	if (!file->pos.current_file_ok) {
		return UNZ_PARAMERROR;
	}
	if (file->pfile_in_zip_read) {
		unzCloseCurrentFile(file);
	}
	const unz_file_info &fi = file->pos.cur_file_info;
	// Encrypted entries and methods other than store and deflate cannot be read.
	if ((fi.flag & 1) || (fi.compression_method != 0 && fi.compression_method != Z_DEFLATED)) {
		return UNZ_BADZIPFILE;
	}
	unzReadState_s *r = TakeReadState(file);
	const byte *rec = nullptr;
	const int64_t got = ReadLocalHeader(file, r->read_buffer, &rec);
	uint64_t dataPos, extraPos;
	unsigned int extraSize;
	int err = (int)got;
	if (got >= 0) {
		const auto check = [&] { return CheckLocalHeader(file, rec, &dataPos, &extraPos, &extraSize); };
		err = file->map ? Unz_Guarded(check) : check();
	}
	if (err != UNZ_OK) {
		KeepReadState(file, r);
		return err;
	}

	r->offset_local_extrafield = extraPos;
	r->size_local_extrafield = extraSize;
	r->pos_local_extrafield = 0;
	r->crc32 = (uint32_t)crc32(0L, Z_NULL, 0);
	r->crc32_wait = fi.crc;
	r->compression_method = fi.compression_method;
	r->file = file->file;
	r->byte_before_the_zipfile = file->pos.byte_before_the_zipfile;
	r->pos_in_zipfile = dataPos;
	r->rest_read_compressed = fi.compressed_size;
	r->rest_read_uncompressed = fi.uncompressed_size;
	r->stream.next_in = Z_NULL;
	r->stream.avail_in = 0;
	// Whatever of the data came in with the header is the first fill.
	const uint64_t local = file->pos.byte_before_the_zipfile + file->pos.offset_curfile;
	const uint64_t skip = dataPos - local;
	if (skip < (uint64_t)got) {
		uint64_t available = (uint64_t)got - skip;
		if (available > r->rest_read_compressed) {
			available = r->rest_read_compressed;
		}
		const unsigned int have = (unsigned int)available;
		r->stream.next_in = (Bytef *)(rec + skip);
		r->stream.avail_in = have;
		r->pos_in_zipfile += have;
		r->rest_read_compressed -= have;
	}
	if (fi.compression_method == Z_DEFLATED) {
		// Entries hold raw deflate data without a zlib header.
		const int zerr = r->stream_initialised ? inflateReset(&r->stream) : inflateInit2(&r->stream, -MAX_WBITS);
		if (zerr != Z_OK) {
			FreeReadState(r);
			return UNZ_INTERNALERROR;
		}
		r->stream_initialised = 1;
	}
	file->pfile_in_zip_read = r;
	return UNZ_OK;
}

int unzIsCurrentFileOpen(unzFile file)
{
	return file && file->pfile_in_zip_read && file->pfile_in_zip_read->read_buffer;
}

// Refills the input buffer. The stream is positioned on every fill, so
// whatever else moved it in between cannot make the entry read wrong bytes.
static int FillInput(unzReadState_s *r)
{
	unsigned int n = UNZ_BUFSIZE;
	if (n > r->rest_read_compressed) {
		n = r->rest_read_compressed;
	}
	if (n == 0) {
		return 0;
	}
	if (!PReadAt(r->file, r->pos_in_zipfile, r->read_buffer, n)) {
		return UNZ_ERRNO;
	}
	r->pos_in_zipfile += n;
	r->rest_read_compressed -= n;
	r->stream.next_in = r->read_buffer;
	r->stream.avail_in = n;
	return (int)n;
}

static int ReadCurrentFile(unzFile file, void *buffer, unsigned int len);

int unzReadCurrentFile(unzFile file, void *buffer, unsigned int len)
{
	if (file && file->map) {
		return Unz_Guarded([&] { return ReadCurrentFile(file, buffer, len); });
	}
	return ReadCurrentFile(file, buffer, len);
}

static int ReadCurrentFile(unzFile file, void *buffer, unsigned int len)
{
	if (!file || !file->pfile_in_zip_read) {
		return UNZ_PARAMERROR;
	}
	unzReadState_s *r = file->pfile_in_zip_read;
	if (!r->read_buffer) {
		return UNZ_END_OF_LIST_OF_FILE;
	}
	if (len == 0 || r->rest_read_uncompressed == 0) {
		return 0;
	}
	if (!buffer) {
		return UNZ_PARAMERROR;
	}
	if (len > INT_MAX) {
		len = INT_MAX;
	}
	if (len > r->rest_read_uncompressed) {
		len = r->rest_read_uncompressed;
	}

	byte *out = (byte *)buffer;
	unsigned int done = 0;
	while (done < len) {
		if (r->stream.avail_in == 0 && r->rest_read_compressed > 0) {
			const int filled = FillInput(r);
			if (filled < 0) {
				return filled;
			}
		}
		unsigned int produced;
		bool ended = false;
		if (r->compression_method == 0) {
			produced = len - done;
			if (produced > r->stream.avail_in) {
				produced = r->stream.avail_in;
			}
			memcpy(out + done, r->stream.next_in, produced);
			r->stream.next_in += produced;
			r->stream.avail_in -= produced;
		} else {
			r->stream.next_out = out + done;
			r->stream.avail_out = len - done;
			// With all of the entry's input and room for all of its output,
			// one call can finish it, and zlib then skips copying the output
			// into its window, which no later call would need.
			const bool last = r->rest_read_compressed == 0 && len - done >= r->rest_read_uncompressed;
			const int err = inflate(&r->stream, last ? Z_FINISH : Z_SYNC_FLUSH);
			produced = (len - done) - r->stream.avail_out;
			if (err == Z_STREAM_END) {
				ended = true;
			} else if (err != Z_OK && err != Z_BUF_ERROR) {
				return err == Z_MEM_ERROR ? UNZ_INTERNALERROR : UNZ_BADZIPFILE;
			}
		}
		r->crc32 = (uint32_t)crc32(r->crc32, out + done, produced);
		r->rest_read_uncompressed -= produced;
		done += produced;
		if (ended) {
			// Whatever size the directory gave, nothing follows the end.
			r->rest_read_uncompressed = 0;
			break;
		}
		if (produced == 0 && r->stream.avail_in == 0 && r->rest_read_compressed == 0) {
			break;  // the data is cut short of the size the directory gave
		}
	}
	if (done == 0 && r->rest_read_uncompressed > 0) {
		return UNZ_BADZIPFILE;
	}
	return (int)done;
}

long unztell(unzFile file)
{
	if (!file || !file->pfile_in_zip_read) {
		return UNZ_PARAMERROR;
	}
	const unzReadState_s *r = file->pfile_in_zip_read;
	return (long)file->pos.cur_file_info.uncompressed_size - (long)r->rest_read_uncompressed;
}

int unzeof(unzFile file)
{
	if (!file || !file->pfile_in_zip_read) {
		return UNZ_PARAMERROR;
	}
	return file->pfile_in_zip_read->rest_read_uncompressed == 0;
}

int unzGetLocalExtrafield(unzFile file, void *buffer, unsigned int len)
{
	if (!file || !file->pfile_in_zip_read) {
		return UNZ_PARAMERROR;
	}
	unzReadState_s *r = file->pfile_in_zip_read;
	const unsigned int left = r->size_local_extrafield - r->pos_local_extrafield;
	if (!buffer) {
		return (int)left;
	}
	const unsigned int n = len < left ? len : left;
	if (n == 0) {
		return 0;
	}
	if (!ReadAt(r->file, r->offset_local_extrafield + r->pos_local_extrafield, buffer, n)) {
		return UNZ_ERRNO;
	}
	r->pos_local_extrafield += n;
	return (int)n;
}

int unzCloseCurrentFile(unzFile file)
{
	if (!file || !file->pfile_in_zip_read) {
		return UNZ_PARAMERROR;
	}
	unzReadState_s *r = file->pfile_in_zip_read;
	int err = UNZ_OK;
	if (r->rest_read_uncompressed == 0 && r->crc32 != r->crc32_wait) {
		err = UNZ_CRCERROR;
	}
	file->pfile_in_zip_read = nullptr;
	KeepReadState(file, r);
	return err;
}

int unzseek(unzFile file, long offset, int origin)
{
	if (!file || !file->pfile_in_zip_read) {
		return UNZ_PARAMERROR;
	}
	const long size = (long)file->pos.cur_file_info.uncompressed_size;
	long current = unztell(file);
	// Anything further than the entry's length away lands outside it anyway;
	// bounding it keeps the sums below from overflowing.
	const long bound = size + 1;
	if (offset > bound) {
		offset = bound;
	} else if (offset < -bound) {
		offset = -bound;
	}
	long target;
	switch (origin) {
	case SEEK_SET: target = offset; break;
	case SEEK_CUR: target = current + offset; break;
	case SEEK_END: target = size - offset; break;
	default: target = current; break;
	}
	if (target < 0) {
		return UNZ_ERRNO;  // before the start, as for a plain file
	}
	// Reading past the end would never reach the target.
	if (target > size) {
		target = size;
	}
	if (target < current) {
		// Deflated data cannot be entered in the middle: the entry starts
		// again and is read forward, which also keeps its CRC check whole.
		const int err = unzOpenCurrentFile(file);
		if (err != UNZ_OK) {
			return err;
		}
		current = 0;
	}
	static byte scratch[UNZ_SEEKSTEP];
	while (current < target) {
		long step = target - current;
		if (step > UNZ_SEEKSTEP) {
			step = UNZ_SEEKSTEP;
		}
		const int got = unzReadCurrentFile(file, scratch, (unsigned int)step);
		if (got <= 0) {
			return got < 0 ? got : UNZ_BADZIPFILE;  // the entry is damaged short of the target
		}
		current += got;
	}
	return UNZ_OK;
}

/*
==============================================================================
Listing
==============================================================================
*/

int do_list(const char *path)
{
	unzFile uf = unzOpen(path);
	if (!uf) {
		return UNZ_PARAMERROR;
	}
	unz_global_info gi;
	int err = unzGetGlobalInfo(uf, &gi);
	if (err != UNZ_OK) {
		Com_Printf("error %d with zipfile in unzGetGlobalInfo \n", err);
	}
	Com_Printf(" Length  Method   Size  Ratio   Date    Time   CRC-32     Name\n");
	Com_Printf(" ------  ------   ----  -----   ----    ----   ------     ----\n");
	err = unzGoToFirstFile(uf);
	for (unsigned int i = 0; i < gi.number_entry && err == UNZ_OK; i++) {
		char name[256];
		unz_file_info fi;
		err = unzGetCurrentFileInfo(uf, &fi, name, sizeof(name) - 1, nullptr, 0, nullptr, 0);
		if (err != UNZ_OK) {
			Com_Printf("error %d with zipfile in unzGetCurrentFileInfo\n", err);
			break;
		}
		name[sizeof(name) - 1] = 0;
		unsigned long ratio = 0;
		if (fi.uncompressed_size > 0) {
			ratio = (unsigned long)fi.compressed_size * 100 / fi.uncompressed_size;
		}
		const char *method = "Unkn. ";
		if (fi.compression_method == 0) {
			method = "Stored";
		} else if (fi.compression_method == Z_DEFLATED) {
			const unsigned int level = (fi.flag & 0x6) / 2;
			method = level == 0 ? "Defl:N" : level == 1 ? "Defl:X" : "Defl:F";
		}
		Com_Printf("%7lu  %6s %7lu %3lu%%  %2.2lu-%2.2lu-%2.2lu  %2.2lu:%2.2lu  %8.8lx   %s\n",
		           (unsigned long)fi.uncompressed_size, method, (unsigned long)fi.compressed_size, ratio,
		           (unsigned long)fi.tmu_date.tm_mon + 1, (unsigned long)fi.tmu_date.tm_mday,
		           (unsigned long)fi.tmu_date.tm_year % 100, (unsigned long)fi.tmu_date.tm_hour,
		           (unsigned long)fi.tmu_date.tm_min, (unsigned long)fi.crc, name);
		if (i + 1 < gi.number_entry) {
			err = unzGoToNextFile(uf);
			if (err != UNZ_OK) {
				Com_Printf("error %d with zipfile in unzGoToNextFile\n", err);
			}
		}
	}
	unzClose(uf);
	return UNZ_OK;
}
