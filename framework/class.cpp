/*
 * Keeps a run-time registry of classes, answers inheritance questions from it, allocates the
 * family's objects and maintains the safe pointers aimed at them. Registered entries form a ring
 * around a sentinel, and each one's superDef points to its parent, so an inheritance test is a
 * walk up that chain. Objects reach their own entry through the virtual classinfo(), which is how
 * the methods here act on the dynamic type. Destroying an object empties its ring of safe
 * pointers, so none is left aiming at freed memory.
 */
#include "framework/class.h"

#include "common/memory.h"

int m_totalmemallocated;
int m_numclassesallocated;

// The registry's sentinel. A plain pointer is zero before any static
// constructor runs, so whichever registration comes first creates the ring.
static mClassDef *classList;

ResponseDef<mClass> mClass::Responses[] = {
	{nullptr, nullptr},
};

CLASS_DECLARATION(mClass, "Class", "NULL", nullptr)

/*
==============================================================================
Registry
==============================================================================
*/

mClassDef::mClassDef()
    : classname(nullptr), classID(nullptr), superclass(nullptr), newInstance(nullptr), classSize(0),
      responses(nullptr), numEvents(0), responseList(nullptr), superDef(nullptr), next(this), prev(this)
{
}

// Both the superclass lookup and the relinking loop run before this entry joins the ring, so a
// class that names itself as superclass cannot become its own parent and make inheritance walks
// endless.
mClassDef::mClassDef(const char *classname_, const char *classID_, const char *superclass_,
                     ResponseDef<mClass> *responses_, void *(*newInstance_)(void), int classSize_)
    : classname(classname_), classID(classID_ ? classID_ : ""), superclass(superclass_), newInstance(newInstance_),
      classSize(classSize_), responses(responses_), numEvents(0), responseList(nullptr), superDef(nullptr),
      next(this), prev(this)
{
	if (!classList) {
		classList = new mClassDef();
	}
	superDef = CL_getClass(superclass);

	// Classes that registered before their superclass are linked up now, so
	// the order of static construction across files never matters. "Class"
	// is the root whatever names its superclass slot.
	for (mClassDef *c = classList->next; c != classList; c = c->next) {
		if (!c->superDef && c->superclass && !Q_stricmp(c->superclass, classname) &&
		    Q_stricmp(c->classname, "Class")) {
			c->superDef = this;
		}
	}

	// Insertion is directly behind the sentinel, so lookups meet the newest entry first; of two
	// classes with the same name, the later registration is found.
	next = classList->next;
	prev = classList;
	classList->next->prev = this;
	classList->next = this;
}

mClassDef::~mClassDef()
{
	if (this == classList) {
		return;
	}
	prev->next = next;
	next->prev = prev;
	next = this;
	prev = this;
	if (classList) {
		for (mClassDef *c = classList->next; c != classList; c = c->next) {
			// Subclasses may outlive this entry. Clearing their link ends an inheritance walk
			// there instead of leading it into a destroyed entry.
			if (c->superDef == this) {
				c->superDef = nullptr;
			}
		}
	}
	Shutdown();
}

void mClassDef::Shutdown(void)
{
	delete[] responseList;
	responseList = nullptr;
}

mClassDef *CL_getClass(const char *name)
{
	if (!classList || !name) {
		return nullptr;
	}
	for (mClassDef *c = classList->next; c != classList; c = c->next) {
		if (!Q_stricmp(c->classname, name)) {
			return c;
		}
	}
	return nullptr;
}

mClassDef *CL_getClassForID(const char *id)
{
	if (!classList || !id) {
		return nullptr;
	}
	for (mClassDef *c = classList->next; c != classList; c = c->next) {
		if (c->classID && !Q_stricmp(c->classID, id)) {
			return c;
		}
	}
	return nullptr;
}

// Never returns null: the sentinel is created if nothing has registered yet. It is not a class and
// its classname is null, so callers start at next and stop on returning to it.
mClassDef *CL_getClassList(void)
{
	if (!classList) {
		classList = new mClassDef();
	}
	return classList;
}

// Here c is the ancestor and sub the descendant. A class counts as inheriting from itself, and a
// null sub gives 0.
int CL_checkInheritance(const mClassDef *c, const mClassDef *sub)
{
	for (; sub; sub = sub->superDef) {
		if (sub == c) {
			return 1;
		}
	}
	return 0;
}

int CL_checkInheritance(const mClassDef *c, const char *name)
{
	const mClassDef *sub = CL_getClass(name);
	if (!sub) {
		Com_DPrintf("Unknown class: %s\n", name);
		return 0;
	}
	return CL_checkInheritance(c, sub);
}

int CL_checkInheritance(const char *name1, const char *name2)
{
	const mClassDef *c = CL_getClass(name1);
	const mClassDef *sub = CL_getClass(name2);
	if (!c) {
		Com_DPrintf("Unknown class: %s\n", name1);
		return 0;
	}
	if (!sub) {
		Com_DPrintf("Unknown class: %s\n", name2);
		return 0;
	}
	return CL_checkInheritance(c, sub);
}

// Frees only the response lists. The entries stay linked, so lookups and inheritance tests still
// work afterwards.
void ShutdownClasses(void)
{
	if (!classList) {
		return;
	}
	for (mClassDef *c = classList->next; c != classList; c = c->next) {
		c->Shutdown();
	}
}

