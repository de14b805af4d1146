// Text, info-string and byte-order helpers shared by the engine and the modules.
#include "common/q_shared.h"

#include <bit>
#include <cctype>

// ---------------------------------------------------------------------------
// Byte order

int bigendian;

short ShortSwap(short l)
{
	const auto u = static_cast<unsigned short>(l);
	return static_cast<short>(static_cast<unsigned short>((u << 8) | (u >> 8)));
}

short ShortNoSwap(short l)
{
	return l;
}

unsigned short UnsignedShortSwap(unsigned short l)
{
	return static_cast<unsigned short>((l << 8) | (l >> 8));
}

unsigned short UnsignedShortNoSwap(unsigned short l)
{
	return l;
}

int LongSwap(int l)
{
	const auto u = static_cast<uint32_t>(l);
	return static_cast<int>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

int LongNoSwap(int l)
{
	return l;
}

float FloatSwap(float f)
{
	int32_t bits;
	memcpy(&bits, &f, sizeof(bits));
	bits = LongSwap(bits);
	float out;
	memcpy(&out, &bits, sizeof(out));
	return out;
}

float FloatNoSwap(float f)
{
	return f;
}

namespace {

constexpr bool hostIsBig = std::endian::native == std::endian::big;

// Fixed for the compiled host, so that a conversion made before Swap_Init
// (static initialisation, tests) is already right.
short (*const swapBigShort)(short) = hostIsBig ? ShortNoSwap : ShortSwap;
short (*const swapLittleShort)(short) = hostIsBig ? ShortSwap : ShortNoSwap;
unsigned short (*const swapBigUnsignedShort)(unsigned short) = hostIsBig ? UnsignedShortNoSwap : UnsignedShortSwap;
unsigned short (*const swapLittleUnsignedShort)(unsigned short) = hostIsBig ? UnsignedShortSwap : UnsignedShortNoSwap;
int (*const swapBigLong)(int) = hostIsBig ? LongNoSwap : LongSwap;
int (*const swapLittleLong)(int) = hostIsBig ? LongSwap : LongNoSwap;
float (*const swapBigFloat)(float) = hostIsBig ? FloatNoSwap : FloatSwap;
float (*const swapLittleFloat)(float) = hostIsBig ? FloatSwap : FloatNoSwap;

} // namespace

// The conversions are fixed at compile time; what is left is to tell the
// code that asks.
void Swap_Init(void)
{
	bigendian = hostIsBig ? 1 : 0;
}

short BigShort(short l) { return swapBigShort(l); }
short LittleShort(short l) { return swapLittleShort(l); }
unsigned short BigUnsignedShort(unsigned short l) { return swapBigUnsignedShort(l); }
unsigned short LittleUnsignedShort(unsigned short l) { return swapLittleUnsignedShort(l); }
int BigLong(int l) { return swapBigLong(l); }
int LittleLong(int l) { return swapLittleLong(l); }
float BigFloat(float l) { return swapBigFloat(l); }
float LittleFloat(float l) { return swapLittleFloat(l); }

// ---------------------------------------------------------------------------
// Formatting and bounded strings

char *va(const char *format, ...)
{
	static char buffers[2][16384];
	static int index;

	char *buf = buffers[index];
	index ^= 1;

	va_list ap;
	va_start(ap, format);
	vsnprintf(buf, sizeof(buffers[0]), format, ap);
	va_end(ap);
	return buf;
}

void Com_sprintf(char *dest, int size, const char *fmt, ...)
{
	// Formatting into scratch first lets a caller pass dest among the arguments.
	static char bigbuffer[0x10000];

	if (size < 1) {
		return;
	}

	va_list ap;
	va_start(ap, fmt);
	int len = vsnprintf(bigbuffer, sizeof(bigbuffer), fmt, ap);
	va_end(ap);
	if (len < 0) {
		len = 0;
		bigbuffer[0] = 0;
	}

	const int kept = len < static_cast<int>(sizeof(bigbuffer)) ? len : static_cast<int>(sizeof(bigbuffer)) - 1;
	if (len >= size) {
		Com_Printf("Com_sprintf: overflow of %i in %i\n", len, size);
	}
	const int n = kept < size - 1 ? kept : size - 1;
	memcpy(dest, bigbuffer, static_cast<size_t>(n));
	dest[n] = 0;
}

void Q_strncpyz(char *dest, const char *src, int destsize)
{
	if (!src) {
		Com_Error(ERR_FATAL, "Q_strncpyz: NULL src");
	}
	if (destsize < 1) {
		Com_Error(ERR_FATAL, "Q_strncpyz: destsize < 1");
	}
	// Padding the tail keeps fixed-size name fields free of stale bytes.
	strncpy(dest, src, static_cast<size_t>(destsize) - 1);
	dest[destsize - 1] = 0;
}

void Q_strcat(char *dest, int size, const char *src)
{
	const int l1 = size > 0 ? static_cast<int>(strnlen(dest, static_cast<size_t>(size))) : 0;
	if (l1 >= size) {
		Com_Error(ERR_FATAL, "Q_strcat: already overflowed");
	}
	Q_strncpyz(dest + l1, src, size - l1);
}

int Q_stricmpn(const char *s1, const char *s2, int n)
{
	if (!s1 || !s2) {
		return s1 == s2 ? 0 : (s1 ? 1 : -1);
	}

	int c1, c2;
	do {
		c1 = *s1++;
		c2 = *s2++;
		if (!n--) {
			return 0;
		}
		if (c1 != c2) {
			if (c1 >= 'a' && c1 <= 'z') {
				c1 -= 'a' - 'A';
			}
			if (c2 >= 'a' && c2 <= 'z') {
				c2 -= 'a' - 'A';
			}
			if (c1 != c2) {
				return c1 < c2 ? -1 : 1;
			}
		}
	} while (c1);
	return 0;
}

int Q_stricmp(const char *s1, const char *s2)
{
	return Q_stricmpn(s1, s2, 99999);
}

char *Q_strlwr(char *s1)
{
	for (char *s = s1; *s; ++s) {
		*s = static_cast<char>(tolower(static_cast<unsigned char>(*s)));
	}
	return s1;
}

char *Q_CleanStr(char *string)
{
	char *d = string;
	for (const char *s = string; *s; ++s) {
		const int c = static_cast<unsigned char>(*s);
		if (c == Q_COLOR_ESCAPE && s[1] && s[1] != Q_COLOR_ESCAPE) {
			++s; // the colour code goes with its escape
		} else if (c >= 0x20 && c <= 0x7E) {
			*d++ = static_cast<char>(c);
		}
	}
	*d = 0;
	return string;
}

void Com_BackslashToSlash(char *str)
{
	if (!str) {
		return;
	}
	for (; *str; ++str) {
		if (*str == '\\') {
			*str = '/';
		}
	}
}

// Kept global so that the reads touching the pages cannot be optimised away.
volatile int com_pagedTotal;

void Com_PageInMemory(const byte *buffer, int size)
{
	int sum = 0;
	for (int m = size - 1; m >= 0; m -= 4096) {
		sum += buffer[m];
	}
	com_pagedTotal = com_pagedTotal + sum;
}

// ---------------------------------------------------------------------------
// Path names

const char *COM_SkipPath(const char *pathname)
{
	const char *last = pathname;
	for (; *pathname; ++pathname) {
		if (*pathname == '/') {
			last = pathname + 1;
		}
	}
	return last;
}

void COM_StripExtension(const char *in, char *out)
{
	while (*in && *in != '.') {
		*out++ = *in++;
	}
	*out = 0;
}

const char *COM_FileExtension(const char *name)
{
	static char exten[8];

	const char *dot = strchr(name, '.');
	if (!dot) {
		exten[0] = 0;
		return exten;
	}
	++dot;
	int i = 0;
	for (; i < 7 && dot[i]; ++i) {
		exten[i] = dot[i];
	}
	exten[i] = 0;
	return exten;
}

void COM_FileBase(const char *in, char *out)
{
	const size_t len = strlen(in);
	if (!len) {
		out[0] = 0;
		return;
	}

	const char *dot = in + len - 1;
	while (dot != in && *dot != '.') {
		--dot;
	}
	const char *slash = dot;
	while (slash != in && *slash != '/') {
		--slash;
	}

	if (dot - slash < 2) {
		out[0] = 0;
		return;
	}
	// The first character is taken for a separator even when it is not one.
	const size_t n = static_cast<size_t>(dot - slash - 1);
	memcpy(out, slash + 1, n);
	out[n] = 0;
}

void COM_FilePath(const char *in, char *out)
{
	const char *slash = strrchr(in, '/');
	if (!slash) {
		out[0] = 0;
		return;
	}
	const size_t n = static_cast<size_t>(slash - in);
	memmove(out, in, n);
	out[n] = 0;
}

void COM_DefaultExtension(char *path, int maxSize, const char *extension)
{
	const size_t len = strlen(path);
	if (len) {
		// The first character is not looked at, like the rest of the scan.
		for (const char *src = path + len - 1; src != path && *src != '/'; --src) {
			if (*src == '.') {
				return;
			}
		}
	}

	char oldPath[MAX_QPATH];
	Q_strncpyz(oldPath, path, sizeof(oldPath));
	Com_sprintf(path, maxSize, "%s%s", oldPath, extension);
}

int COM_ParseHex(const char *text)
{
	// Unsigned so that long texts wrap instead of overflowing.
	unsigned value = 0;
	for (const char *s = text; *s; ++s) {
		const int c = *s;
		unsigned digit;
		if (c >= '0' && c <= '9') {
			digit = static_cast<unsigned>(c - '0');
		} else if (c >= 'a' && c <= 'f') {
			digit = static_cast<unsigned>(10 + c - 'a');
		} else if (c >= 'A' && c <= 'F') {
			digit = static_cast<unsigned>(10 + c - 'A');
		} else {
			Com_Printf("Bad hex number: %s", text);
			digit = 0;
		}
		value = value * 16 + digit;
	}
	return static_cast<int>(value);
}

// ---------------------------------------------------------------------------
// Name tables

const char *const musicMoodNames[mood_totalnumber] = {
	"none", "normal", "action", "suspense", "mystery", "success", "failure", "surprise",
	"special", "aux1", "aux2", "aux3", "aux4", "aux5", "aux6", "aux7",
};

const char *const eaxModeNames[eax_totalnumber] = {
	"generic", "paddedcell", "room", "bathroom", "livingroom", "stoneroom", "auditorium",
	"concerthall", "cave", "arena", "hangar", "carpetedhallway", "hallway", "stonecorridor",
	"alley", "forest", "city", "mountains", "quarry", "plain", "parkinglot", "sewerpipe",
	"underwater", "drugged", "dizzy", "psychotic",
};

static int NameToNum(const char *const *names, int count, const char *name)
{
	if (!name) {
		return -1;
	}
	for (int i = 0; i < count; ++i) {
		if (!Q_stricmp(name, names[i])) {
			return i;
		}
	}
	return -1;
}

int MusicMood_NameToNum(const char *name)
{
	return NameToNum(musicMoodNames, mood_totalnumber, name);
}

const char *MusicMood_NumToName(int num)
{
	return static_cast<unsigned>(num) < mood_totalnumber ? musicMoodNames[num] : "";
}

int EAXMode_NameToNum(const char *name)
{
	return NameToNum(eaxModeNames, eax_totalnumber, name);
}

const char *EAXMode_NumToName(int num)
{
	return static_cast<unsigned>(num) < eax_totalnumber ? eaxModeNames[num] : "";
}

// ---------------------------------------------------------------------------
// Tokenizers

char com_token[MAX_TOKEN_CHARS];

namespace {

// Bytes are taken signed, so anything above 127 counts as a blank.
inline int SignedChar(const char *p)
{
	return static_cast<signed char>(*p);
}

// Returns NULL at the end of the text.
const char *SkipWhitespace(const char *data, bool *hasNewLines)
{
	int c;
	while ((c = SignedChar(data)) <= ' ') {
		if (!c) {
			return nullptr;
		}
		if (c == '\n') {
			*hasNewLines = true;
		}
		++data;
	}
	return data;
}

// Leaves data on the '\n' so that the blank skipping notices the line break.
const char *SkipLineComment(const char *data)
{
	while (*data && *data != '\n') {
		++data;
	}
	return data;
}

// data is on the '*' of "/*"; that '*' may also close the comment.
const char *SkipBlockComment(const char *data)
{
	while (*data && (data[0] != '*' || data[1] != '/')) {
		++data;
	}
	return *data ? data + 2 : data;
}

// A word of MAX_TOKEN_CHARS or more characters gives an empty token.
void EndWord(int len)
{
	com_token[len >= MAX_TOKEN_CHARS ? 0 : len] = 0;
}

} // namespace

char *COM_ParseExt(char **data_p, qboolean allowLineBreaks)
{
	const char *data = *data_p;
	bool hasNewLines = false;
	int len = 0;
	int c;

	com_token[0] = 0;
	if (!data) {
		return com_token;
	}

	for (;;) {
		data = SkipWhitespace(data, &hasNewLines);
		if (!data) {
			*data_p = nullptr;
			return com_token;
		}
		if (hasNewLines && !allowLineBreaks) {
			*data_p = const_cast<char *>(data);
			return com_token;
		}
		c = *data;
		if (c == '/' && data[1] == '/') {
			data = SkipLineComment(data + 2);
		} else if (c == '/' && data[1] == '*') {
			data = SkipBlockComment(data + 1);
		} else {
			break;
		}
	}

	if (c == '"') {
		++data;
		while (*data && *data != '"') {
			if (len < MAX_TOKEN_CHARS - 1) {
				com_token[len++] = *data;
			}
			++data;
		}
		com_token[len] = 0;
		*data_p = const_cast<char *>(*data ? data + 1 : data);
		return com_token;
	}

	if (c == '{' || c == '}') {
		com_token[0] = static_cast<char>(c);
		com_token[1] = 0;
		*data_p = const_cast<char *>(data + 1);
		return com_token;
	}

	do {
		if (c == '\\' && data[1] == 'n') {
			c = '\n';
			++data;
		}
		if (len < MAX_TOKEN_CHARS) {
			com_token[len++] = static_cast<char>(c);
		}
		++data;
		c = SignedChar(data);
	} while (c > ' ' && c != '{' && c != '}');

	EndWord(len);
	*data_p = const_cast<char *>(data);
	return com_token;
}

char *COM_GetToken(char **data_p, qboolean allowLineBreaks)
{
	static char empty[1];
	const char *data = *data_p;
	int len = 0;
	int c;

	com_token[0] = 0;
	empty[0] = 0;
	if (!data) {
		return empty;
	}

	for (;;) {
		while ((c = SignedChar(data)) <= ' ') {
			if (!c) {
				*data_p = nullptr;
				return empty;
			}
			if (c == '\n' && !allowLineBreaks) {
				// The caller skips the line before asking again.
				*data_p = const_cast<char *>(data);
				return empty;
			}
			++data;
		}
		if (c == '/' && data[1] == '/') {
			data = SkipLineComment(data + 2);
		} else if (c == '/' && data[1] == '*') {
			data = SkipLineComment(SkipBlockComment(data + 1));
		} else {
			break;
		}
	}

	if (c == '"') {
		++data;
		while (*data && *data != '"') {
			char ch = *data;
			if (ch == '\\' && (data[1] == '"' || data[1] == 'n')) {
				ch = data[1] == 'n' ? '\n' : '"';
				++data;
			}
			if (len < MAX_TOKEN_CHARS - 1) {
				com_token[len++] = ch;
			}
			++data;
		}
		com_token[len] = 0;
		*data_p = const_cast<char *>(*data ? data + 1 : data);
		return com_token;
	}

	do {
		if (len < MAX_TOKEN_CHARS) {
			com_token[len++] = static_cast<char>(c);
		}
		++data;
		c = SignedChar(data);
	} while (c > ' ');

	EndWord(len);
	*data_p = const_cast<char *>(data);
	return com_token;
}

char *COM_Parse(char **data_p)
{
	return COM_GetToken(data_p, qtrue);
}

int SkipRestOfLine(char **data)
{
	char *p = *data;
	if (!p) {
		return 0;
	}
	int c;
	while ((c = *p) != 0) {
		++p;
		if (c == '\n') {
			break;
		}
	}
	*data = p;
	return c;
}

void SkipBracedSection(char **program)
{
	int depth = 0;
	do {
		const char *token = COM_ParseExt(program, qtrue);
		if (token[0] && !token[1]) {
			if (token[0] == '{') {
				++depth;
			} else if (token[0] == '}') {
				--depth;
			}
		}
	} while (depth && *program);
}

// ---------------------------------------------------------------------------
// Info strings

namespace {

// One "\key\value" pair located in place, so that no field is ever copied
// into a buffer it might not fit.
struct infoPair_t {
	const char *start; // the leading '\', or the first key character
	const char *key;
	size_t keyLen;
	const char *value;
	size_t valueLen;
	const char *end; // the '\' of the following pair, or the terminator
};

// False at the end of the string or on a key without its '\'.
bool NextPair(const char *s, infoPair_t *pair)
{
	pair->start = s;
	if (*s == '\\') {
		++s;
	}
	pair->key = s;
	while (*s != '\\') {
		if (!*s) {
			return false;
		}
		++s;
	}
	pair->keyLen = static_cast<size_t>(s - pair->key);
	++s;
	pair->value = s;
	while (*s && *s != '\\') {
		++s;
	}
	pair->valueLen = static_cast<size_t>(s - pair->value);
	pair->end = s;
	return true;
}

bool KeyIs(const infoPair_t &pair, const char *key)
{
	return strlen(key) == pair.keyLen && !memcmp(pair.key, key, pair.keyLen);
}

void CopyField(char *out, const char *in, size_t len)
{
	if (len > MAX_INFO_FIELD - 1) {
		len = MAX_INFO_FIELD - 1;
	}
	memcpy(out, in, len);
	out[len] = 0;
}

} // namespace

const char *Info_ValueForKey(const char *s, const char *key)
{
	static char value[2][MAX_INFO_FIELD];
	static int valueindex;

	if (!s || !key) {
		return "";
	}
	if (strnlen(s, MAX_INFO_STRING) >= MAX_INFO_STRING) {
		Com_Error(ERR_DROP, "Info_ValueForKey: oversize infostring");
	}

	infoPair_t pair;
	while (NextPair(s, &pair)) {
		if (KeyIs(pair, key)) {
			valueindex ^= 1;
			CopyField(value[valueindex], pair.value, pair.valueLen);
			return value[valueindex];
		}
		if (!*pair.end) {
			break;
		}
		s = pair.end;
	}
	return "";
}

void Info_RemoveKey(char *s, const char *key)
{
	if (!s || !key) {
		return;
	}
	if (strnlen(s, MAX_INFO_STRING) >= MAX_INFO_STRING) {
		Com_Error(ERR_DROP, "Info_RemoveKey: oversize infostring");
	}
	if (strchr(key, '\\')) {
		Com_Printf("Can't use a key with a \\\n");
		return;
	}

	infoPair_t pair;
	const char *p = s;
	while (NextPair(p, &pair)) {
		if (KeyIs(pair, key)) {
			char *start = s + (pair.start - s);
			memmove(start, pair.end, strlen(pair.end) + 1);
			return;
		}
		if (!*pair.end) {
			return;
		}
		p = pair.end;
	}
}

void Info_SetValueForKey(char *s, const char *key, const char *value)
{
	if (!s || !key) {
		return;
	}
	if (!value) {
		value = "";
	}
	if (strnlen(s, MAX_INFO_STRING) >= MAX_INFO_STRING) {
		Com_Error(ERR_DROP, "Info_SetValueForKey: oversize infostring");
	}
	if (strchr(key, '\\') || strchr(value, '\\')) {
		Com_Printf("Can't use keys or values with a \\\n");
		return;
	}
	if (strchr(key, ';') || strchr(value, ';')) {
		Com_Printf("Can't use keys or values with a semicolon\n");
		return;
	}
	if (strchr(key, '"') || strchr(value, '"')) {
		Com_Printf("Can't use keys or values with a \"\n");
		return;
	}

	Info_RemoveKey(s, key);
	if (!*value) {
		return;
	}

	const size_t have = strlen(s);
	const size_t keyLen = strlen(key);
	const size_t valueLen = strlen(value);
	if (have + 2 + keyLen + valueLen > MAX_INFO_STRING - 1) {
		Com_Printf("Info string length exceeded\n");
		return;
	}
	char *o = s + have;
	*o++ = '\\';
	memcpy(o, key, keyLen);
	o += keyLen;
	*o++ = '\\';
	memcpy(o, value, valueLen);
	o[valueLen] = 0;
}

qboolean Info_Validate(const char *s)
{
	return strchr(s, '"') || strchr(s, ';') ? qfalse : qtrue;
}

void Info_NextPair(const char **head, char *key, char *value)
{
	const char *s = *head;
	key[0] = 0;
	value[0] = 0;
	if (!s) {
		return;
	}

	infoPair_t pair;
	if (!NextPair(s, &pair)) {
		// A key left without its '\' is handed back alone.
		const char *k = *s == '\\' ? s + 1 : s;
		const size_t len = strlen(k);
		CopyField(key, k, len);
		*head = k + len;
		return;
	}
	CopyField(key, pair.key, pair.keyLen);
	CopyField(value, pair.value, pair.valueLen);
	*head = pair.end;
}
