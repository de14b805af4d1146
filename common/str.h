// The reference-counted text type of the framework, the widgets and the
// client's windows. Copies share one body; the first change after a copy
// gives the changing string a body of its own.
#pragma once

#include <cstring>

struct strBuffer {
	int len;       // characters, the terminator not counted
	int refcount;  // owners beyond the first: 0 means exactly one owner
	char *data;    // array new; data[len] is always 0
	int alloced;   // bytes of data: 1 or a multiple of 20
};

class str {
public:
	str() : m_data(nullptr) { Set("", 0); }
	str(const char *text) : m_data(nullptr) { Set(text ? text : "", text ? (int)strlen(text) : 0); }
	str(const str &other) : m_data(other.m_data) { m_data->refcount++; }
	~str() { Release(); }

	str &operator=(const str &other)
	{
		// Take the new reference first, so assigning a string to itself is safe.
		strBuffer *body = other.m_data;
		body->refcount++;
		Release();
		m_data = body;
		return *this;
	}
	str &operator=(const char *text);

	int length() const { return m_data->len; }
	const char *c_str() const { return m_data->data; }
	// Bytes the body holds (growth happens in steps of 20).
	int allocated() const { return m_data->alloced; }

	char operator[](int index) const { return index >= 0 && index < m_data->len ? m_data->data[index] : 0; }
	// A writable character of a private body; out of range, a shared dummy byte.
	char &operator[](int index);

	str &operator+=(const str &other)
	{
		Append(other.c_str(), other.length());
		return *this;
	}
	str &operator+=(const char *text)
	{
		if (text) {
			Append(text, (int)strlen(text));
		}
		return *this;
	}
	// A character is appended as itself, not as its number.
	str &operator+=(char ch)
	{
		Append(&ch, 1);
		return *this;
	}
	str &operator+=(float f);
	str &operator+=(int i);
	str &operator+=(unsigned int u);

	void EnsureAlloced(int amount, bool keepOld = true);
	void EnsureDataWritable();
	void CapLength(int n);
	void BackSlashesToSlashes();

	void tolower()
	{
		EnsureDataWritable();
		str::tolower(m_data->data);
	}
	void toupper()
	{
		EnsureDataWritable();
		str::toupper(m_data->data);
	}
	int icmp(const char *text) const { return str::icmp(c_str(), text); }
	int icmpn(const char *text, int n) const { return str::icmpn(c_str(), text, n); }
	int cmp(const char *text) const { return str::cmp(c_str(), text); }
	int cmpn(const char *text, int n) const { return str::cmpn(c_str(), text, n); }
	bool isNumeric() const { return str::isNumeric(c_str()); }

	// Helpers on plain character strings. A null text counts as "" in the
	// comparisons.
	static char *tolower(char *text);
	static char *toupper(char *text);
	static int icmp(const char *a, const char *b);
	static int icmpn(const char *a, const char *b, int n);
	static int cmp(const char *a, const char *b);
	static int cmpn(const char *a, const char *b, int n);
	static bool isNumeric(const char *text);
	// Formats into buffer: at most size - 1 characters, always terminated.
	// Returns the number of characters stored.
	static int snprintf(char *buffer, int size, const char *format, ...) __attribute__((format(printf, 3, 4)));

private:
	strBuffer *m_data;

	void Set(const char *text, int len);
	void Append(const char *text, int n);
	void Release();  // drops this string's reference, freeing the last
};

str operator+(const str &a, const str &b);
str operator+(const str &a, const char *b);
str operator+(const char *a, const str &b);
str operator+(const str &a, char b);
str operator+(const str &a, float b);
str operator+(const str &a, int b);
str operator+(const str &a, unsigned int b);

inline bool operator==(const str &a, const str &b) { return str::cmp(a.c_str(), b.c_str()) == 0; }
inline bool operator==(const str &a, const char *b) { return str::cmp(a.c_str(), b) == 0; }
inline bool operator==(const char *a, const str &b) { return str::cmp(a, b.c_str()) == 0; }
inline bool operator!=(const str &a, const str &b) { return !(a == b); }
inline bool operator!=(const str &a, const char *b) { return !(a == b); }
inline bool operator!=(const char *a, const str &b) { return !(a == b); }
