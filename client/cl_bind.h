// The controls menu's definition: the look of the key-binding table and its
// rows of commands, read from a bind-menu file by the "bindlistener" loader.
#pragma once

#include "common/str.h"
#include "framework/container.h"
#include "framework/listener.h"
#include "ui/ucolor.h"

class Script;
class UIReggedMaterial;

class bind_item_t {
public:
	str name;
	str command;
	UIReggedMaterial *material = nullptr;  // the window manager's
};

class bind_t {
public:
	int width = 0;
	int height = 0;
	int fillWidth = 16;
	int commandWidth = 100;
	int commandHeight = 20;
	int primaryKeyWidth = 100;
	int primaryKeyHeight = 20;
	int alternateKeyWidth = 100;
	int alternateKeyHeight = 20;
	int align = 0;
	UColor titleBackgroundColor;
	UColor titleForegroundColor;
	UColor activeForegroundColor;
	UColor activeBackgroundColor;
	UColor activeBorderColor;
	UColor inactiveForegroundColor;
	UColor inactiveBackgroundColor;
	UColor highlightForegroundColor;
	UColor highlightBackgroundColor;
	UColor selectForegroundColor;
	UColor selectBackgroundColor;
	str changeSound;
	str activeSound;
	str enterSound;
	str headers[3];
	UIReggedMaterial *headerMaterials[3] = {};
	UIReggedMaterial *fillMaterial = nullptr;
	Container<bind_item_t *> items;  // owned, in file order

	bind_t() = default;
	~bind_t();
	bind_t(const bind_t &) = delete;
	bind_t &operator=(const bind_t &) = delete;

	// Only the rows go: every other field keeps what was set.
	void Clear();
};

class bindlistener : public mListener {
	CLASS_PROTOTYPE(bindlistener);

public:
	bind_t *bind = nullptr;

	bindlistener() = default;
	explicit bindlistener(bind_t *b) : bind(b) {}

	bool Load(Script &script);

	void Header(mEvent *ev);
	void FillWidth(mEvent *ev);
	void SetInteger(mEvent *ev);
	void SetColor(mEvent *ev);
	void SetSound(mEvent *ev);
	void NewItem(mEvent *ev);
	void Align(mEvent *ev);
};

// Clears the rows of bind and fills it from the file. False after an
// unknown keyword (printed with its line; the rows are gone again). A file
// that cannot be read or a token too long is the tokenizer's drop error.
bool CL_LoadBind(const char *file, bind_t *bind);
