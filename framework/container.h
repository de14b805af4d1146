// The growable array of the object code. Indices are 1-based; 0 means
// "not found". Storage starts at 10 elements and doubles when full.
#pragma once

#include <algorithm>

#include "common/q_shared.h"

// Owns a heap array of maxobjects elements, of which the first numobjects are in use. A null array
// goes with both counts being zero. Callers' indices run from 1 to numobjects, so each access
// subtracts one. Pointers and references into the array stop being valid when it is reallocated.
template <class T>
class Container {
private:
	T *objlist;
	int numobjects;
	int maxobjects;

public:
	Container() : objlist(nullptr), numobjects(0), maxobjects(0) {}
	// The fields must be empty before assigning, since the assignment first frees whatever the
	// array pointer holds.
	Container(const Container &other) : objlist(nullptr), numobjects(0), maxobjects(0) { *this = other; }
	Container &operator=(const Container &other)
	{
		if (this != &other) {
			FreeObjectList();
			if (other.maxobjects > 0) {
				// Capacity is copied as well as contents, so the copy grows at the same point as
				// the source.
				Resize(other.maxobjects);
				for (int i = 0; i < other.numobjects; i++) {
					objlist[i] = other.objlist[i];
				}
				numobjects = other.numobjects;
			}
		}
		return *this;
	}
	~Container() { FreeObjectList(); }

	void FreeObjectList(void)
	{
		delete[] objlist;
		objlist = nullptr;
		numobjects = 0;
		maxobjects = 0;
	}

	// Empties the list but keeps its capacity. A new array replaces the old one so that the old
	// elements are destroyed.
	void ClearObjectList(void)
	{
		if (objlist && numobjects) {
			delete[] objlist;
			objlist = maxobjects > 0 ? new T[maxobjects] : nullptr;
			numobjects = 0;
		}
	}

	int NumObjects(void) const { return numobjects; }
	int MaxObjects(void) const { return maxobjects; }

	void Resize(int n)
	{
		if (n <= 0) {
			FreeObjectList();
			return;
		}
		if (!objlist) {
			maxobjects = n;
			objlist = new T[n];
			return;
		}
		// Shrinking stops at the elements in use: Resize(2) on a list of 5 gives a capacity of 5.
		// Only n of zero or less discards elements.
		maxobjects = n < numobjects ? numobjects : n;
		T *old = objlist;
		objlist = new T[maxobjects];
		for (int i = 0; i < numobjects; i++) {
			objlist[i] = old[i];
		}
		delete[] old;
	}

	// Returns the new element's index, which is the new count.
	int AddObject(const T &obj)
	{
		if (!objlist) {
			Resize(10);
		}
		if (numobjects == maxobjects) {
			// obj may live inside the array that is about to be replaced.
			const T copy(obj);
			Resize(numobjects * 2);
			objlist[numobjects] = copy;
		} else {
			objlist[numobjects] = obj;
		}
		numobjects++;
		return numobjects;
	}

	int AddUniqueObject(const T &obj)
	{
		const int index = IndexOfObject(obj);
		return index ? index : AddObject(obj);
	}

	// May leave a gap: with 3 elements and capacity 10, index 6 raises the count to 6, and slots 4
	// and 5 keep whatever they held.
	void AddObjectAt(int index, const T &obj)
	{
		if (index > maxobjects) {
			// Copied first because obj may refer to an element of the array Resize deletes.
			const T copy(obj);
			Resize(index);
			if (index > numobjects) {
				numobjects = index;
			}
			SetObjectAt(index, copy);
			return;
		}
		if (index > numobjects) {
			numobjects = index;
		}
		SetObjectAt(index, obj);
	}

	void SetObjectAt(int index, const T &obj)
	{
		if (index < 1 || index > numobjects) {
			Com_Error(ERR_DROP, "Container::SetObjectAt : index out of range");
		}
		objlist[index - 1] = obj;
	}

	T &ObjectAt(int index) const
	{
		if (index < 1 || index > numobjects) {
			Com_Error(ERR_DROP, "Container::ObjectAt : index out of range");
		}
		return objlist[index - 1];
	}

	T *AddressOfObjectAt(int index)
	{
		if (index > maxobjects) {
			Com_Error(ERR_DROP, "Container::AddressOfObjectAt : index is greater than maxobjects");
		}
		if (index < 1) {
			Com_Error(ERR_DROP, "Container::AddressOfObjectAt : index out of range");
		}
		// Asking for a slot past the count, but within the capacity, puts it and those before it
		// in use.
		if (index > numobjects) {
			numobjects = index;
		}
		return &objlist[index - 1];
	}

	int IndexOfObject(const T &obj) const
	{
		for (int i = 0; i < numobjects; i++) {
			if (objlist[i] == obj) {
				return i + 1;
			}
		}
		return 0;
	}

	int ObjectInList(const T &obj) const { return IndexOfObject(obj) != 0; }

	void RemoveObjectAt(int index)
	{
		if (!objlist) {
			Com_DPrintf("Container::RemoveObjectAt : Empty list\n");
			return;
		}
		if (index < 1 || index > numobjects) {
			Com_Error(ERR_DROP, "Container::RemoveObjectAt : index out of range");
		}
		// The 1-based index is also the 0-based position of the next element. Removing 2 from A,
		// B, C moves C from position 2 to 1, and order is kept.
		for (int i = index; i < numobjects; i++) {
			objlist[i - 1] = objlist[i];
		}
		numobjects--;
	}

	void RemoveObject(const T &obj)
	{
		const int index = IndexOfObject(obj);
		if (!index) {
			Com_DPrintf("Container::RemoveObject : Object not in list\n");
			return;
		}
		RemoveObjectAt(index);
	}

	// Stable, so elements the comparison calls equal keep their order.
	void Sort(int (*compare)(const void *, const void *))
	{
		if (!objlist) {
			Com_DPrintf("Container::RemoveObjectAt : Empty list\n");
			return;
		}
		std::stable_sort(objlist, objlist + numobjects,
		                 [compare](const T &a, const T &b) { return compare(&a, &b) < 0; });
	}
};
