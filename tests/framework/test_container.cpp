// The container template: growth, removal with shift, unique adds, the
// range errors and the stable sort.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/str.h"
#include "framework/container.h"
#include "tests/framework/support_classes.h"

using namespace fwtest;

// Copies the elements in use into a vector so that a whole list can be compared in one check.
// Container indices start at 1, so the loop includes NumObjects() itself, and an empty list gives
// an empty vector.
template <class T>
static std::vector<T> Items(const Container<T> &c)
{
	std::vector<T> out;
	for (int i = 1; i <= c.NumObjects(); i++) {
		out.push_back(c.ObjectAt(i));
	}
	return out;
}

TEST(Container, GrowsFromTenByDoubling)
{
	Container<int> c;
	EXPECT_EQ(c.MaxObjects(), 0);
	// The rows build on one another, because the list is not emptied between them: 1 + 9 adds fill
	// the first ten slots, the eleventh add doubles the capacity to 20 and the twenty-first to 40.
	// index is both the last result of AddObject and the element count.
	const struct {
		int adds, index, max;
	} steps[] = {{1, 1, 10}, {9, 10, 10}, {1, 11, 20}, {9, 20, 20}, {1, 21, 40}};
	int value = 0;
	for (const auto &s : steps) {
		int index = 0;
		for (int i = 0; i < s.adds; i++) {
			index = c.AddObject(++value);
		}
		EXPECT_EQ(index, s.index);
		EXPECT_EQ(c.NumObjects(), s.index);
		EXPECT_EQ(c.MaxObjects(), s.max);
	}
	// Each value equals its index, so an element lost or moved by the reallocations at 11 and 21
	// would show here.
	for (int i = 1; i <= 21; i++) {
		ASSERT_EQ(c.ObjectAt(i), i);
	}

	// Pre-sized to 1, a list grows 1, 2, 4, 8.
	Container<str> args;
	args.Resize(1);
	std::vector<int> maxima;
	for (int i = 0; i < 5; i++) {
		args.AddObject(str(std::to_string(i).c_str()));
		maxima.push_back(args.MaxObjects());
	}
	// The third add finds two slots full and doubles to 4, the fourth fits, and the fifth doubles
	// to 8.
	EXPECT_EQ(maxima, (std::vector<int>{1, 2, 4, 4, 8}));

	// Adding an element of the full array itself survives the reallocation.
	Container<str> self;
	self.Resize(1);
	self.AddObject(str("first"));
	// The single slot is taken, so this add has to reallocate while its argument still refers into
	// the old array; the element must be copied before that array goes away.
	self.AddObject(self.ObjectAt(1));
	EXPECT_STREQ(self.ObjectAt(2).c_str(), "first");
}

TEST(Container, ResizeClearAndAddressOf)
{
	Container<int> c;
	for (int i = 1; i <= 5; i++) {
		c.AddObject(i * 10);
	}
	c.Resize(2);  // never below the elements in use
	// The request for 2 is raised to the five elements in use, so the capacity falls from 10 to 5.
	EXPECT_EQ(c.MaxObjects(), 5);
	EXPECT_EQ(Items(c), (std::vector<int>{10, 20, 30, 40, 50}));
	c.Resize(8);
	EXPECT_EQ(c.MaxObjects(), 8);
	EXPECT_EQ(Items(c), (std::vector<int>{10, 20, 30, 40, 50}));

	// Clearing resets the count but keeps the storage, so the capacity of 8 is still there for the
	// next step.
	c.ClearObjectList();
	EXPECT_EQ(c.NumObjects(), 0);
	EXPECT_EQ(c.MaxObjects(), 8);

	*c.AddressOfObjectAt(8) = 7;
	// Taking the address of a slot beyond the count, but within the capacity, counts the slots up
	// to it as used: 0 becomes 8.
	EXPECT_EQ(c.NumObjects(), 8);
	EXPECT_EQ(c.ObjectAt(8), 7);

	// An index past the capacity grows the array to exactly that index, 12, and not to the doubled
	// 16.
	c.AddObjectAt(12, 99);
	EXPECT_EQ(c.NumObjects(), 12);
	EXPECT_EQ(c.MaxObjects(), 12);
	EXPECT_EQ(c.ObjectAt(12), 99);

	// Zero is the exception to the lower bound above: it discards the elements and the storage.
	c.Resize(0);
	EXPECT_EQ(c.NumObjects(), 0);
	EXPECT_EQ(c.MaxObjects(), 0);

	// Objects with state are copied into the new array.
	Container<str> s;
	s.AddObject(str("a"));
	s.AddObject(str("b"));
	s.Resize(30);
	EXPECT_STREQ(s.ObjectAt(2).c_str(), "b");
}

