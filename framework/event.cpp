/*
 * Implements named events with typed arguments, and the pool their memory comes from. Constructing
 * a definition adds its name to a shared registry; later events are resolved against that registry
 * by name or number. Arguments are then appended in order and converted when read. An event made
 * with new takes a pool node, joins the active ring at the end of its constructor, and returns to
 * the free list when deleted. Registry, rings, free list and counters are global and have no
 * locking.
 */
#include "framework/event.h"

#include <strings.h>

#include "common/common.h"
#include "common/memory.h"
#include "framework/event_argdef.h"
#include "framework/listener.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
// Without the sanitizer the arguments are still evaluated, so both builds use the same call sites.
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Only the terminating row: mEvent answers no events of its own.
ResponseDef<mClass> mEvent::Responses[] = {
	{nullptr, nullptr},
};

CLASS_DECLARATION(mEvent, "Event", "Class", nullptr)

// Registry pointers are zero before any static constructor runs: the first
// definition to be constructed, in whichever file, creates the registry.
Container<str *> *mEvent::commandList;
Container<int> *mEvent::flagList;
Container<int> *mEvent::sortedList;
Container<mEvent *> *mEvent::eventDefList;
int mEvent::dirtylist;
int mEvent::lastevent;
int mEvent::numfinds;
int mEvent::numcompares;
int mEvent::numfirstsearch;
bool mEvent::EventSystemStarted;

// Constant initialization makes these three usable by static constructors in other files. The null
// event has number 1, the number initCommandList gives to the name "NULL".
constinit mEvent mNullEvent(mEvent::sentinel_t{}, 1, "NULL");
constinit mEvent mPendingEventList(mEvent::sentinel_t{}, 0, nullptr);
constinit mEvent mActiveEventList(mEvent::sentinel_t{}, 0, nullptr);
int __mnumEvents;
int __mnumFreeEvents;

/*
==============================================================================
Argument values
==============================================================================
*/

static constexpr short STALE_ALL = 0x7FFF;

// Integer zero with all forms marked stale, so the first read of a form fills it in: GetString
// gives "0".
mEventVar::mEventVar() : type(EVARG_INTEGER), staleMask(STALE_ALL), vectorValue{0, 0, 0}, integerValue(0), floatValue(0)
{
}

// A value constructor clears only the stale bit of its own form. The other forms are converted
// when first asked for and then kept.
mEventVar::mEventVar(const char *text)
    : type(EVARG_STRING), staleMask(STALE_ALL & ~EVVAR_STALE_STRING), stringValue(text ? text : ""),
      vectorValue{0, 0, 0}, integerValue(0), floatValue(0)
{
}

mEventVar::mEventVar(const str &text)
    : type(EVARG_STRING), staleMask(STALE_ALL & ~EVVAR_STALE_STRING), stringValue(text), vectorValue{0, 0, 0},
      integerValue(0), floatValue(0)
{
}

mEventVar::mEventVar(int value)
    : type(EVARG_INTEGER), staleMask(STALE_ALL & ~EVVAR_STALE_INTEGER), vectorValue{0, 0, 0}, integerValue(value),
      floatValue(0)
{
}

mEventVar::mEventVar(float value)
    : type(EVARG_FLOAT), staleMask(STALE_ALL & ~EVVAR_STALE_FLOAT), vectorValue{0, 0, 0}, integerValue(0),
      floatValue(value)
{
}

mEventVar::mEventVar(const Vector &value)
    : type(EVARG_VECTOR), staleMask(STALE_ALL & ~EVVAR_STALE_VECTOR), vectorValue{value.x, value.y, value.z},
      integerValue(0), floatValue(0)
{
}

const char *mEventVar::GetToken(mEvent *event)
{
	return GetString(event);
}

// The text is formatted once and stored in stringValue; the returned pointer belongs to this
// argument and lasts only as long as that string.
const char *mEventVar::GetString(mEvent *)
{
	if (staleMask & EVVAR_STALE_STRING) {
		switch (type) {
		case EVARG_VECTOR:
			stringValue = va("(%f %f %f)", vectorValue[0], vectorValue[1], vectorValue[2]);
			break;
		case EVARG_INTEGER:
			stringValue = va("%d", integerValue);
			break;
		case EVARG_FLOAT:
			stringValue = va("%f", floatValue);
			break;
		case EVARG_ENTITY:
			stringValue = va("*%d", integerValue);
			break;
		default:
			break;
		}
		staleMask &= ~EVVAR_STALE_STRING;
	}
	return stringValue.c_str();
}

