// INI reader and writer of the porting library.
#include "unix/brem_ini.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Reads an INI file into a doubly linked list of sections, each holding a list of entries, and
// writes that list back as a whole. Opening feeds the bytes one by one to a state machine; blank
// and comment lines become entries without a key, so a rewrite keeps them. Lookups and edits then
// work in memory only and mark the file as changed until brem_writeinifile succeeds. Line cursors
// and the section walk point straight into these lists, so they depend on the file staying open.
char *copyText(const char *text)
{
	if (!text) {
		return nullptr;
	}
	char *copy = strdup(text);
	if (!copy) {
		perror("malloc");
	}
	return copy;
}

bool isBlank(int c)
{
	return c == ' ' || c == '\t';
}

// A growing text for the parser; a failed growth marks it so that the
// element being read is left out instead of being stored cut short.
struct textBuf_t {
	char *data = nullptr;
	size_t len = 0;
	size_t cap = 0;
	bool failed = false;

	~textBuf_t() { free(data); }

	// Lifts the failure mark too, so one element lost to a failed growth does not cost the next
	// one. The buffer is kept for reuse.
	void clear()
	{
		len = 0;
		failed = false;
		if (data) {
			data[0] = 0;
		}
	}

	void add(int c)
	{
		if (failed) {
			return;
		}
		// Room is needed for the new character and the closing zero: with cap 64, the character at
		// len 62 still fits, and at len 63 the buffer grows to 128.
		if (len + 2 > cap) {
			size_t newCap = cap ? cap * 2 : 64;
			char *grown = static_cast<char *>(realloc(data, newCap));
			if (!grown) {
				perror("malloc");
				failed = true;
				return;
			}
			data = grown;
			cap = newCap;
		}
		data[len++] = static_cast<char>(c);
		data[len] = 0;
	}

	void trimTrailingBlanks()
	{
		while (len > 0 && isBlank(static_cast<unsigned char>(data[len - 1]))) {
			data[--len] = 0;
		}
	}

	// A private copy of the text, or null when it could not be kept.
	char *take()
	{
		if (failed) {
			return nullptr;
		}
		// data is still null when nothing was ever added; that counts as an empty text, not as a
		// failure.
		return copyText(data ? data : "");
	}
};

void freeEntry(brem_inientry_t *entry)
{
	free(entry->key);
	free(entry->value);
	free(entry->comment);
	free(entry);
}

void freeSection(brem_inisection_t *section)
{
	brem_inientry_t *entry = section->entries;
	while (entry) {
		brem_inientry_t *next = entry->next;
		freeEntry(entry);
		entry = next;
	}
	free(section->name);
	free(section);
}

void freeSections(brem_inifile_t *file)
{
	brem_inisection_t *section = file->sections;
	while (section) {
		brem_inisection_t *next = section->next;
		freeSection(section);
		section = next;
	}
	file->sections = nullptr;
	file->sectionCursor = nullptr;
}

brem_inisection_t *lastSection(brem_inifile_t *file)
{
	brem_inisection_t *section = file->sections;
	while (section && section->next) {
		section = section->next;
	}
	return section;
}

// Takes ownership of name.
brem_inisection_t *appendSection(brem_inifile_t *file, char *name)
{
	brem_inisection_t *section = static_cast<brem_inisection_t *>(calloc(1, sizeof(*section)));
	if (!section) {
		perror("malloc");
		// Ownership has passed to this function, so the name is freed on failure as well and
		// callers must not free it again.
		free(name);
		return nullptr;
	}
	section->name = name;
	brem_inisection_t *last = lastSection(file);
	section->prev = last;
	if (last) {
		last->next = section;
	} else {
		file->sections = section;
	}
	return section;
}

// Takes ownership of the three texts. tail, when given, is the section's
// last entry as the caller knows it, sparing the walk on long files.
brem_inientry_t *appendEntry(brem_inisection_t *section, char *key, char *value, char *comment,
                             brem_inientry_t **tail = nullptr)
{
	brem_inientry_t *entry = static_cast<brem_inientry_t *>(calloc(1, sizeof(*entry)));
	if (!entry) {
		perror("malloc");
		free(key);
		free(value);
		free(comment);
		return nullptr;
	}
	entry->key = key;
	entry->value = value;
	entry->comment = comment;
	// A null *tail, as the parser sets after a header, falls back to the head of the section's
	// list.
	brem_inientry_t *last = tail && *tail ? *tail : section->entries;
	while (last && last->next) {
		last = last->next;
	}
	entry->prev = last;
	if (last) {
		last->next = entry;
	} else {
		section->entries = entry;
	}
	if (tail) {
		*tail = entry;
	}
	return entry;
}

