// Reader of zip archives (the pk3 files): the central directory is walked
// entry by entry and stored or deflated entries are read as streams.
// Archives come from anywhere, so every length and offset read from one is
// checked against the file before it is used; a malformed archive fails
// with UNZ_BADZIPFILE, never with a read outside what the file holds.
#pragma once

#include "common/q_shared.h"

#define UNZ_OK 0
#define UNZ_EOF 0
#define UNZ_ERRNO (-1)
#define UNZ_END_OF_LIST_OF_FILE (-100)
#define UNZ_PARAMERROR (-102)
#define UNZ_BADZIPFILE (-103)
#define UNZ_INTERNALERROR (-104)
#define UNZ_CRCERROR (-105)

#define UNZ_BUFSIZE 65536    // compressed bytes read at a time
#define UNZ_SEEKSTEP 32000   // bytes read and dropped at a time by unzseek

// Date of an entry; the month counts from 0, the year is the full year.
typedef struct tm_unz_s {
	int tm_sec;
	int tm_min;
	int tm_hour;
	int tm_mday;
	int tm_mon;
	int tm_year;
} tm_unz;

typedef struct unz_global_info_s {
	unsigned int number_entry;  // entries in the central directory
	unsigned int size_comment;  // length of the archive comment
} unz_global_info;

// One entry as its central-directory record describes it.
typedef struct unz_file_info_s {
	unsigned int version;
	unsigned int version_needed;
	unsigned int flag;
	unsigned int compression_method;  // 0 stored, 8 deflated
	unsigned int dosDate;
	unsigned int crc;
	unsigned int compressed_size;
	unsigned int uncompressed_size;
	unsigned int size_filename;
	unsigned int size_file_extra;
	unsigned int size_file_comment;
	unsigned int disk_num_start;
	unsigned int internal_fa;
	unsigned int external_fa;
	tm_unz tmu_date;
} unz_file_info;
static_assert(sizeof(unz_file_info) == 80, "the entry information is 80 bytes");

struct unzReadState_s;

// Where a reader stands in its archive. It holds no pointer, so a copy taken
// while an entry is current (a pack entry's zipPos) makes that entry current
// again when copied back, whatever stream the reader has.
typedef struct unzPosition_s {
	unz_global_info gi;
	uint64_t byte_before_the_zipfile;  // non-zero for an archive appended to another file
	unsigned int num_file;             // index of the current entry
	unsigned int pos_in_central_dir;   // its record, relative to the archive start
	unsigned int current_file_ok;      // an entry is current
	uint64_t central_pos;              // end-of-central-directory record, absolute
	unsigned int size_central_dir;
	unsigned int offset_central_dir;   // relative to the archive start
	unz_file_info cur_file_info;
	unsigned int offset_curfile;       // local header of the current entry, relative
} unzPosition_t;

typedef struct unzState_s {
	FILE *file;
	// The whole archive mapped read-only, or NULL when it could not be: an
	// entry's header and data are then read from it without a system call.
	const byte *map;
	uint64_t mapSize;
	unzPosition_t pos;
	struct unzReadState_s *pfile_in_zip_read;  // the entry opened by unzOpenCurrentFile, or NULL
	struct unzReadState_s *spare;              // a closed entry's buffers, kept for the next open
} unzState_t;

typedef unzState_t *unzFile;

unzFile unzOpen(const char *path);
int unzClose(unzFile file);
int unzGetGlobalInfo(unzFile file, unz_global_info *info);
int unzGetGlobalComment(unzFile file, char *comment, unsigned int size);

int unzGoToFirstFile(unzFile file);
int unzGoToNextFile(unzFile file);
int unzLocateFile(unzFile file, const char *name, int caseSensitivity);
int unzStringFileNameCompare(const char *a, const char *b, int caseSensitivity);
int unzGetCurrentFileInfo(unzFile file, unz_file_info *info, char *name, unsigned int nameSize,
                          void *extra, unsigned int extraSize, char *comment, unsigned int commentSize);

int unzOpenCurrentFile(unzFile file);
int unzReadCurrentFile(unzFile file, void *buffer, unsigned int len);
long unztell(unzFile file);
int unzeof(unzFile file);
int unzGetLocalExtrafield(unzFile file, void *buffer, unsigned int len);
int unzCloseCurrentFile(unzFile file);

// A second reader of the same archive with its own stream, standing where
// `file` stands but with no entry open; NULL when the file cannot be opened.
unzFile unzReOpen(const char *path, unzFile file);
int unzIsCurrentFileOpen(unzFile file);
// Seek in the open entry: origin 0 from the start, 1 from the current
// position, 2 back from the end. A target past the end stops at the end;
// one before the start is -1. Going back reads the entry again from its
// start, so it costs as much as reading up to the target.
int unzseek(unzFile file, long offset, int origin);

// Prints a listing of an archive to the console.
int do_list(const char *path);