int mEventVar::GetInteger(mEvent *)
{
	if (staleMask & EVVAR_STALE_INTEGER) {
		switch (type) {
		case EVARG_STRING:
			// Reads leading decimal digits and stops at the first other character: "12abc" gives
			// 12, "3.9" gives 3 and "abc" gives 0.
			integerValue = (int)strtol(stringValue.c_str(), nullptr, 10);
			break;
		case EVARG_VECTOR:
			integerValue = 0;
			break;
		case EVARG_FLOAT:
			// Out of range, a float has no integer value; clamp rather than overflow.
			if (floatValue >= 2147483647.0f) {
				integerValue = 0x7FFFFFFF;
			} else if (floatValue <= -2147483648.0f) {
				integerValue = (int)0x80000000;
			} else if (floatValue != floatValue) {
				// NaN fails both range comparisons above and is the only value that differs from
				// itself.
				integerValue = 0;
			} else {
				// Drops the fraction toward zero, so -2.7 becomes -2.
				integerValue = (int)floatValue;
			}
			break;
		default:
			break;
		}
		staleMask &= ~EVVAR_STALE_INTEGER;
	}
	return integerValue;
}

float mEventVar::GetFloat(mEvent *)
{
	if (staleMask & EVVAR_STALE_FLOAT) {
		switch (type) {
		case EVARG_STRING:
			floatValue = (float)strtod(stringValue.c_str(), nullptr);
			break;
		case EVARG_VECTOR:
			floatValue = 0;
			break;
		case EVARG_INTEGER:
		case EVARG_ENTITY:
			floatValue = (float)integerValue;
			break;
		default:
			break;
		}
		staleMask &= ~EVVAR_STALE_FLOAT;
	}
	return floatValue;
}

Vector mEventVar::GetVector(mEvent *)
{
	if (staleMask & EVVAR_STALE_VECTOR) {
		switch (type) {
		case EVARG_STRING: {
			const char *text = stringValue.c_str();
			if (*text == '(') {
				text++;
			}
			// Zeroed first because sscanf leaves components it can't read untouched: "(1 2" gives
			// 1, 2, 0. A closing bracket simply ends the scan.
			vectorValue[0] = vectorValue[1] = vectorValue[2] = 0;
			sscanf(text, "%f %f %f", &vectorValue[0], &vectorValue[1], &vectorValue[2]);
			break;
		}
		case EVARG_INTEGER:
		case EVARG_FLOAT:
		case EVARG_ENTITY:
			// A single number is not spread over the components; it reads as the zero vector.
			vectorValue[0] = vectorValue[1] = vectorValue[2] = 0;
			break;
		default:
			break;
		}
		staleMask &= ~EVVAR_STALE_VECTOR;
	}
	return Vector(vectorValue[0], vectorValue[1], vectorValue[2]);
}

int mEventVar::IsVector(mEvent *)
{
	// For a string only the opening bracket is tested, not the numbers after it.
	return type == EVARG_VECTOR || (type == EVARG_STRING && stringValue.c_str()[0] == '(');
}

// Accepts text made of digits with one leading minus and at most one dot: "-1.5" passes, while
// "1.2.3", "+1" and "1e5" fail. Entity and vector arguments are not numeric.
int mEventVar::IsNumeric(mEvent *)
{
	if (type == EVARG_INTEGER || type == EVARG_FLOAT) {
		return 1;
	}
	if (type != EVARG_STRING) {
		return 0;
	}
	const char *text = stringValue.c_str();
	if (*text == '-') {
		text++;
	}
	int dots = 0;
	for (; *text; text++) {
		if (*text == '.') {
			if (++dots > 1) {
				return 0;
			}
		} else if (*text < '0' || *text > '9') {
			return 0;
		}
	}
	return 1;
}

/*
==============================================================================
Name registry
==============================================================================
*/

