// Events: named messages with typed arguments, sent to listeners. Every name
// is registered once and numbered; definitions are global objects carrying
// the name, the argument format, the argument names and a help text. Events
// that are posted or dispatched come from a pool of reusable nodes.
#pragma once

#include "common/q_shared.h"
#include "common/str.h"
#include "framework/class.h"
#include "framework/container.h"

class mListener;
class mEventArgDef;

typedef enum {
	EVSOURCE_CODE,     // made by program code
	EVSOURCE_CONSOLE,  // typed at the console
	EVSOURCE_SCRIPT    // read from a script; only then is the line number kept
} eventsource_t;

// Definition flags.
#define EVFLAG_DEFAULT -1    // keep what is registered for the name
#define EVFLAG_CONSOLE 0x1   // a console command ('*' in listings)
#define EVFLAG_CHEAT 0x2     // a cheat command ('C')
#define EVFLAG_HIDDEN 0x4    // left out of listings and documentation
#define EVFLAG_CACHE 0x8     // a cache command ('%')

typedef enum {
	EVARG_STRING,
	EVARG_VECTOR,
	EVARG_BOOLEAN,
	EVARG_INTEGER,
	EVARG_FLOAT,
	EVARG_ENTITY
} eventargtype_t;

// Which representations of an argument value have not been derived yet.
#define EVVAR_STALE_STRING 0x1
#define EVVAR_STALE_VECTOR 0x2
#define EVVAR_STALE_INTEGER 0x4
#define EVVAR_STALE_FLOAT 0x8

// One argument value. Each representation is derived once, on first use.
class mEventVar : public mClass {
public:
	short type;
	short staleMask;
	str stringValue;
	float vectorValue[3];
	int integerValue;
	float floatValue;

	mEventVar();  // the spare slot of an argument list: integer 0
	mEventVar(const char *text);
	mEventVar(const str &text);
	explicit mEventVar(int value);
	explicit mEventVar(float value);
	explicit mEventVar(const Vector &value);

	// The event argument is not used; it names the caller in the interface.
	const char *GetToken(mEvent *event);
	const char *GetString(mEvent *event);
	int GetInteger(mEvent *event);
	float GetFloat(mEvent *event);
	Vector GetVector(mEvent *event);
	int IsVector(mEvent *event);
	int IsNumeric(mEvent *event);
};

class mEvent : public mClass {
	CLASS_PROTOTYPE(mEvent);

public:
	int eventNumber;
	unsigned inUseCount : 2;  // raised around the handler call
	unsigned source : 2;      // an eventsource_t
	unsigned flags : 9;       // the flags registered for the name
	unsigned lineNumber : 19;
	const char *name;
	const char *formatSpec;
	const char *argumentNames;
	const char *documentation;
	Container<mEventVar> *args;
	Container<mEventArgDef> *argDefs;
	int auxNumber;
	short animationNumber;
	short animationFrame;
	mSafePtr<mListener> sourceObject;
	float time;  // seconds of the client's clock: fire time when queued
	int postFlags;
	mEvent *next;  // links in the pool's rings; null outside the pool
	mEvent *prev;
	bool queued;  // in the pending ring, and so counted in __mnumEvents

	// The name registry.
	static Container<str *> *commandList;
	static Container<int> *flagList;
	static Container<int> *sortedList;
	static Container<mEvent *> *eventDefList;
	static int dirtylist;
	static int lastevent;
	static int numfinds;
	static int numcompares;
	static int numfirstsearch;

	// Set while the event system runs (L_InitEvents to L_ShutdownEvents).
	static bool EventSystemStarted;

	mEvent();
	explicit mEvent(int number);
	explicit mEvent(const char *name);
	explicit mEvent(const str &name);
	mEvent(const char *name, int flags, const char *formatSpec, const char *argumentNames,
	       const char *documentation);
	mEvent(const mEvent &other);
	explicit mEvent(const mEvent *other);
	mEvent &operator=(const mEvent &other);
	~mEvent() override;

	// Sentinels of the pool's rings and the null event, built without the
	// registry so that they stand before any static constructor runs.
	struct sentinel_t {};
	constexpr mEvent(sentinel_t, int number, const char *eventName)
	    : eventNumber(number), inUseCount(0), source(0), flags(0), lineNumber(0), name(eventName),
	      formatSpec(nullptr), argumentNames(nullptr), documentation(nullptr), args(nullptr), argDefs(nullptr),
	      auxNumber(-1), animationNumber(0), animationFrame(0), time(0), postFlags(0), next(this), prev(this),
	      queued(false)
	{
	}