// With anySection set, every section matches, so findSection returns the first one whatever name
// is asked for. Otherwise a nameless section matches nothing, not even a null name.
bool sectionMatches(const brem_inifile_t *file, const brem_inisection_t *section, const char *name)
{
	if (file->anySection) {
		return true;
	}
	return name && section->name && strcasecmp(section->name, name) == 0;
}

brem_inisection_t *findSection(brem_inifile_t *file, const char *name)
{
	for (brem_inisection_t *section = file->sections; section; section = section->next) {
		if (sectionMatches(file, section, name)) {
			return section;
		}
	}
	return nullptr;
}

// Of duplicate keys the first one is found; later ones stay in the list and are still written.
brem_inientry_t *findEntry(brem_inisection_t *section, const char *key)
{
	for (brem_inientry_t *entry = section->entries; entry; entry = entry->next) {
		if (entry->key && strcasecmp(entry->key, key) == 0) {
			return entry;
		}
	}
	return nullptr;
}

brem_inientry_t *keyedFrom(brem_inientry_t *entry)
{
	while (entry && !entry->key) {
		entry = entry->next;
	}
	return entry;
}

brem_inisection_t *namedFrom(brem_inisection_t *section)
{
	while (section && !section->name) {
		section = section->next;
	}
	return section;
}

// Unlinks and frees the entry; an emptied section goes too, except the
// unnamed first one, which every file keeps. Returns whether the section went.
bool removeEntry(brem_inifile_t *file, brem_inisection_t *section, brem_inientry_t *entry)
{
	if (entry->prev) {
		entry->prev->next = entry->next;
	} else {
		section->entries = entry->next;
	}
	if (entry->next) {
		entry->next->prev = entry->prev;
	}
	freeEntry(entry);
	file->changed = 1;

	// Blank and comment lines count as entries, so a section still holding one stays even when its
	// last key is gone.
	if (section->entries || section == file->sections) {
		return false;
	}
	if (file->sectionCursor == section) {
		file->sectionCursor = section->next;
	}
	if (section->prev) {
		section->prev->next = section->next;
	}
	if (section->next) {
		section->next->prev = section->prev;
	}
	freeSection(section);
	return true;
}

// Refuses a null or overlong path before the strcpy. The nameless section added here stands for
// the lines before the first header, and the section walk relies on it being first in the list.
brem_inifile_t *newFile(const char *path, int lenient)
{
	if (!path || strlen(path) >= BREM_INI_MAX_PATH) {
		return nullptr;
	}
	brem_inifile_t *file = static_cast<brem_inifile_t *>(calloc(1, sizeof(*file)));
	if (!file) {
		perror("malloc");
		return nullptr;
	}
	strcpy(file->path, path);
	file->anySection = lenient ? 1 : 0;
	if (!appendSection(file, nullptr)) {
		free(file);
		return nullptr;
	}
	return file;
}

// A key line goes from PS_LINESTART through PS_KEY and PS_VALUE back to PS_LINESTART. A header
// goes through PS_SECTIONNAME and PS_AFTERHEADER, and from there either to the next line or into
// PS_COMMENT.
enum parseState_t {
	PS_LINESTART,
	PS_SECTIONNAME,
	PS_KEY,
	PS_VALUE,
	PS_AFTERHEADER,
	PS_COMMENT
};

// Builds the lists from single characters. It owns text and the pending key, but not the file, so
// a failed parse still leaves the caller to close the file.
struct parser_t {
	brem_inifile_t *file;
	brem_inisection_t *section;  // where entries land
	brem_inientry_t *tail = nullptr;
	bool sawHeader = false;
	int line = 1;
	parseState_t state = PS_LINESTART;
	textBuf_t text;
	char *key = nullptr;

	~parser_t() { free(key); }

	void addEntry(char *entryKey, char *value, char *comment)
	{
		// section is null when the memory for a new one ran out; its lines are then dropped
		// instead of landing in the section before it.
		if (!section) {
			free(entryKey);
			free(value);
			free(comment);
			return;
		}
		appendEntry(section, entryKey, value, comment, &tail);
	}

	// Only trailing blanks go: "name = value  " gives the key "name" and the value " value", with
	// its leading blank. A key or value that could not be copied drops the whole line.
	void finishValue()
	{
		text.trimTrailingBlanks();
		char *value = text.take();
		if (value && key) {
			addEntry(key, value, nullptr);
		} else {
			free(value);
			free(key);
		}
		// The key now belongs to the entry or is freed, so the destructor must not see it again.
		key = nullptr;
	}

