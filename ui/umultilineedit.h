// A text area of several lines with a scroll bar at its right edge, a
// blinking caret and a selection: moved, extended and edited by keys, chosen
// by dragging (which keeps scrolling while the pointer stays beyond the
// text), copied and pasted through the host's clipboard, and filled from a
// linked cvar. The notepad's edit area is one.
#pragma once

#include "common/str.h"
#include "ui/ulist.h"
#include "ui/uvertscroll.h"
#include "ui/uwidget.h"

extern mEvent EV_UIMultiLineEdit_DragTimer;
extern mEvent EV_UIMultiLineEdit_UpdateCvar;
extern mEvent EV_UIMultiLineEdit_SetEdit;

class UIMultiLineEdit : public UIWidget {
	CLASS_PROTOTYPE(UIMultiLineEdit);

public:
	struct selectionpoint_s {
		int line = 0;
		int column = 0;  // 0 before the first character, the length after the last
	};

	selectionpoint_s selectionStart;  // the anchor
	selectionpoint_s selectionEnd;    // the caret
	UIPoint2D dragPoint;
	UList<str> lines;  // never empty
	// A child, so the tree may delete it first.
	mSafePtr<UIVertScroll> vertScroll;
	int mouseSelecting = 0;
	bool extendSelection = false;
	bool editable = true;
	bool changed = false;

	UIMultiLineEdit();
	~UIMultiLineEdit() override;

	void Draw() override;
	void FrameInitialized() override;
	bool KeyEvent(int key, unsigned time) override;
	void CharEvent(int ch) override;

	void Empty();
	void setData(const char *text);
	void getData(str &out);
	bool IsSelectionEmpty() const;
	void SortSelection(selectionpoint_s **first, selectionpoint_s **last);
	str &LineFromLineNumber(int n, bool restorePosition);
	void PointToSelectionPoint(const UIPoint2D &point, selectionpoint_s &out);
	void BoundSelectionPoint(selectionpoint_s &p);
	void EnsureSelectionPointVisible(const selectionpoint_s &p);
	void DeleteSelection();
	void CopySelection();
	void PasteSelection();
	UIPoint2D getEndSelPoint() const;
	void setChanged(bool c) { changed = c; }
	bool IsChanged() const { return changed; }

	void MouseDown(mEvent *ev);
	void MouseUp(mEvent *ev);
	void MouseDragged(mEvent *ev);
	void DragTimer(mEvent *ev);
	void SizeChanged(mEvent *ev);
	void UpdateCvarEvent(mEvent *ev);
	void SetEdit(mEvent *ev);

private:
	int LineHeight() const;
	int PageSize() const;
	int TopItem() const;
	void SetLineCount();
	void InsertText(selectionpoint_s at, const char *text);
	void DrawLine(const str &text, int n, float y, const selectionpoint_s &first, const selectionpoint_s &last);
};
