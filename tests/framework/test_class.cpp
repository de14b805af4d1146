// The class registry, the class root and safe pointers. The hierarchy of
// support_classes.cpp registers leaf first, and this file adds a class whose
// superclass is registered in that other file after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/memory.h"
#include "framework/class.h"
#include "tests/framework/support_classes.h"

class TestChick : public TestBird {
	CLASS_PROTOTYPE(TestChick);
};
ResponseDef<mClass> TestChick::Responses[] = {{nullptr, nullptr}};
CLASS_DECLARATION(TestChick, "TestChick", "testbird", nullptr)

// Registered under the superclass "NULL": must stay unlinked from "Class".
class TestNullRoot : public mClass {
	CLASS_PROTOTYPE(TestNullRoot);
};
ResponseDef<mClass> TestNullRoot::Responses[] = {{nullptr, nullptr}};
CLASS_DECLARATION(TestNullRoot, "NULL", "Class", nullptr)

using namespace fwtest;

TEST(ClassRegistry, LinksSuperclassesWhateverTheRegistrationOrder)
{
	const struct {
		const char *name, *super;
	} chain[] = {
		{"TestOwl", "TestBird"},
		{"TestChick", "TestBird"},
		{"TestBird", "TestAnimal"},
		{"TestAnimal", "Listener"},
		{"Listener", "Class"},
		{"Class", nullptr},
		{"NULL", "Class"},
	};
	for (const auto &c : chain) {
		const mClassDef *def = CL_getClass(c.name);
		ASSERT_NE(def, nullptr) << c.name;
		if (c.super) {
			ASSERT_NE(def->superDef, nullptr) << c.name;
			EXPECT_STREQ(def->superDef->classname, c.super) << c.name;
		} else {
			EXPECT_EQ(def->superDef, nullptr) << c.name;
		}
	}

	// Lookups ignore case; the sentinel is not an entry; the ID lookup too.
	EXPECT_EQ(CL_getClass("testowl"), &TestOwl::ClassInfo);
	EXPECT_EQ(CL_getClass("Nobody"), nullptr);
	EXPECT_EQ(CL_getClassForID("BIRD"), &TestBird::ClassInfo);
	EXPECT_EQ(CL_getClassForID("none"), nullptr);
	EXPECT_STREQ(TestOwl::ClassInfo.classID, "");
	EXPECT_EQ(TestOwl::ClassInfo.classSize, (int)sizeof(TestOwl));

	// Every registered class is on the ring exactly once.
	int seen = 0;
	const mClassDef *list = CL_getClassList();
	for (const mClassDef *c = list->next; c != list; c = c->next) {
		ASSERT_EQ(c->next->prev, c);
		if (!strcmp(c->classname, "TestOwl") || !strcmp(c->classname, "Class")) {
			seen++;
		}
	}
	EXPECT_EQ(seen, 2);
}

TEST(ClassRegistry, InheritanceTests)
{
	PrintCapture capture;
	SetDeveloper(true);

	const struct {
		const char *c, *sub;
		int result;
		const char *printed;
	} cases[] = {
		{"Class", "TestOwl", 1, ""},
		{"TestAnimal", "TestChick", 1, ""},
		{"TestOwl", "TestOwl", 1, ""},
		{"TestOwl", "TestAnimal", 0, ""},
		{"TestChick", "TestOwl", 0, ""},
		{"Class", "NULL", 1, ""},
		{"NULL", "Class", 0, ""},
		{"Nobody", "TestOwl", 0, "Unknown class: Nobody\n"},
		{"TestOwl", "Nobody", 0, "Unknown class: Nobody\n"},
		{"Nobody", "Other", 0, "Unknown class: Nobody\n"},
	};
	for (const auto &c : cases) {
		capture.clear();
		EXPECT_EQ(CL_checkInheritance(c.c, c.sub), c.result) << c.c << " " << c.sub;
		EXPECT_EQ(capture.text(), c.printed) << c.c << " " << c.sub;
	}
	EXPECT_EQ(CL_checkInheritance(&TestBird::ClassInfo, "TestChick"), 1);
	EXPECT_EQ(CL_checkInheritance(&TestBird::ClassInfo, &TestBird::ClassInfo), 1);

	TestOwl owl;
	EXPECT_TRUE(owl.inheritsFrom("testbird"));
	EXPECT_TRUE(owl.inheritsFrom("TestOwl"));
	EXPECT_FALSE(owl.inheritsFrom("TestChick"));
	EXPECT_TRUE(owl.inheritsFrom(&mClass::ClassInfo));
	EXPECT_FALSE(owl.isInheritedBy("TestAnimal"));
	EXPECT_TRUE(owl.isInheritedBy("TestOwl"));
	capture.clear();
	EXPECT_FALSE(owl.isInheritedBy("Nobody"));
	EXPECT_FALSE(owl.inheritsFrom("Nobody"));
	EXPECT_EQ(capture.text(), "Unknown class: Nobody\nUnknown class: Nobody\n");

	TestAnimal animal;
	EXPECT_TRUE(animal.isInheritedBy("TestChick"));
	SetDeveloper(false);
}