	void finishComment()
	{
		char *comment = text.take();
		if (comment) {
			addEntry(nullptr, nullptr, comment);
		}
	}

	// Returns false on a parse error, after printing it.
	bool feed(int c)
	{
		switch (state) {
		case PS_LINESTART:
			if (isBlank(c)) {
				return true;
			}
			if (c == '\n') {
				// An entry with three nulls stands for an empty line and is written back as one.
				addEntry(nullptr, nullptr, nullptr);
				line++;
				return true;
			}
			if (c == '#' || c == ';') {
				text.clear();
				state = PS_COMMENT;
				return true;
			}
			if (c == '[') {
				text.clear();
				// The section is linked in before its name is known; the name follows at the
				// closing bracket. The tail is reset because it belongs to the previous section.
				section = appendSection(file, nullptr);
				tail = nullptr;
				sawHeader = true;
				state = PS_SECTIONNAME;
				return true;
			}
			// Only strict files insist on a header before the first key. Profiles have none, which
			// is why loadProfile opens them leniently.
			if (!file->anySection && !sawHeader) {
				fprintf(stderr, "Parse error at beginning of %s INI file (line %d)!\n", file->path, line);
				return false;
			}
			text.clear();
			state = PS_KEY;
			// The character is already part of the key, so it is fed again in the new state. A
			// line starting with '=' thus gets an empty key.
			return feed(c);

		case PS_SECTIONNAME:
			if (c == ']') {
				if (section) {
					section->name = text.take();
				}
				state = PS_AFTERHEADER;
				return true;
			}
			// A name may run over a line break, which is counted to keep later error messages on
			// the right line.
			if (c == '\n') {
				line++;
			}
			text.add(c);
			return true;

		case PS_AFTERHEADER:
			if (c == '\n') {
				line++;
				state = PS_LINESTART;
			} else if (c == '#' || c == ';') {
				// Kept as a comment line of the new section, so it survives a rewrite.
				text.clear();
				state = PS_COMMENT;
			}
			return true;

		case PS_KEY:
			// The first '=' splits the line: "a=b=c" gives the key "a" and the value "b=c".
			if (c == '=') {
				text.trimTrailingBlanks();
				free(key);
				key = text.take();
				text.clear();
				state = PS_VALUE;
				return true;
			}
			if (c == '\n') {
				fprintf(stderr, "Parse error in %s on line %d: end of line before rvalue\n", file->path, line);
				return false;
			}
			text.add(c);
			return true;

		// Comment marks have no meaning here: "a=1 ;x" stores the value "1 ;x".
		case PS_VALUE:
			if (c == '\n') {
				finishValue();
				line++;
				state = PS_LINESTART;
				return true;
			}
			text.add(c);
			return true;

		case PS_COMMENT:
			if (c == '\n') {
				finishComment();
				line++;
				state = PS_LINESTART;
				return true;
			}
			text.add(c);
			return true;
		}
		return true;
	}

	// Completes what the end of the file cut off, so a last value or comment needs no line break
	// after it. The default case covers the states that hold no unfinished text.
	bool finish()
	{
		switch (state) {
		case PS_SECTIONNAME:
			fprintf(stderr, "Parse error in %s: end of file reached while in section name.\n", file->path);
			return true;
		case PS_VALUE:
			finishValue();
			return true;
		case PS_COMMENT:
			finishComment();
			return true;
		case PS_KEY:
			// A last line without '=' is as broken as one ending before it.
			fprintf(stderr, "Parse error in %s on line %d: end of line before rvalue\n", file->path, line);
			return false;
		default:
			return true;
		}
	}
};

// Line breaks inside a key, value or comment would change the file's
// structure when it is read again; they are written as blanks.
void writeFlat(FILE *f, const char *text)
{
	for (; *text; text++) {
		fputc(*text == '\n' ? ' ' : *text, f);
	}
}

} // namespace

brem_inifile_t *brem_openinifile(const char *path)
{
	return brem_openinifile_internal(path, 0);
}

