// Growth and copy-on-write of str bodies, the number conversions and the
// static helpers on plain character strings.
#include "common/str.h"

#include <cctype>
#include <cstddef>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Whether text points into the body's characters (terminator included).
static bool PointsInto(const strBuffer *body, const char *text)
{
	const uintptr_t start = (uintptr_t)body->data;
	const uintptr_t at = (uintptr_t)text;
	return body->data && at >= start && at <= start + (uintptr_t)body->len;
}

// The count holds owners beyond the first, so a sole owner's 0 drops to -1 and frees the body,
// while with two owners 1 drops to 0 and the body lives on.
void str::Release()
{
	if (--m_data->refcount < 0) {
		delete[] m_data->data;
		delete m_data;
	}
	m_data = nullptr;
}

// Makes the body private and at least amount bytes large, terminator included. len is left alone,
// so a caller passing keepOld as false must set it afterwards.
void str::EnsureAlloced(int amount, bool keepOld)
{
	if (!m_data) {
		m_data = new strBuffer{0, 0, nullptr, 0};
	}
	EnsureDataWritable();

	if (amount < 1) {
		amount = 1;  // room for the terminator at least
	}
	// An exact fit needs no new array either.
	if (amount <= m_data->alloced) {
		return;
	}

	// Rounds up to a multiple of 20: 21 gives 40, 20 stays 20. An amount of 1 stays a single byte,
	// which keeps empty strings small.
	const int newsize = amount == 1 ? 1 : ((amount + 19) / 20) * 20;
	char *newbuffer = new char[newsize];
	if (keepOld && m_data->alloced) {
		memcpy(newbuffer, m_data->data, m_data->len + 1);
	} else {
		newbuffer[0] = 0;
	}
	delete[] m_data->data;
	m_data->data = newbuffer;
	m_data->alloced = newsize;
}

void str::EnsureDataWritable()
{
	if (!m_data || m_data->refcount == 0) {
		return;
	}
	strBuffer *shared = m_data;
	const int len = shared->len;

	// The fresh body has refcount 0, so the EnsureDataWritable call inside EnsureAlloced returns
	// at once instead of recursing.
	m_data = new strBuffer{0, 0, nullptr, 0};
	EnsureAlloced(len + 1, false);
	memcpy(m_data->data, shared->data, len + 1);
	m_data->len = len;

	// Another owner still holds it, so the count cannot fall below 0 here.
	shared->refcount--;
}

// The text must lie outside this string's own array, which EnsureAlloced may free before the copy;
// operator= deals with own tails first.
void str::Set(const char *text, int len)
{
	EnsureAlloced(len + 1, false);
	memcpy(m_data->data, text, len);
	m_data->data[len] = 0;
	m_data->len = len;
}

void str::Append(const char *text, int n)
{
	if (n <= 0) {
		return;
	}
	// The text may be part of this string, whose array the growth replaces:
	// keep its place as an offset.
	const bool own = PointsInto(m_data, text);
	// The offset also holds when a shared body is swapped for a private copy. Appending "abc" to
	// itself copies 3 bytes from offset 0 to offset 3 and ends at length 6.
	const ptrdiff_t offset = own ? text - m_data->data : 0;
	const int newlen = m_data->len + n;

	EnsureAlloced(newlen + 1, true);
	const char *from = own ? m_data->data + offset : text;
	memmove(m_data->data + m_data->len, from, n);
	m_data->data[newlen] = 0;
	m_data->len = newlen;
}

str &str::operator=(const char *text)
{
	if (!text) {
		text = "";
	}
	if (text == m_data->data) {
		return *this;
	}
	// If the body was shared, text now points into the old one, which its other owner keeps alive,
	// so the check below fails and Set copies from there.
	EnsureDataWritable();

	if (PointsInto(m_data, text)) {
		// A tail of this very string: slide it to the front.
		const int diff = (int)(text - m_data->data);
		// For "abcdef" and a text at offset 2, diff is 2: 5 bytes move, terminator included, and
		// the length becomes 4.
		memmove(m_data->data, text, m_data->len - diff + 1);
		m_data->len -= diff;
		return *this;
	}
	Set(text, (int)strlen(text));
	return *this;
}

char &str::operator[](int index)
{
	static char dummy;
	// The terminator's index counts as out of range too, so a write through the reference cannot
	// remove it.
	if (index < 0 || index >= m_data->len) {
		dummy = 0;  // a stray write never leaks into the next stray read
		return dummy;
	}
	EnsureDataWritable();
	return m_data->data[index];
}

void str::CapLength(int n)
{
	if (n < 0) {
		n = 0;
	}
	if (n >= m_data->len) {
		return;
	}
	EnsureDataWritable();
	m_data->data[n] = 0;
	m_data->len = n;
}