static void initCommandList(void)
{
	// Called by each path that needs the registry, so only the first call builds it.
	if (mEvent::commandList) {
		return;
	}
	mEvent::commandList = new Container<str *>;
	mEvent::flagList = new Container<int>;
	mEvent::sortedList = new Container<int>;
	mEvent::eventDefList = new Container<mEvent *>;
	// "NULL" takes number 1, which leaves 0 free to mean "not found". The name and flag lists are
	// indexed by event number and must grow together; the sorted list holds the same numbers in
	// name order.
	mEvent::commandList->AddObject(new str("NULL"));
	mEvent::flagList->AddObject(0);
	mEvent::sortedList->AddObject(1);
	mEvent::dirtylist = 0;
}

static const char *RegisteredName(int number)
{
	return mEvent::commandList->ObjectAt(number)->c_str();
}

// The same comparison as the lookup's: the order the binary search relies on.
int mEvent::compareEvents(const void *a, const void *b)
{
	// The sort hands over pointers to elements of sortedList, which are event numbers, not names.
	return strcasecmp(RegisteredName(*(const int *)a), RegisteredName(*(const int *)b));
}

void mEvent::SortEventList(void)
{
	if (!sortedList) {
		return;
	}
	sortedList->Sort(compareEvents);
	dirtylist = 0;
}

// The number of a registered name, or 0: a last-hit cache, then a binary
// search of the names in sorted order.
static int LookupName(const char *name)
{
	if (!mEvent::commandList || !name) {
		return 0;
	}
	// New names are only appended, and sorting waits for the next lookup. The binary search would
	// miss names if it ran on an unsorted list.
	if (mEvent::dirtylist) {
		mEvent::SortEventList();
	}
	mEvent::numfinds++;
	mEvent::numcompares++;
	// The cached number stays valid because names are added but not removed or renumbered here.
	if (mEvent::lastevent && !strcasecmp(RegisteredName(mEvent::lastevent), name)) {
		mEvent::numfirstsearch++;
		return mEvent::lastevent;
	}
	int low = 1;
	int high = mEvent::sortedList->NumObjects();
	while (low <= high) {
		// With 5 names, position 3 is tried first, then 1 or 4, until the range is empty.
		const int middle = (low + high) / 2;
		const int number = mEvent::sortedList->ObjectAt(middle);
		mEvent::numcompares++;
		const int diff = strcasecmp(name, RegisteredName(number));
		if (diff < 0) {
			high = middle - 1;
		} else if (diff > 0) {
			low = middle + 1;
		} else {
			mEvent::lastevent = number;
			return number;
		}
	}
	return 0;
}

int mEvent::FindEvent(const char *name)
{
	return LookupName(name);
}

int mEvent::FindEvent(const str &name)
{
	return LookupName(name.c_str());
}

int mEvent::Exists(const char *name)
{
	return LookupName(name) != 0;
}

mEvent mEvent::Find(const char *name)
{
	// The registry must exist even when the name is unknown, because copying mNullEvent looks up
	// its name there.
	initCommandList();
	const int number = LookupName(name);
	return number ? mEvent(number) : mEvent(mNullEvent);
}

mEvent mEvent::Find(const str &name)
{
	return Find(name.c_str());
}

int mEvent::NumEventCommands(void)
{
	// One more than the highest event number, so it can size a table indexed by number: with only
	// "NULL" registered it returns 2.
	return commandList ? commandList->NumObjects() + 1 : 0;
}

int mEvent::MapSortedEventIndex(int index)
{
	if (!sortedList) {
		return 0;
	}
	return sortedList->ObjectAt(index);
}

/*
==============================================================================
Construction
==============================================================================
*/

// Nodes operator new has handed out whose constructors have not finished
// (more than one when an event is made inside another's constructor
// arguments).
static constexpr int MAX_UNADOPTED = 16;
static mEvent *unadopted[MAX_UNADOPTED];
static int numUnadopted;

