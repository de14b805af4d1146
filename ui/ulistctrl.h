// The multi-column list: a header row of columns that sort the rows when
// clicked and resize when their right edge is dragged, and rows that are
// the program's own objects behind the row interface.
#pragma once

#include "ui/ulistbox.h"

typedef enum {
	LISTITEM_TEXT,
	LISTITEM_OWNERDRAW
} listitemtype_t;

// The list keeps row pointers only: the program owns the rows and removes
// them from the list before deleting them.
class UIListCtrlItem {
public:
	virtual int getListItemType(int column) const = 0;
	virtual str getListItemString(int column) const = 0;
	virtual int getListItemValue(int column) const = 0;
	// The cell is in the list's client coordinates.
	virtual void DrawListItem(int column, const UIRect2D &cell, bool selected) = 0;

protected:
	~UIListCtrlItem() = default;
};

typedef int (*listCompare_t)(const UIListCtrlItem *a, const UIListCtrlItem *b, int column);

class UIListCtrl : public UIListBase {
	CLASS_PROTOTYPE(UIListCtrl);

public:
	struct columndef_t {
		str title;
		int id = 0;  // what the row interface is asked with
		int width = 0;
		bool numeric = false;
		bool reverse = false;
	};

	Container<UIListCtrlItem *> rows;  // display order, not owned
	Container<columndef_t> columns;    // left to right
	int resizingColumn = 0;            // 1-based position; 0 for none
	int resizeColumnLeft = 0;
	uiListClick_t lastClick;
	listCompare_t compareFunction = nullptr;

	// The running sort; sorts happen on the main thread only.
	static int s_qsortcolumn;
	static UIListCtrl *s_qsortobject;
	static bool s_qsortreverse;

	UIListCtrl();

	void Draw() override;
	void FrameInitialized() override;
	int getNumItems() override { return rows.NumObjects(); }
	void DeleteAllItems() override;
	void DeleteItem(int index) override;

	void AddColumn(str title, int id, int width, bool numeric, bool reverse);
	void RemoveAllColumns() { columns.FreeObjectList(); }
	void AddItem(UIListCtrlItem *row);
	void InsertItem(UIListCtrlItem *row, int index);
	int FindItem(UIListCtrlItem *row) const { return rows.IndexOfObject(row); }
	UIListCtrlItem *GetItem(int index) const { return rows.ObjectAt(index); }
	void SortByColumn(int id);
	void setCompareFunction(listCompare_t fn) { compareFunction = fn; }
	int getHeaderHeight() const;

	static int StringCompareFunction(const UIListCtrlItem *a, const UIListCtrlItem *b, int column);
	static int StringNumberCompareFunction(const UIListCtrlItem *a, const UIListCtrlItem *b, int column);

	void OnSizeChanged(mEvent *ev);
	void MousePressed(mEvent *ev);
	void MouseReleased(mEvent *ev);
	void MouseDragged(mEvent *ev);
	void MouseEntered(mEvent *ev);

private:
	void DrawColumns();
	void DrawContent();
	void HeaderPress(float x);
};