TEST(Container, RemovalShiftsAndUniqueAddFinds)
{
	Container<int> c;
	for (int v : {1, 2, 3}) {
		c.AddObject(v);
	}
	c.RemoveObjectAt(1);
	EXPECT_EQ(Items(c), (std::vector<int>{2, 3}));
	EXPECT_EQ(c.AddressOfObjectAt(1)[2], 3);  // the slot that fell out keeps the last element

	// A match returns the index of the element already there and adds nothing; only the new value
	// 4 is appended. As indices start at 1, IndexOfObject can use 0 for not found.
	EXPECT_EQ(c.AddUniqueObject(3), 2);
	EXPECT_EQ(c.NumObjects(), 2);
	EXPECT_EQ(c.AddUniqueObject(4), 3);
	EXPECT_EQ(c.IndexOfObject(4), 3);
	EXPECT_EQ(c.IndexOfObject(5), 0);
	EXPECT_TRUE(c.ObjectInList(2));

	PrintCapture capture;
	SetDeveloper(true);
	c.RemoveObject(9);
	EXPECT_EQ(Items(c), (std::vector<int>{2, 3, 4}));
	c.RemoveObject(3);
	EXPECT_EQ(Items(c), (std::vector<int>{2, 4}));
	// Removing from or sorting an empty list prints a message and returns, while a bad index on a
	// filled list drops, as RangeErrors checks.
	Container<int> empty;
	empty.RemoveObjectAt(1);
	empty.Sort([](const void *, const void *) { return 0; });
	EXPECT_EQ(capture.text(), "Container::RemoveObject : Object not in list\n"
	                          "Container::RemoveObjectAt : Empty list\n"
	                          "Container::RemoveObjectAt : Empty list\n");
	SetDeveloper(false);

	// Safe pointers compare by target.
	TestOwl a, b;
	Container<mSafePtr<TestOwl>> watchers;
	watchers.AddObject(mSafePtr<TestOwl>(&a));
	EXPECT_EQ(watchers.AddUniqueObject(mSafePtr<TestOwl>(&b)), 2);
	// This is a new pointer object, yet it finds slot 1 because both point at a.
	EXPECT_EQ(watchers.AddUniqueObject(mSafePtr<TestOwl>(&a)), 1);
	watchers.RemoveObjectAt(1);
	EXPECT_EQ(watchers.ObjectAt(1).Pointer(), &b);
}

TEST(Container, RangeErrors)
{
	Container<int> c;
	// Two elements in a capacity of 10 make 3 the first bad index for ObjectAt and 11 the first
	// one for AddressOfObjectAt.
	c.AddObject(1);
	c.AddObject(2);
	const struct {
		const char *what;
		std::function<void()> call;
		const char *message;
	} cases[] = {
		{"ObjectAt(0)", [&] { c.ObjectAt(0); }, "Container::ObjectAt : index out of range"},
		{"ObjectAt(n+1)", [&] { c.ObjectAt(3); }, "Container::ObjectAt : index out of range"},
		{"SetObjectAt(3)", [&] { c.SetObjectAt(3, 0); }, "Container::SetObjectAt : index out of range"},
		{"RemoveObjectAt(0)", [&] { c.RemoveObjectAt(0); }, "Container::RemoveObjectAt : index out of range"},
		{"RemoveObjectAt(3)", [&] { c.RemoveObjectAt(3); }, "Container::RemoveObjectAt : index out of range"},
		{"AddressOfObjectAt(11)", [&] { c.AddressOfObjectAt(11); },
		 "Container::AddressOfObjectAt : index is greater than maxobjects"},
		{"AddressOfObjectAt(0)", [&] { c.AddressOfObjectAt(0); }, "Container::AddressOfObjectAt : index out of range"},
		{"AddObjectAt(0)", [&] { c.AddObjectAt(0, 5); }, "Container::SetObjectAt : index out of range"},
	};
	for (const auto &k : cases) {
		EXPECT_EQ(DropMessage(k.call), k.message) << k.what;
		// A refused call must leave both the count and the elements as they were.
		EXPECT_EQ(Items(c), (std::vector<int>{1, 2})) << k.what;
	}
}

// order records the insertion position and is ignored by the sort, so two equal keys that changed
// places still compare as different here.
struct Pair {
	int key;
	int order;
	bool operator==(const Pair &o) const { return key == o.key && order == o.order; }
};

// The sign of the difference gives the order, which needs keys whose difference fits in an int;
// the keys below lie between 0 and 7.
static int CompareKeys(const void *a, const void *b)
{
	return ((const Pair *)a)->key - ((const Pair *)b)->key;
}

TEST(Container, SortKeepsTiesInOrder)
{
	const struct {
		std::vector<int> keys;
	} cases[] = {
		{{}},
		{{5}},
		{{3, 1, 2}},
		{{2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}},
		{{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
	};
	for (const auto &k : cases) {
		Container<Pair> c;
		// Starting from one slot sends the longer lists through several reallocations before they
		// are sorted.
		c.Resize(1);
		std::vector<Pair> expected;
		for (size_t i = 0; i < k.keys.size(); i++) {
			c.AddObject(Pair{k.keys[i], (int)i});
			expected.push_back(Pair{k.keys[i], (int)i});
		}
		c.Sort(CompareKeys);
		// The standard stable sort on the same pairs serves as the reference, so the expected
		// order of ties is not written out by hand.
		std::stable_sort(expected.begin(), expected.end(), [](const Pair &a, const Pair &b) { return a.key < b.key; });
		EXPECT_EQ(Items(c), expected) << k.keys.size();
	}

	Container<str> names;
	for (const char *n : {"pear", "Apple", "fig"}) {
		names.AddObject(str(n));
	}
	// The comparator receives pointers to the stored elements, so the casts recover str objects
	// and not character pointers.
	names.Sort([](const void *a, const void *b) { return str::icmp(((const str *)a)->c_str(), ((const str *)b)->c_str()); });
	EXPECT_STREQ(names.ObjectAt(1).c_str(), "Apple");
	EXPECT_STREQ(names.ObjectAt(3).c_str(), "pear");
}
