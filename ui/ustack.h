// The widget library's stack: a singly linked list of nodes, the newest on
// top. The layout reader keeps the tokenizers of including files in one and
// the menu manager its two menu stacks. Values are not owned.
#pragma once

#include <new>

#include "common/q_shared.h"
#include "ui/ui_public.h"

template <class T>
class UStack {
	struct node_t {
		T value;
		node_t *next;
	};

	node_t *head = nullptr;
	int count = 0;

public:
	UStack() = default;
	UStack(const UStack &) = delete;
	UStack &operator=(const UStack &) = delete;
	~UStack() { Clear(); }

	void Push(T value)
	{
		node_t *node = new (std::nothrow) node_t{value, head};
		if (!node) {
			uii.Error(ERR_DROP, "Stack::Push : Out of memory");
			return;
		}
		head = node;
		count++;
	}

	// The default value (null) when empty.
	T Pop()
	{
		if (!head) {
			return T();
		}
		node_t *node = head;
		const T value = node->value;
		head = node->next;
		delete node;
		count--;
		return value;
	}

	T Top() const { return head ? head->value : T(); }
	bool Empty() const { return head == nullptr; }
	int Count() const { return count; }

	template <class F> bool Any(F match) const
	{
		for (const node_t *node = head; node; node = node->next) {
			if (match(node->value)) {
				return true;
			}
		}
		return false;
	}

	// Takes every entry of that value out, wherever it stands.
	void Remove(T value)
	{
		for (node_t **link = &head; *link;) {
			if ((*link)->value == value) {
				node_t *gone = *link;
				*link = gone->next;
				delete gone;
				count--;
			} else {
				link = &(*link)->next;
			}
		}
	}

	void Clear()
	{
		while (head) {
			Pop();
		}
	}
};
