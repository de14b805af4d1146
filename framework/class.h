// The root of the engine's object family: run-time class names registered
// with their superclass, factory and event response table, inheritance tests
// on those entries, and safe pointers that forget an object when it dies.
// The registry is the family's only run-time type information.
#pragma once

#include <cstddef>

#include "common/q_shared.h"

class mClass;
class mEvent;
class mSafePtrBase;

// A handler of an event. Every response table stores its handlers as members
// of mClass; MResponse turns a subclass's member into that form.
typedef void (mClass::*Response)(mEvent *event);

template <class T>
struct ResponseDef {
	mEvent *event;                         // null ends the table
	void (T::*response)(mEvent *event);
};

template <class T>
constexpr Response MResponse(void (T::*handler)(mEvent *))
{
	return static_cast<Response>(handler);
}

// One registry entry. The static ClassInfo of every class is one of these;
// its constructor registers the class.
class mClassDef {
public:
	const char *classname;
	const char *classID;
	const char *superclass;
	void *(*newInstance)(void);
	int classSize;
	ResponseDef<mClass> *responses;
	int numEvents;
	Response **responseList;   // by event number; built by BuildResponseList
	mClassDef *superDef;
	mClassDef *next;
	mClassDef *prev;

	mClassDef();  // an empty ring of its own: the registry's sentinel
	mClassDef(const char *classname, const char *classID, const char *superclass, ResponseDef<mClass> *responses,
	          void *(*newInstance)(void), int classSize);
	~mClassDef();

	mClassDef(const mClassDef &) = delete;
	mClassDef &operator=(const mClassDef &) = delete;

	void BuildResponseList(void);
	void Shutdown(void);
};

// Declares the four members every registered class provides. Use inside the
// class body; the class must derive from mClass or a registered subclass.
#define CLASS_PROTOTYPE(nameofclass)                    \
public:                                                 \
	static mClassDef ClassInfo;                         \
	static ResponseDef<mClass> Responses[];             \
	static void *_newInstance(void);                    \
	mClassDef *classinfo(void) const override

// Defines them in the class's source file and registers the class under
// registryName with the superclass superName. The class's Responses table is
// defined beside it, rows built with MResponse and ended by {nullptr, nullptr}.
#define CLASS_DECLARATION(nameofclass, registryName, superName, classID)                                      \
	mClassDef nameofclass::ClassInfo(registryName, classID, superName, nameofclass::Responses,                 \
	                                 nameofclass::_newInstance, (int)sizeof(nameofclass));                     \
	void *nameofclass::_newInstance(void) { return static_cast<mClass *>(new nameofclass); }                   \
	mClassDef *nameofclass::classinfo(void) const { return &nameofclass::ClassInfo; }

// Bytes and objects currently allocated through mClass::operator new.
Q_EXPORT int m_totalmemallocated;
Q_EXPORT int m_numclassesallocated;

class mClass {
public:
	mSafePtrBase *safePointers;

	constexpr mClass() : safePointers(nullptr) {}
	// A copy starts without safe pointers: they aim at the original only.
	constexpr mClass(const mClass &) : safePointers(nullptr) {}
	mClass &operator=(const mClass &) { return *this; }

	virtual mClassDef *classinfo(void) const;
	virtual ~mClass();

	static mClassDef ClassInfo;
	static ResponseDef<mClass> Responses[];
	static void *_newInstance(void);

	// Null for size 0, as the zone gives nothing for it.
	void *operator new(size_t size) noexcept;
	void operator delete(void *ptr);

	void ClearSafePointers(void);

	const char *getClassname(void) const;
	const char *getClassID(void) const;
	const char *getSuperclass(void) const;
	mClass *newInstance(void) const;

	int inheritsFrom(const char *name) const;
	int inheritsFrom(mClassDef *c) const;
	int isInheritedBy(const char *name) const;
	int isInheritedBy(mClassDef *c) const;

	void warning(const char *function, const char *format, ...) const __attribute__((format(printf, 3, 4)));
	[[noreturn]] void error(const char *function, const char *format, ...) const
	    __attribute__((format(printf, 3, 4)));
};

// A weak reference: reads null once its target is destroyed. The pointers
// aiming at one object form a ring headed by the object's safePointers.
class mSafePtrBase {
public:
	mSafePtrBase *prev;
	mSafePtrBase *next;
	mClass *target;

	constexpr mSafePtrBase() : prev(nullptr), next(nullptr), target(nullptr) {}
	mSafePtrBase(const mSafePtrBase &other) : prev(nullptr), next(nullptr), target(nullptr)
	{
		InitSafePtr(other.target);
	}
	mSafePtrBase &operator=(const mSafePtrBase &other)
	{
		InitSafePtr(other.target);
		return *this;
	}
	virtual ~mSafePtrBase() { Clear(); }

	void InitSafePtr(mClass *object);
	mClass *Pointer(void) const { return target; }
	void Clear(void);
	void AddReference(mClass *object);
	void RemoveReference(mClass *object);
};

template <class T>
class mSafePtr : public mSafePtrBase {
public:
	constexpr mSafePtr() = default;
	mSafePtr(T *object) { InitSafePtr(object); }
	mSafePtr(const mSafePtr &other) : mSafePtrBase(other) {}

	mSafePtr &operator=(T *object)
	{
		InitSafePtr(object);
		return *this;
	}
	mSafePtr &operator=(const mSafePtr &other)
	{
		InitSafePtr(other.target);
		return *this;
	}

	T *Pointer(void) const { return static_cast<T *>(target); }
	operator T *() const { return Pointer(); }
	T *operator->() const { return Pointer(); }
	T &operator*() const { return *Pointer(); }
	bool operator==(const mSafePtr &other) const { return target == other.target; }
};

// Registry queries.
mClassDef *CL_getClass(const char *name);
mClassDef *CL_getClassForID(const char *id);
mClassDef *CL_getClassList(void);
int CL_checkInheritance(const mClassDef *c, const mClassDef *sub);
int CL_checkInheritance(const mClassDef *c, const char *name);
int CL_checkInheritance(const char *name1, const char *name2);
void CL_BuildEventResponses(void);
void ShutdownClasses(void);