	// The pool.
	void *operator new(size_t size);
	void operator delete(void *ptr);
	static void InitializeEventLists(void);
	static void ShutdownEventLists(void);

	// Registry queries.
	static int FindEvent(const char *name);
	static int FindEvent(const str &name);
	static int Exists(const char *name);
	static mEvent Find(const char *name);
	static mEvent Find(const str &name);
	static int NumEventCommands(void);
	static int MapSortedEventIndex(int index);
	static void SortEventList(void);
	static int compareEvents(const void *a, const void *b);

	// Arguments, 1-based.
	void AddToken(const char *text);
	void AddTokens(int argc, const char **argv);
	void AddString(const char *text);
	void AddString(const str &text);
	void AddInteger(int value);
	void AddFloat(float value);
	void AddVector(const Vector &value);
	int NumArgs(void) const;
	const char *GetToken(int index);
	const char *GetString(int index);
	int GetInteger(int index);
	float GetFloat(int index);
	Vector GetVector(int index);
	int GetBoolean(int index);
	int IsVectorAt(int index);
	int IsNumericAt(int index);

	void Error(const char *format, ...) __attribute__((format(printf, 2, 3)));

	operator int() const { return eventNumber; }
	operator const char *() const { return getName(); }
	const char *getName(void) const { return name ? name : "NULL"; }
	void printInfo(void) const;
	int GetFlags(void) const { return (int)flags; }
	void SetSource(eventsource_t s) { source = (unsigned)s & 3; }
	eventsource_t GetSource(void) const { return (eventsource_t)source; }
	void SetLineNumber(int line) { lineNumber = (unsigned)line & 0x7FFFF; }
	int GetLineNumber(void) const { return source == EVSOURCE_SCRIPT ? (int)lineNumber : 0; }
	void SetAnimationNumber(int n) { animationNumber = (short)n; }
	int GetAnimationNumber(void) const { return animationNumber; }
	void SetAnimationFrame(int n) { animationFrame = (short)n; }
	int GetAnimationFrame(void) const { return animationFrame; }
	void SetSourceObject(mListener *listener);
	mListener *GetSourceObject(void) const;
	mSafePtr<mListener> *GetSourceObjectPointer(void) { return &sourceObject; }

	// Argument definitions for the documentation.
	void SetupDocumentation(void);
	void DeleteDocumentation(void);
	static void InitializeDocumentation(void);
	static void ShutdownDocumentation(void);

	// Listings and documentation.
	static void ListCommands(const char *prefix);
	static void PendingEvents(const char *prefix);
	static void PrintEvent(mEvent *event);
	static void ListDocumentation(const char *prefix, int toFile);
	static void PrintEventDocumentation(mEvent *definition, fileHandle_t file, int html);
	void PrintDocumentation(fileHandle_t file, int html);

	// Ring links of the pool. Unlinking a queued event counts it off the
	// queue, whoever unlinks it (its destructor included); Enqueue links it
	// into the pending ring and counts it.
	void Unlink(void);
	void InsertBefore(mEvent *where);
	void Enqueue(mEvent *before);

private:
	mEventVar *Argument(int index);
	void Append(const mEventVar &value, int room);
	void AdoptPoolNode(void);
	void CopyArguments(const mEvent &other);
};

// Marks an event as under dispatch for the guard's lifetime. A handler may
// free the event it was given (one that clears or stops the event system
// does): the event's destructor then clears the guard's pointer, so the
// dispatcher knows not to touch it again.
class mEventDispatch {
public:
	explicit mEventDispatch(mEvent *event);
	~mEventDispatch();
	mEventDispatch(const mEventDispatch &) = delete;
	mEventDispatch &operator=(const mEventDispatch &) = delete;

	mEvent *event;  // null once the event was deleted

	static void Forget(const mEvent *event);

private:
	mEventDispatch *outer;
	static mEventDispatch *innermost;
};

// The null event: number 1, the registry's "NULL".
extern mEvent mNullEvent;

// Heads of the rings of queued events (in firing order) and of events taken
// from the pool and not queued.
extern mEvent mPendingEventList;
extern mEvent mActiveEventList;
extern int __mnumEvents;      // queued events
extern int __mnumFreeEvents;  // free pool nodes

// Formats into 1024 characters and writes to the file, or with Com_Printf
// when there is none.
void EV_Print(fileHandle_t file, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The documentation writers' one output path: into the file when one is
// open, else to the console (developer output only when asked).
void EV_VPrint(fileHandle_t file, bool developerOnly, const char *format, va_list ap);
// Opens a documentation file for writing below the output directory; 0 when
// the file system is not running or the file cannot be made.
fileHandle_t EV_OpenDocumentFile(const char *name);
