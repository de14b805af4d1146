// The porting library's key=value configuration store.
#include "unix/brem_config.h"

#include "unix/brem_ini.h"
#include "unix/brem_paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Keeps string options in one linked list, searched without regard to case, plus a fallback text
// for keys that are not in it. Profile lines enter through brem_insertconfig, so the pair rule
// holds for them too. The bool, int and float getters convert the text from brem_getconfig_str at
// each call. The store owns its texts: a returned pointer lasts only until its item or the
// fallback is replaced or freed.
brem_configitem_t *items;
char *defaultValue;

// Setting one key of a pair removes the other.
const char *const exclusivePairs[][2] = {
	{ "fullscreen", "windowed" },
	{ nullptr, nullptr },
};

const char profileName[] = "userprofile.txt";

brem_configitem_t *findItem(const char *key)
{
	for (brem_configitem_t *item = items; item; item = item->next) {
		if (!strcasecmp(item->key, key)) {
			return item;
		}
	}
	return nullptr;
}

// Sets *copy; false only when a non-null text could not be copied.
bool copyValue(const char *value, char **copy)
{
	*copy = nullptr;
	if (!value) {
		return true;
	}
	*copy = strdup(value);
	return *copy != nullptr;
}

void freeItem(brem_configitem_t *item)
{
	free(item->key);
	free(item->value);
	free(item);
}

void clearStore()
{
	while (items) {
		brem_configitem_t *next = items->next;
		freeItem(items);
		items = next;
	}
}

void loadProfile(const char *path)
{
	// Lenient mode accepts keys without a section header and returns null for a missing file
	// instead of creating it.
	brem_inifile_t *file = brem_openinifile_internal(path, 1);
	if (!file) {
		return;
	}
	// Only the lines before the first section header belong to the store.
	for (brem_inientry_t *entry = file->sections ? file->sections->entries : nullptr; entry; entry = entry->next) {
		if (entry->key) {
			brem_insertconfig(entry->key, entry->value);
		}
	}
	brem_closeinifile(file);
}

void loadProfileIn(const char *format, const char *dir)
{
	char path[BREM_MAX_PATH];
	// snprintf returns the length it needed; one that does not fit means a cut path, which could
	// name another file.
	if (snprintf(path, sizeof(path), format, dir, profileName) < static_cast<int>(sizeof(path))) {
		loadProfile(path);
	}
}

} // namespace

int brem_insertconfig(const char *key, const char *value)
{
	if (!key) {
		return 0;
	}
	// Both copies are made before anything is removed, so a failure leaves the store unchanged and
	// value may point into the item being replaced.
	char *valueCopy;
	if (!copyValue(value, &valueCopy)) {
		fprintf(stderr, "brem: out of memory storing the option %s\n", key);
		return 0;
	}

	brem_configitem_t *item = findItem(key);
	brem_configitem_t *fresh = nullptr;
	if (!item) {
		fresh = static_cast<brem_configitem_t *>(calloc(1, sizeof(*fresh)));
		if (!fresh || !(fresh->key = strdup(key))) {
			fprintf(stderr, "brem: out of memory storing the option %s\n", key);
			free(fresh);
			free(valueCopy);
			return 0;
		}
	}

	// With fullscreen stored, inserting windowed deletes fullscreen, then appends windowed. The
	// item found above stays valid, since the deleted key is the other one of the pair.
	for (int i = 0; exclusivePairs[i][0]; i++) {
		if (!strcasecmp(key, exclusivePairs[i][0])) {
			brem_deleteconfig(exclusivePairs[i][1]);
		} else if (!strcasecmp(key, exclusivePairs[i][1])) {
			brem_deleteconfig(exclusivePairs[i][0]);
		}
	}

	if (item) {
		free(item->value);
		item->value = valueCopy;
		return 1;
	}
	fresh->value = valueCopy;
	// New items go last, so brem_writeconfig writes them in insertion order.
	brem_configitem_t **tail = &items;
	while (*tail) {
		tail = &(*tail)->next;
	}
	*tail = fresh;
	return 1;
}

void brem_deleteconfig(const char *key)
{
	if (!key) {
		return;
	}
	for (brem_configitem_t **link = &items; *link; link = &(*link)->next) {
		if (!strcasecmp((*link)->key, key)) {
			brem_configitem_t *item = *link;
			*link = item->next;
			freeItem(item);
			return;
		}
	}
}

void brem_configdefault(const char *value)
{
	char *copy;
	if (!copyValue(value, &copy)) {
		fprintf(stderr, "brem: out of memory storing the default value\n");
		return;
	}
	free(defaultValue);
	defaultValue = copy;
}

const char *brem_getconfig_str(const char *key)
{
	// A stored null value is returned as null; the fallback serves only absent or null keys.
	brem_configitem_t *item = key ? findItem(key) : nullptr;
	return item ? item->value : defaultValue;
}

int brem_getconfig_bool(const char *key)
{
	static const char *const falseWords[] = { "false", "no", "off", "0", "" };
	const char *value = brem_getconfig_str(key);
	if (!value) {
		return 0;
	}
	for (const char *word : falseWords) {
		if (!strcasecmp(value, word)) {
			return 0;
		}
	}
	return 1;
}

int brem_getconfig_int(const char *key)
{
	const char *value = brem_getconfig_str(key);
	if (!value) {
		return 0;
	}
	// Text without a leading number gives 0 and "12abc" gives 12; with a 64-bit long, "3000000000"
	// is clamped to 2147483647.
	long number = strtol(value, nullptr, 10);
	if (number > INT32_MAX) {
		return INT32_MAX;
	}
	if (number < INT32_MIN) {
		return INT32_MIN;
	}
	return static_cast<int>(number);
}

float brem_getconfig_float(const char *key)
{
	const char *value = brem_getconfig_str(key);
	return value ? strtof(value, nullptr) : 0.0f;
}

// Bypasses the fallback: 1 with a null *out means the key is stored without a value, 0 that it is
// absent.
int brem_getconfig_optstr(const char *key, const char **out)
{
	brem_configitem_t *item = key ? findItem(key) : nullptr;
	if (out) {
		*out = item ? item->value : nullptr;
	}
	return item ? 1 : 0;
}

void brem_initconfig(void)
{
	clearStore();
	brem_configdefault("");
	const char *home = brem_gethomedir();
	if (home && home[0]) {
		loadProfileIn("%s/.brem/%s", home);
	}
	loadProfileIn("%s/%s", brem_getdatapath());
	loadProfileIn("%s/%s", brem_getprefpath());
}

int brem_writeconfig(const char *path)
{
	char defaultPath[BREM_MAX_PATH];
	if (!path) {
		if (!brem_getprefpath()[0]) {
			return 0;
		}
		snprintf(defaultPath, sizeof(defaultPath), "%s/%s", brem_getprefpath(), profileName);
		path = defaultPath;
	}
	brem_inifile_t *file = brem_createinifile(path);
	if (!file) {
		return 0;
	}
	// A null section matches none in this file, so each put adds a nameless section with one
	// entry. Those get no header, and the result is plain key=value lines that loadProfile reads
	// back as one section.
	for (brem_configitem_t *item = items; item; item = item->next) {
		brem_putinistring(file, nullptr, item->key, item->value);
	}
	int written = brem_writeinifile(file, nullptr);
	brem_closeinifile(file);
	return written;
}