/*
==============================================================================
Class root
==============================================================================
*/

// The size prefix is padded so that the object behind it is aligned for any
// type, as the objects of the family hold doubles, pointers and vectors.
static constexpr int CLASS_PREFIX = (int)alignof(std::max_align_t);
static_assert(CLASS_PREFIX >= (int)sizeof(int), "the prefix holds the block size");

// The block's total size is stored in front of the object for operator delete to read. With a
// 16-byte prefix, a 100-byte object takes 116 bytes, and the caller gets the address 16 bytes in.
void *mClass::operator new(size_t size) noexcept
{
	if (size == 0) {
		return nullptr;
	}
	// The prefix is subtracted from the limit rather than added to size, so the test itself cannot
	// wrap and total always fits an int.
	if (size > (size_t)(0x7FFFFFFF - CLASS_PREFIX)) {
		Com_Error(ERR_FATAL, "mClass::operator new: %zu bytes requested", size);
	}
	const int total = (int)size + CLASS_PREFIX;
	byte *block = (byte *)Z_TagMalloc(total, TAG_CLIENT);
	*(int *)block = total;
	m_totalmemallocated += total;
	m_numclassesallocated++;
	return block + CLASS_PREFIX;
}

void mClass::operator delete(void *ptr)
{
	if (!ptr) {
		return;
	}
	// Only pointers from mClass::operator new may arrive here, since the size is read from the
	// prefix before them.
	byte *block = (byte *)ptr - CLASS_PREFIX;
	m_totalmemallocated -= *(int *)block;
	m_numclassesallocated--;
	Z_Free(block);
}

// Runs after the subclass destructors, so safe pointers still give this object while those
// execute.
mClass::~mClass()
{
	ClearSafePointers();
}

void mClass::ClearSafePointers(void)
{
	// Each Clear unlinks the head and moves safePointers to the next in the ring, or to null after
	// the last, which ends the loop.
	while (safePointers) {
		safePointers->Clear();
	}
}

const char *mClass::getClassname(void) const
{
	return classinfo()->classname;
}

const char *mClass::getClassID(void) const
{
	return classinfo()->classID;
}

const char *mClass::getSuperclass(void) const
{
	return classinfo()->superclass;
}

mClass *mClass::newInstance(void) const
{
	// The cast from void pointer is valid because _newInstance converts to mClass * before
	// returning.
	return static_cast<mClass *>(classinfo()->newInstance());
}

int mClass::inheritsFrom(const char *name) const
{
	const mClassDef *c = CL_getClass(name);
	if (!c) {
		Com_DPrintf("Unknown class: %s\n", name);
		return 0;
	}
	return CL_checkInheritance(c, classinfo());
}

int mClass::inheritsFrom(mClassDef *c) const
{
	return CL_checkInheritance(c, classinfo());
}

int mClass::isInheritedBy(const char *name) const
{
	const mClassDef *c = CL_getClass(name);
	if (!c) {
		Com_DPrintf("Unknown class: %s\n", name);
		return 0;
	}
	return CL_checkInheritance(classinfo(), c);
}

int mClass::isInheritedBy(mClassDef *c) const
{
	return CL_checkInheritance(classinfo(), c);
}

// Falls back to the class name when no ID was given, as for the root, whose messages start with
// "Class::".
static const char *ClassPrefix(const mClass *object)
{
	const mClassDef *def = object->classinfo();
	return def->classID && def->classID[0] ? def->classID : def->classname;
}

void mClass::warning(const char *function, const char *format, ...) const
{
	char text[1024];
	va_list ap;
	va_start(ap, format);
	vsnprintf(text, sizeof(text), format, ap);
	va_end(ap);
	Com_DPrintf("%s::%s : %s\n", ClassPrefix(this), function, text);
}

void mClass::error(const char *function, const char *format, ...) const
{
	char text[1024];
	va_list ap;
	va_start(ap, format);
	vsnprintf(text, sizeof(text), format, ap);
	va_end(ap);
	Com_Error(ERR_DROP, "%s::%s : %s\n", ClassPrefix(this), function, text);
}

/*
==============================================================================
Safe pointers
==============================================================================
*/

void mSafePtrBase::AddReference(mClass *object)
{
	// The pointer must not be in a ring already, as its links are overwritten. It joins at the
	// tail, just before the head.
	mSafePtrBase *head = object->safePointers;
	if (!head) {
		object->safePointers = this;
		prev = this;
		next = this;
		return;
	}
	next = head;
	prev = head->prev;
	head->prev->next = this;
	head->prev = this;
}

void mSafePtrBase::RemoveReference(mClass *object)
{
	if (object->safePointers == this) {
		// A departing head hands its place to the next pointer; one that is alone leaves null,
		// marking the object as unreferenced.
		object->safePointers = next == this ? nullptr : next;
	}
	prev->next = next;
	next->prev = prev;
	prev = this;
	next = this;
}

void mSafePtrBase::InitSafePtr(mClass *object)
{
	if (object == target) {
		return;
	}
	// The old ring is left while target still names its object, because RemoveReference may have
	// to change that object's head.
	if (target) {
		RemoveReference(target);
	}
	target = object;
	if (object) {
		AddReference(object);
	}
}

void mSafePtrBase::Clear(void)
{
	if (target) {
		RemoveReference(target);
		target = nullptr;
	}
}