// Searches from the newest node, as nested events finish construction first. Returns false for
// events on the stack or in static storage, which have no pool node.
static bool TakeUnadopted(const void *node)
{
	for (int i = numUnadopted - 1; i >= 0; i--) {
		if (unadopted[i] == node) {
			// The last entry fills the hole: removing A from A, B, C leaves C, B.
			unadopted[i] = unadopted[--numUnadopted];
			return true;
		}
	}
	return false;
}

// The fields a node of the pool gets: it joins the active ring, stamped with
// the client's clock. Done by the constructor, after everything that can
// fail, so that no field is written before the object exists.
void mEvent::AdoptPoolNode(void)
{
	next = nullptr;
	prev = nullptr;
	queued = false;
	time = 0;
	postFlags = 0;
	// Only events made with new join the ring. Others stay unlinked with a time of 0.
	if (TakeUnadopted(this)) {
		InsertBefore(&mActiveEventList);
		// Scales the clock by a thousandth: 2500 becomes 2.5.
		time = (float)(CL_RealTime() * 0.001);
	}
}

mEvent::mEvent()
    : eventNumber(0), inUseCount(0), source(0), flags(0), lineNumber(0), name(nullptr), formatSpec(nullptr),
      argumentNames(nullptr), documentation(nullptr), args(nullptr), argDefs(nullptr), auxNumber(-1),
      animationNumber(0), animationFrame(0)
{
	AdoptPoolNode();
}

mEvent::mEvent(int number)
    : eventNumber(0), inUseCount(0), source(0), flags(0), lineNumber(0), name(nullptr), formatSpec(nullptr),
      argumentNames(nullptr), documentation(nullptr), args(nullptr), argDefs(nullptr), auxNumber(-1),
      animationNumber(0), animationFrame(0)
{
	initCommandList();
	// A bad number is reported but still yields an event, with number 0 and a null name.
	if (number < 1 || number > commandList->NumObjects()) {
		Com_Printf("Event %d out of range.\n", number);
	} else {
		eventNumber = number;
		name = RegisteredName(number);
		// Only the low nine bits of the registered flags are taken into the event.
		flags = (unsigned)flagList->ObjectAt(number) & 0x1FF;
	}
	AdoptPoolNode();
}

mEvent::mEvent(const char *eventName)
    : eventNumber(0), inUseCount(0), source(0), flags(0), lineNumber(0), name(nullptr), formatSpec(nullptr),
      argumentNames(nullptr), documentation(nullptr), args(nullptr), argDefs(nullptr), auxNumber(-1),
      animationNumber(0), animationFrame(0)
{
	initCommandList();
	const int number = LookupName(eventName);
	// An unknown name is reported and leaves event number 0; unlike the definition constructor,
	// this one does not register it.
	if (!number) {
		Com_Printf("Event '%s' does not exist.\n", eventName ? eventName : "");
	} else {
		eventNumber = number;
		name = RegisteredName(number);
		flags = (unsigned)flagList->ObjectAt(number) & 0x1FF;
	}
	AdoptPoolNode();
}

mEvent::mEvent(const str &eventName) : mEvent(eventName.c_str())
{
}

mEvent::mEvent(const char *eventName, int eventFlags, const char *format, const char *names, const char *help)
    : eventNumber(0), inUseCount(0), source(0), flags(0), lineNumber(0), name(nullptr), formatSpec(format),
      argumentNames(names), documentation(help), args(nullptr), argDefs(nullptr), auxNumber(-1), animationNumber(0),
      animationFrame(0)
{
	initCommandList();
	int number = LookupName(eventName);
	if (!number) {
		// The string is allocated on its own, so the name pointers held by events survive growth
		// of the list.
		number = commandList->AddObject(new str(eventName ? eventName : ""));
		flagList->AddObject(eventFlags == EVFLAG_DEFAULT ? 0 : eventFlags);
		sortedList->AddObject(number);
		dirtylist = 1;
	} else if (eventFlags != EVFLAG_DEFAULT && eventFlags != flagList->ObjectAt(number)) {
		// Redefining a name adds flags and does not clear old ones: 1 followed by 4 gives 5.
		// EVFLAG_DEFAULT leaves the stored flags alone.
		flagList->ObjectAt(number) |= eventFlags;
	}
	eventNumber = number;
	name = RegisteredName(number);
	flags = (unsigned)flagList->ObjectAt(number) & 0x1FF;

	// Definitions without help text, or whose name starts with an underscore, stay out of the
	// documentation list. The list stores the address of this object, not a copy.
	if (help && name[0] != '_') {
		eventDefList->AddObject(this);
	}
	AdoptPoolNode();
}