void str::BackSlashesToSlashes()
{
	// Searching first spares a shared body from being copied when there is nothing to replace.
	if (!strchr(m_data->data, '\\')) {
		return;
	}
	EnsureDataWritable();
	for (int i = 0; i < m_data->len; i++) {
		if (m_data->data[i] == '\\') {
			m_data->data[i] = '/';
		}
	}
}

str &str::operator+=(float f)
{
	char text[64];
	const int n = ::snprintf(text, sizeof(text), "%f", f);
	// snprintf returns the untruncated length, so it is capped at the characters really stored.
	Append(text, n < (int)sizeof(text) ? n : (int)sizeof(text) - 1);
	return *this;
}

str &str::operator+=(int i)
{
	// The longest int, -2147483648, takes 11 characters and the terminator.
	char text[16];
	Append(text, ::snprintf(text, sizeof(text), "%d", i));
	return *this;
}

str &str::operator+=(unsigned int u)
{
	char text[16];
	Append(text, ::snprintf(text, sizeof(text), "%u", u));
	return *this;
}

str operator+(const str &a, const str &b)
{
	// The copy only shares a's body; the append gives result its own, so a stays unchanged.
	str result(a);
	result += b;
	return result;
}

str operator+(const str &a, const char *b)
{
	str result(a);
	result += b;
	return result;
}

str operator+(const char *a, const str &b)
{
	str result(a);
	result += b;
	return result;
}

str operator+(const str &a, char b)
{
	str result(a);
	result += b;
	return result;
}

str operator+(const str &a, float b)
{
	str result(a);
	result += b;
	return result;
}

str operator+(const str &a, int b)
{
	str result(a);
	result += b;
	return result;
}

str operator+(const str &a, unsigned int b)
{
	str result(a);
	result += b;
	return result;
}

char *str::tolower(char *text)
{
	for (char *c = text; c && *c; c++) {
		*c = (char)::tolower((unsigned char)*c);
	}
	return text;
}

char *str::toupper(char *text)
{
	for (char *c = text; c && *c; c++) {
		*c = (char)::toupper((unsigned char)*c);
	}
	return text;
}

// Characters compare as signed bytes, so bytes of 0x80 and above sort first.
static int CompareText(const char *a, const char *b, int n, bool ignoreCase)
{
	if (!a) {
		a = "";
	}
	if (!b) {
		b = "";
	}
	for (; n > 0; n--) {
		int c1 = (signed char)*a++;
		int c2 = (signed char)*b++;
		// Letters fold to upper case, so '_' (95) sorts after 'a' (folded to 65) here, but before
		// it when case counts.
		if (c1 != c2 && ignoreCase) {
			if (c1 >= 'a' && c1 <= 'z') {
				c1 -= 'a' - 'A';
			}
			if (c2 >= 'a' && c2 <= 'z') {
				c2 -= 'a' - 'A';
			}
		}
		if (c1 < c2) {
			return -1;
		}
		if (c1 > c2) {
			return 1;
		}
		// Both characters are equal here, so a zero means both texts ended together; reading on
		// would pass their terminators.
		if (!c1) {
			break;
		}
	}
	return 0;
}

int str::icmp(const char *a, const char *b)
{
	return CompareText(a, b, INT32_MAX, true);
}

int str::icmpn(const char *a, const char *b, int n)
{
	return CompareText(a, b, n, true);
}

int str::cmp(const char *a, const char *b)
{
	return CompareText(a, b, INT32_MAX, false);
}

int str::cmpn(const char *a, const char *b, int n)
{
	return CompareText(a, b, n, false);
}

bool str::isNumeric(const char *text)
{
	if (!text) {
		return false;
	}
	if (*text == '-') {
		text++;
	}
	bool dot = false;
	for (; *text; text++) {
		if (*text >= '0' && *text <= '9') {
			continue;
		}
		// Only the first dot is accepted: "-1.5" passes, "1.2.3" fails at the second.
		if (*text == '.' && !dot) {
			dot = true;
			continue;
		}
		return false;
	}
	return true;
}

int str::snprintf(char *buffer, int size, const char *format, ...)
{
	if (!buffer || size <= 0) {
		return 0;
	}
	va_list args;
	va_start(args, format);
	const int n = vsnprintf(buffer, (size_t)size, format, args);
	va_end(args);
	if (n < 0) {
		buffer[0] = 0;
		return 0;
	}
	// vsnprintf reports the length it wanted: 10 characters into a size of 8 store 7, and 7 is
	// returned.
	return n < size ? n : size - 1;
}