TEST(ClassRoot, CreatesByNameAndReportsItsClass)
{
	const int before = m_numclassesallocated;
	const int bytesBefore = m_totalmemallocated;
	const int zoneBefore = Z_TagBlocks(TAG_CLIENT);

	mClassDef *def = CL_getClass("testchick");
	ASSERT_NE(def, nullptr);
	mClass *object = static_cast<mClass *>(def->newInstance());
	EXPECT_STREQ(object->getClassname(), "TestChick");
	EXPECT_STREQ(object->getSuperclass(), "testbird");
	EXPECT_STREQ(object->getClassID(), "");
	EXPECT_EQ(static_cast<TestBird *>(object)->legs, 2);  // default-constructed
	EXPECT_EQ(m_numclassesallocated, before + 1);
	EXPECT_EQ(Z_TagBlocks(TAG_CLIENT), zoneBefore + 1);
	// Aligned for any type, the size prefix counted.
	EXPECT_EQ((uintptr_t)object % alignof(std::max_align_t), 0u);
	EXPECT_EQ(m_totalmemallocated, bytesBefore + (int)sizeof(TestChick) + (int)alignof(std::max_align_t));

	mClass *twin = object->newInstance();
	EXPECT_STREQ(twin->getClassname(), "TestChick");
	delete twin;
	delete object;
	EXPECT_EQ(m_numclassesallocated, before);
	EXPECT_EQ(m_totalmemallocated, bytesBefore);
	EXPECT_EQ(Z_TagBlocks(TAG_CLIENT), zoneBefore);

	EXPECT_EQ(mClass::operator new(0), nullptr);
	EXPECT_EQ(m_numclassesallocated, before);

	// A plain member of the family reports itself as "Class".
	mClass plain;
	EXPECT_STREQ(plain.getClassname(), "Class");
	EXPECT_STREQ(plain.getSuperclass(), "NULL");
}

TEST(ClassRoot, WarningsAndErrorsNameTheClass)
{
	PrintCapture capture;
	SetDeveloper(true);
	TestOwl owl;
	TestBird bird;
	owl.warning("Fly", "too %s", "dark");
	bird.warning("Sing", "%d notes", 3);
	EXPECT_EQ(capture.text(), "TestOwl::Fly : too dark\nbird::Sing : 3 notes\n");

	// The message is cut at 1024 characters.
	capture.clear();
	owl.warning("Long", "%s", std::string(2000, 'x').c_str());
	EXPECT_EQ(capture.text(), "TestOwl::Long : " + std::string(1023, 'x') + "\n");

	SetDeveloper(false);
	capture.clear();
	owl.warning("Quiet", "unseen");
	EXPECT_EQ(capture.text(), "");

	EXPECT_EQ(DropMessage([&] { owl.error("Land", "no branch %d", 7); }), "TestOwl::Land : no branch 7\n");
}

TEST(SafePointers, ClearedWhenTheTargetDies)
{
	TestOwl *owl = new TestOwl;
	mSafePtr<TestOwl> a(owl), b, c;
	b = owl;
	c = a;  // aims at the same target
	EXPECT_EQ(c.Pointer(), owl);

	// Re-aiming at the same target changes nothing in the ring.
	mSafePtrBase *head = owl->safePointers;
	mSafePtrBase *tail = head->prev;
	b = owl;
	EXPECT_EQ(owl->safePointers, head);
	EXPECT_EQ(head->prev, tail);

	{
		mSafePtr<TestOwl> scoped(owl);  // leaves the ring when it goes
	}
	int members = 0;
	mSafePtrBase *p = owl->safePointers;
	do {
		members++;
		p = p->next;
	} while (p != owl->safePointers);
	EXPECT_EQ(members, 3);

	delete owl;
	EXPECT_EQ(a.Pointer(), nullptr);
	EXPECT_EQ(b.Pointer(), nullptr);
	EXPECT_EQ(c.Pointer(), nullptr);
	// Removed members point at themselves.
	EXPECT_EQ(a.next, &a);
	EXPECT_EQ(a.prev, &a);

	// Alone in its ring, a pointer keeps its links on itself; a new pointer has none.
	TestOwl other;
	mSafePtr<TestOwl> lone(&other);
	EXPECT_EQ(lone.next, &lone);
	EXPECT_EQ(lone.prev, &lone);
	lone.Clear();
	EXPECT_EQ(other.safePointers, nullptr);
	mSafePtr<TestOwl> fresh;
	EXPECT_EQ(fresh.next, nullptr);
	EXPECT_EQ(fresh.target, nullptr);
}

TEST(SafePointers, CopiesOfAnObjectStartWithoutThem)
{
	auto original = std::make_unique<TestOwl>();
	mSafePtr<TestOwl> watch(original.get());

	TestOwl copy(*original);
	EXPECT_EQ(copy.safePointers, nullptr);
	TestOwl assigned;
	mSafePtr<TestOwl> watchAssigned(&assigned);
	assigned = *original;
	EXPECT_EQ(assigned.safePointers, &watchAssigned);  // keeps its own

	// Moving the object's storage elsewhere (a container's array) is a copy too.
	auto moved = std::make_unique<TestOwl>(std::move(*original));
	EXPECT_EQ(moved->safePointers, nullptr);
	moved.reset();
	EXPECT_EQ(watch.Pointer(), original.get());

	original.reset();
	EXPECT_EQ(watch.Pointer(), nullptr);
	EXPECT_EQ(watchAssigned.Pointer(), &assigned);
}

TEST(SafePointers, CopiedSafePointersJoinTheTargetsRing)
{
	TestOwl *owl = new TestOwl;
	auto first = std::make_unique<mSafePtr<TestOwl>>(owl);
	mSafePtr<TestOwl> second(*first);
	first.reset();  // leaving must not disturb the copy
	EXPECT_EQ(second.Pointer(), owl);
	delete owl;
	EXPECT_EQ(second.Pointer(), nullptr);
}