mEvent::mEvent(const mEvent &other)
    : mClass(other), eventNumber(other.eventNumber), inUseCount(0), source(other.source), flags(other.flags),
      lineNumber(other.lineNumber), name(nullptr), formatSpec(nullptr), argumentNames(nullptr),
      documentation(nullptr), args(nullptr), argDefs(nullptr), auxNumber(other.auxNumber), animationNumber(0),
      animationFrame(0)
{
	// An event without a valid number cannot be copied: the same error the
	// registry's container raises for the index.
	if (!commandList) {
		Com_Error(ERR_DROP, "Container::ObjectAt : index out of range");
	}
	name = RegisteredName(eventNumber);
	// The copy owns its own argument list. Help texts and argument definitions are not carried
	// over.
	CopyArguments(other);
	AdoptPoolNode();
}

static const mEvent &CheckedEvent(const mEvent *other)
{
	if (!other) {
		Com_Error(ERR_DROP, "NULL Event\n");
	}
	return *other;
}

// The pointer is checked before the copy constructor dereferences it.
mEvent::mEvent(const mEvent *other) : mEvent(CheckedEvent(other))
{
}

// Expects args to be null on entry, since a list already there would be overwritten and lost.
void mEvent::CopyArguments(const mEvent &other)
{
	if (!other.args) {
		return;
	}
	const int count = other.args->NumObjects();
	args = new Container<mEventVar>;
	args->Resize(count > 0 ? count : 1);
	for (int i = 1; i <= count; i++) {
		args->AddObject(other.args->ObjectAt(i));
	}
}

mEvent &mEvent::operator=(const mEvent &other)
{
	// Without this test, self-assignment would delete the arguments before copying them. The ring
	// links and the queued state are left alone, so the target keeps its own place.
	if (this == &other) {
		return *this;
	}
	eventNumber = other.eventNumber;
	inUseCount = other.inUseCount;
	source = other.source;
	flags = other.flags;
	lineNumber = other.lineNumber;
	name = other.name;
	auxNumber = other.auxNumber;
	animationNumber = other.animationNumber;
	animationFrame = other.animationFrame;
	sourceObject = other.sourceObject;
	time = other.time;
	postFlags = other.postFlags;

	// The target ends up with exactly the source's arguments; its old list
	// and argument definitions are released rather than leaked.
	delete args;
	// Cleared before copying so that the pointer does not refer to the deleted list if the copy
	// fails.
	args = nullptr;
	CopyArguments(other);
	delete argDefs;
	argDefs = nullptr;
	return *this;
}

mEvent::~mEvent()
{
	delete args;
	args = nullptr;
	delete argDefs;
	argDefs = nullptr;
	sourceObject.Clear();
	// The ring heads stay in place at exit so that whatever they still hold
	// remains reachable.
	if (next && next != this && this != &mPendingEventList && this != &mActiveEventList) {
		Unlink();
	}
	// Dispatches still running on this event must see that it is gone.
	mEventDispatch::Forget(this);
}

mEventDispatch *mEventDispatch::innermost;

// Records that an event is being dispatched. Records form a stack through outer, so they must be
// destroyed in the reverse order of their creation.
mEventDispatch::mEventDispatch(mEvent *ev) : event(ev), outer(innermost)
{
	innermost = this;
}

mEventDispatch::~mEventDispatch()
{
	innermost = outer;
}

void mEventDispatch::Forget(const mEvent *ev)
{
	// Walks the whole stack, since nested dispatches may be running the same event.
	for (mEventDispatch *d = innermost; d; d = d->outer) {
		if (d->event == ev) {
			d->event = nullptr;
		}
	}
}

/*
==============================================================================
The pool
==============================================================================
*/

// A node of the pool: the link of the free list, then room for one event.
// Free nodes are poisoned under the address sanitizer, so an event used
// after its deletion is caught although its memory is never returned.
struct eventNode_t {
	// Kept outside the storage so that the free list can be followed while the storage is
	// poisoned.
	eventNode_t *nextFree;
	alignas(std::max_align_t) unsigned char storage[sizeof(mEvent)];
};

