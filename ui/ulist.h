// The widget library's list: a circular doubly linked list around a head
// node, with a count and one iteration position. The head node stands for
// "no element", so a finished iteration reads a default item instead of
// running off the list.
#pragma once

template <class T>
class UList {
public:
	UList() : m_at(&m_head), m_count(0)
	{
		m_head.next = &m_head;
		m_head.prev = &m_head;
	}
	~UList() { RemoveAllItems(); }

	UList(const UList &) = delete;
	UList &operator=(const UList &) = delete;

	void AddTail(const T &item)
	{
		Node *node = new Node{item, &m_head, m_head.prev};
		m_head.prev->next = node;
		m_head.prev = node;
		m_count++;
	}

	void RemoveAllItems()
	{
		Node *node = m_head.next;
		while (node != &m_head) {
			Node *next = node->next;
			delete node;
			node = next;
		}
		m_head.next = &m_head;
		m_head.prev = &m_head;
		m_at = &m_head;
		m_count = 0;
	}

	// Both answer whether the position now stands on an element.
	bool IterateFromHead()
	{
		m_at = m_head.next;
		return m_at != &m_head;
	}
	bool IterateNext()
	{
		if (m_at != &m_head) {
			m_at = m_at->next;
		}
		return m_at != &m_head;
	}

	// A new element right after the position (at the front when the
	// position stands on no element); the position stays.
	void AddAfterCurrent(const T &item)
	{
		Node *node = new Node{item, m_at->next, m_at};
		m_at->next->prev = node;
		m_at->next = node;
		m_count++;
	}
	// Removes the element at the position, which moves on to the next one;
	// nothing when it stands on no element.
	void RemoveCurrent()
	{
		if (m_at == &m_head) {
			return;
		}
		Node *node = m_at;
		node->prev->next = node->next;
		node->next->prev = node->prev;
		m_at = node->next;
		delete node;
		m_count--;
	}

	// The element at the position; a default item when there is none.
	T &getCurrent() { return m_at->item; }
	int getCount() const { return m_count; }

private:
	struct Node {
		T item;
		Node *next;
		Node *prev;
	};

	Node m_head{T(), nullptr, nullptr};
	Node *m_at;
	int m_count;
};