// When the file is missing, strict mode creates an empty one on disk, while lenient mode returns
// null. Other open errors give null in both modes, and a parse error discards everything read so
// far.
brem_inifile_t *brem_openinifile_internal(const char *path, int lenient)
{
	brem_inifile_t *file = newFile(path, lenient);
	if (!file) {
		return nullptr;
	}

	FILE *f = fopen(path, "rb");
	if (!f) {
		// errno is saved first, since the calls made while closing may change it.
		int err = errno;
		brem_closeinifile(file);
		if (!lenient && err == ENOENT) {
			return brem_createinifile(path);
		}
		return nullptr;
	}

	parser_t parser;
	parser.file = file;
	parser.section = file->sections;
	bool ok = true;
	int c;
	// A 0xFF byte ends the text, as the end of the file does.
	while (ok && (c = getc(f)) != EOF && c != 0xFF) {
		// Carriage returns are dropped wherever they stand, so CRLF and LF files parse alike.
		if (c == '\r') {
			continue;
		}
		ok = parser.feed(c);
	}
	fclose(f);
	if (ok) {
		ok = parser.finish();
	}
	if (!ok) {
		brem_closeinifile(file);
		return nullptr;
	}
	return file;
}

brem_inifile_t *brem_createinifile(const char *path)
{
	return brem_createinifile_internal(path, 0);
}

// Creates the file on disk at once, or empties an existing one, which also shows early that it can
// be opened for writing. The path is checked by newFile before the disk is touched.
brem_inifile_t *brem_createinifile_internal(const char *path, int lenient)
{
	brem_inifile_t *file = newFile(path, lenient);
	if (!file) {
		return nullptr;
	}
	FILE *f = fopen(path, "wb");
	if (!f) {
		brem_closeinifile(file);
		return nullptr;
	}
	fclose(f);
	return file;
}

// Unsaved changes are dropped. Line cursors on this file may afterwards only be freed.
int brem_closeinifile(brem_inifile_t *file)
{
	if (!file) {
		return 0;
	}
	freeSections(file);
	free(file);
	return 1;
}

int brem_inihaschanged(const brem_inifile_t *file)
{
	return file ? file->changed : 0;
}

// The returned text belongs to the file and lasts until the entry is replaced or removed or the
// file is closed. Null can mean a missing section, a missing key or an entry without a value.
const char *brem_getinistring(brem_inifile_t *file, const char *section, const char *key)
{
	if (!file || !key) {
		return nullptr;
	}
	brem_inisection_t *found = findSection(file, section);
	if (!found) {
		return nullptr;
	}
	brem_inientry_t *entry = findEntry(found, key);
	return entry ? entry->value : nullptr;
}

int brem_putinistring(brem_inifile_t *file, const char *section, const char *key, const char *value)
{
	if (!file || !key) {
		return 0;
	}
	// Copied before the old value is freed, so value may be a pointer that brem_getinistring
	// returned for this same entry.
	char *valueCopy = nullptr;
	if (value && !(valueCopy = copyText(value))) {
		return 0;
	}

	brem_inisection_t *found = findSection(file, section);
	brem_inientry_t *entry = found ? findEntry(found, key) : nullptr;
	if (entry) {
		free(entry->value);
		entry->value = valueCopy;
		file->changed = 1;
		return 1;
	}

	if (!found) {
		char *nameCopy = nullptr;
		if (section && !(nameCopy = copyText(section))) {
			free(valueCopy);
			return 0;
		}
		if (!(found = appendSection(file, nameCopy))) {
			free(valueCopy);
			return 0;
		}
	}
	char *keyCopy = copyText(key);
	if (!keyCopy) {
		free(valueCopy);
		return 0;
	}
	// appendEntry has already freed both copies when it fails.
	if (!appendEntry(found, keyCopy, valueCopy, nullptr)) {
		return 0;
	}
	file->changed = 1;
	return 1;
}

int brem_writeinifile(brem_inifile_t *file, const char *path)
{
	if (!file) {
		return 0;
	}
	FILE *f = fopen(path ? path : file->path, "wb");
	if (!f) {
		perror("INI fopen(wb)");
		return 0;
	}
	for (brem_inisection_t *section = file->sections; section; section = section->next) {
		if (section->name) {
			fprintf(f, "[%s]\n", section->name);
		}
		for (brem_inientry_t *entry = section->entries; entry; entry = entry->next) {
			if (entry->key) {
				writeFlat(f, entry->key);
				fputc('=', f);
				if (entry->value) {
					writeFlat(f, entry->value);
				}
				// finishValue trims this blank again on reading, so values do not grow with each
				// rewrite.
				fputc(' ', f);
			}
			// Comments are stored without their mark, so one that began with '#' comes back with
			// ';'.
			if (entry->comment) {
				fputs(" ;", f);
				writeFlat(f, entry->comment);
			}
			fputc('\n', f);
		}
	}
	// The error state is read before fclose ends the stream; fclose itself can still fail while
	// flushing the last data.
	bool failed = ferror(f) != 0;
	if (fclose(f) != 0 || failed) {
		perror("INI write");
		return 0;
	}
	// Reached only after a complete write, so a failed one leaves the file marked as changed.
	file->changed = 0;
	return 1;
}