static eventNode_t *freeHead;
static eventNode_t *freeTail;

static eventNode_t *NodeOf(void *storage)
{
	// Steps back from the event's address to the start of its node; valid only for addresses that
	// operator new returned.
	return (eventNode_t *)((unsigned char *)storage - offsetof(eventNode_t, storage));
}

// Freed nodes go to the tail while operator new takes from the head, so a node just released is
// reused last, which gives the sanitizer more time to catch stale use.
static void PushFreeNode(eventNode_t *node)
{
	node->nextFree = nullptr;
	if (freeTail) {
		freeTail->nextFree = node;
	} else {
		freeHead = node;
	}
	freeTail = node;
	__mnumFreeEvents++;
	POOL_POISON(node->storage, sizeof(node->storage));
}

static eventNode_t *NewNode(void)
{
	return (eventNode_t *)Z_TagMalloc((int)sizeof(eventNode_t), TAG_CLIENT);
}

// The event must be in a ring, as both neighbours are written. The null links left behind tell the
// destructor that there is nothing more to undo.
void mEvent::Unlink(void)
{
	prev->next = next;
	next->prev = prev;
	next = nullptr;
	prev = nullptr;
	// Only queued events are counted, so removal from the active ring leaves the counter
	// unchanged.
	if (queued) {
		queued = false;
		__mnumEvents--;
	}
}

// Inserting before a ring's head puts the event at the end of that ring. An event already in a
// ring must be unlinked first, or its old neighbours would still point to it.
void mEvent::InsertBefore(mEvent *where)
{
	next = where;
	prev = where->prev;
	where->prev->next = this;
	where->prev = this;
}

void mEvent::Enqueue(mEvent *before)
{
	InsertBefore(before);
	queued = true;
	__mnumEvents++;
}

void *mEvent::operator new(size_t size)
{
	// Derived classes share this operator, and one with more data than mEvent would overrun the
	// node.
	if (size > sizeof(mEvent)) {
		Com_Error(ERR_FATAL, "mEvent::operator new: an event of %zu bytes does not fit the pool", size);
	}
	eventNode_t *node = freeHead;
	if (node) {
		freeHead = node->nextFree;
		// Taking the last node must clear the tail too, or the next release would be chained to a
		// node already in use.
		if (!freeHead) {
			freeTail = nullptr;
		}
		__mnumFreeEvents--;
		POOL_UNPOISON(node->storage, sizeof(node->storage));
	} else {
		// The pool grows when it runs dry; the new node joins the free list on deletion.
		node = NewNode();
	}
	if (numUnadopted == MAX_UNADOPTED) {
		Com_Error(ERR_FATAL, "mEvent::operator new: too many events under construction");
	}
	// Lets the constructor recognize the address as a pool node, which it can't tell from the
	// object alone.
	unadopted[numUnadopted++] = (mEvent *)node->storage;
	return node->storage;
}

void mEvent::operator delete(void *ptr)
{
	if (!ptr) {
		return;
	}
	// A constructor that failed never adopted its node.
	TakeUnadopted(ptr);
	PushFreeNode(NodeOf(ptr));
}

static void DeleteRing(mEvent *head)
{
	// A ring is empty when its head points to itself. The head is read again on each pass, so the
	// loop holds no pointer to a neighbour that a deletion might remove.
	while (head->next != head) {
		mEvent *event = head->next;
		event->Unlink();
		delete event;
	}
}

void mEvent::InitializeEventLists(void)
{
	__mnumEvents = 0;
	for (int i = 0; i < 192; i++) {
		// Stocks the free list up front, which raises the free count to 192 when it starts from
		// zero.
		PushFreeNode(NewNode());
	}
}

