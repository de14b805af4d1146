// File pickers: a floating window listing the game file system's
// directories and files below a root. The base class browses; subclasses
// decide what picking a file means (run a map, spawn a model for viewing,
// choose a sound, or answer a widget that asked through uii.PickFile).
#pragma once

#include <memory>
#include <vector>

#include "common/str.h"
#include "ui/ufloatingwindow.h"
#include "ui/ulistctrl.h"
#include "ui/usignal.h"

// One row: name, date and size as texts.
class FilePickerItem final : public UIListCtrlItem {
public:
	str strings[3];

	FilePickerItem(const str &name, const str &date, const str &size) : strings{name, date, size} {}
	int getListItemType(int) const override { return LISTITEM_TEXT; }
	str getListItemString(int column) const override;
	int getListItemValue(int column) const override;
	void DrawListItem(int, const UIRect2D &, bool) override {}
};

class FilePickerClass : public USignal {
	CLASS_PROTOTYPE(FilePickerClass);

public:
	// Owned; the window (and the list inside it) can also go first, by its
	// close button, so both are held in safe pointers.
	mSafePtr<UIFloatingWindow> window;
	mSafePtr<UIListCtrl> listctrl;
	str currentDirectory;
	str rootDirectory;
	str extension;

	FilePickerClass();
	~FilePickerClass() override;

	virtual void FileSelected(str &directory, str &name, str &path);
	virtual void FileChosen(str &directory, str &name, str &path);

	void Setup(const char *root, const char *directory, const char *ext);
	void Initialize(const char *root, const char *directory, const char *ext);
	void SetupFiles();
	void GotoParentDirectory();
	void GotoSubDirectory(str name);
	void CloseWindow();

	void FileSelected(mEvent *ev);
	void FileChosen(mEvent *ev);
	void WindowDestroyed(mEvent *ev);

private:
	// The list keeps row pointers only; the picker owns them.
	std::vector<std::unique_ptr<FilePickerItem>> rows;

	void AddRow(const str &name, const str &date, const str &size);
	void ClearRows();
	// Column 0 of the list's current row, or null when there is none.
	const FilePickerItem *CurrentRow() const;
};

class MapRunnerClass : public FilePickerClass {
	CLASS_PROTOTYPE(MapRunnerClass);

public:
	void FileChosen(str &directory, str &name, str &path) override;
};

class ViewSpawnerClass : public FilePickerClass {
	CLASS_PROTOTYPE(ViewSpawnerClass);

public:
	void FileChosen(str &directory, str &name, str &path) override;
};

class SoundPickerClass : public FilePickerClass {
	CLASS_PROTOTYPE(SoundPickerClass);

public:
	void FileSelected(str &directory, str &name, str &path) override;
	void FileChosen(str &directory, str &name, str &path) override;
};

class UIPickFileClass : public FilePickerClass {
	CLASS_PROTOTYPE(UIPickFileClass);

public:
	// The asking widget can close before the pick: a safe pointer.
	mSafePtr<mListener> target;
	mEvent *event = nullptr;  // owned

	~UIPickFileClass() override;
	void FileChosen(str &directory, str &name, str &path) override;
};

void PickFile(const char *path, mListener *target, mEvent &event);
// Deletes every picker still open: at the UI's shutdown the removal a
// destroyed window posts for its picker never runs.
void CL_DeleteFilePickers(void);

// The console commands that open pickers.
void CL_MapList_f(void);
void CL_ViewSpawnList_f(void);
void CL_SoundPicker_f(void);