// A section without keys still gives a cursor, but one with no current line, for which
// brem_get_iniline returns 0. The caller releases it with brem_free_iniline.
brem_iniline_t *brem_begin_iniline(brem_inifile_t *file, const char *section)
{
	if (!file) {
		return nullptr;
	}
	brem_inisection_t *found = findSection(file, section);
	if (!found) {
		return nullptr;
	}
	brem_iniline_t *cursor = static_cast<brem_iniline_t *>(calloc(1, sizeof(*cursor)));
	if (!cursor) {
		perror("malloc");
		return nullptr;
	}
	cursor->file = file;
	cursor->section = found;
	cursor->entry = keyedFrom(found->entries);
	return cursor;
}

int brem_get_iniline(const brem_iniline_t *cursor, const char **key, const char **value)
{
	if (!cursor || !cursor->entry) {
		return 0;
	}
	if (key) {
		*key = cursor->entry->key;
	}
	if (value) {
		*value = cursor->entry->value;
	}
	return 1;
}

int brem_next_iniline(brem_iniline_t *cursor)
{
	if (!cursor || !cursor->entry) {
		return 0;
	}
	cursor->entry = keyedFrom(cursor->entry->next);
	return cursor->entry != nullptr;
}

// Renames the current line; its value and place stay. Nothing checks whether the section already
// has that key.
int brem_update_iniline(brem_iniline_t *cursor, const char *key)
{
	if (!cursor || !cursor->entry || !key) {
		return 0;
	}
	char *copy = copyText(key);
	if (!copy) {
		return 0;
	}
	free(cursor->entry->key);
	cursor->entry->key = copy;
	cursor->file->changed = 1;
	return 1;
}

void brem_free_iniline(brem_iniline_t *cursor)
{
	free(cursor);
}

int brem_remove_iniline(brem_inifile_t *file, const char *section, const char *key)
{
	if (!file || !key) {
		return 0;
	}
	brem_inisection_t *found = findSection(file, section);
	if (!found) {
		return 0;
	}
	brem_inientry_t *entry = findEntry(found, key);
	if (!entry) {
		return 0;
	}
	removeEntry(file, found, entry);
	return 1;
}

// Returns whether the cursor stands on another line, so 0 also follows the successful removal of
// the last keyed line.
int brem_remove_current_iniline(brem_iniline_t *cursor)
{
	if (!cursor || !cursor->entry) {
		return 0;
	}
	// Looked up first, because removeEntry frees the entry whose next pointer is needed.
	brem_inientry_t *following = keyedFrom(cursor->entry->next);
	if (removeEntry(cursor->file, cursor->section, cursor->entry)) {
		// The section has been freed; with a null entry the other cursor calls return 0 instead of
		// following it.
		cursor->section = nullptr;
		cursor->entry = nullptr;
		return 0;
	}
	cursor->entry = following;
	return following != nullptr;
}

// Sections without a name have nothing to report, and a null would end the
// caller's walk early, so the walk passes over them.
const char *brem_begin_inisection(brem_inifile_t *file)
{
	if (!file || !file->sections) {
		return nullptr;
	}
	// The walk starts at the second section, as the first is the nameless one from newFile. The
	// file holds a single position, so a second walk restarts the first.
	file->sectionCursor = namedFrom(file->sections->next);
	return file->sectionCursor ? file->sectionCursor->name : nullptr;
}

const char *brem_next_inisection(brem_inifile_t *file)
{
	if (!file || !file->sectionCursor) {
		return nullptr;
	}
	file->sectionCursor = namedFrom(file->sectionCursor->next);
	return file->sectionCursor ? file->sectionCursor->name : nullptr;
}

// Unlike the lookups, this visits every matching section, not just the first, and adds up the
// callback's results. Blank and comment lines are reported too, with a null key and value. The
// callback must not remove the entry it is given, since its next pointer is read afterwards.
int brem_iterate_iniline(brem_inifile_t *file, const char *section, brem_inicallback_t callback, void *userData)
{
	if (!file || !callback) {
		return 0;
	}
	int sum = 0;
	for (brem_inisection_t *s = file->sections; s; s = s->next) {
		if (!sectionMatches(file, s, section)) {
			continue;
		}
		for (brem_inientry_t *entry = s->entries; entry; entry = entry->next) {
			sum += callback(file, s->name, entry->key, entry->value, userData);
		}
	}
	return sum;
}