void mEvent::ShutdownEventLists(void)
{
	// The rings go first because deleting their events puts the nodes on the free list, which the
	// loop below then returns to the allocator.
	DeleteRing(&mPendingEventList);
	DeleteRing(&mActiveEventList);
	while (freeHead) {
		eventNode_t *node = freeHead;
		freeHead = node->nextFree;
		// Unpoisoned before release, as the allocator and later users of the memory may touch
		// these bytes.
		POOL_UNPOISON(node->storage, sizeof(node->storage));
		Z_Free(node);
	}
	// A tail left pointing at a released node would be written to by the next PushFreeNode.
	freeTail = nullptr;
	__mnumFreeEvents = 0;
	__mnumEvents = 0;
}

void L_ClearEventList(void)
{
	DeleteRing(&mPendingEventList);
	DeleteRing(&mActiveEventList);
	__mnumEvents = 0;
}

/*
==============================================================================
Arguments
==============================================================================
*/

void mEvent::Append(const mEventVar &value, int room)
{
	if (!args) {
		args = new Container<mEventVar>;
		// The room counts only when the list is created; later growth is by doubling, so single
		// additions go 1, 2, 4.
		args->Resize(room);
	}
	args->AddObject(value);
}

void mEvent::AddToken(const char *text)
{
	Append(mEventVar(text), 1);
}

void mEvent::AddTokens(int argc, const char **argv)
{
	for (int i = 0; i < argc; i++) {
		// Passing argc as the room lets a fresh list hold all tokens in one allocation.
		Append(mEventVar(argv[i]), argc);
	}
}

void mEvent::AddString(const char *text)
{
	Append(mEventVar(text), 1);
}

void mEvent::AddString(const str &text)
{
	Append(mEventVar(text), 1);
}

void mEvent::AddInteger(int value)
{
	Append(mEventVar(value), 1);
}

void mEvent::AddFloat(float value)
{
	Append(mEventVar(value), 1);
}

void mEvent::AddVector(const Vector &value)
{
	Append(mEventVar(value), 1);
}

int mEvent::NumArgs(void) const
{
	return args ? args->NumObjects() : 0;
}

// Indices start at 1. A bad index prints a message and gives null, which the getters turn into an
// empty string or zero. The pointer leads into the argument list and must not be kept across an
// addition.
mEventVar *mEvent::Argument(int index)
{
	if (!args || index < 1 || index > args->NumObjects()) {
		Error("Index %d out of range.", index);
		return nullptr;
	}
	return &args->ObjectAt(index);
}

const char *mEvent::GetToken(int index)
{
	mEventVar *arg = Argument(index);
	return arg ? arg->GetToken(this) : "";
}

const char *mEvent::GetString(int index)
{
	mEventVar *arg = Argument(index);
	return arg ? arg->GetString(this) : "";
}

int mEvent::GetInteger(int index)
{
	mEventVar *arg = Argument(index);
	return arg ? arg->GetInteger(this) : 0;
}

float mEvent::GetFloat(int index)
{
	mEventVar *arg = Argument(index);
	return arg ? arg->GetFloat(this) : 0.0f;
}

Vector mEvent::GetVector(int index)
{
	mEventVar *arg = Argument(index);
	return arg ? arg->GetVector(this) : Vector(0, 0, 0);
}

int mEvent::GetBoolean(int index)
{
	mEventVar *arg = Argument(index);
	// Goes through the integer form, so the text "true" reads as 0 and so does 0.5.
	return arg ? arg->GetInteger(this) != 0 : 0;
}

int mEvent::IsVectorAt(int index)
{
	mEventVar *arg = Argument(index);
	return arg ? arg->IsVector(this) : 0;
}

int mEvent::IsNumericAt(int index)
{
	mEventVar *arg = Argument(index);
	return arg ? arg->IsNumeric(this) : 0;
}

void mEvent::Error(const char *format, ...)
{
	char text[1024];
	va_list ap;
	va_start(ap, format);
	// Longer messages are cut to 1023 characters and still terminated.
	vsnprintf(text, sizeof(text), format, ap);
	va_end(ap);
	Com_Printf("Client: '%s' : %s\n", getName(), text);
}

void mEvent::printInfo(void) const
{
	Com_Printf("event '%s' is number %d\n", getName(), eventNumber);
}

void mEvent::SetSourceObject(mListener *listener)
{
	sourceObject = listener;
}

mListener *mEvent::GetSourceObject(void) const
{
	return sourceObject.Pointer();
}
