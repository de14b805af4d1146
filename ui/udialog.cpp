/*
 * Builds a message label and two buttons inside the child space of a floating window, and fills
 * the label from a cvar. The base window has to be laid out first, since the child space gives the
 * controls their parent and their positions. LinkCvar and the setters do nothing while their
 * control does not exist, so they belong after FrameInitialized.
 */
#include "ui/udialog.h"

#include <cstring>

#include "common/cvar.h"
#include "ui/ubutton.h"
#include "ui/ui_main.h"
#include "ui/ulabel.h"

static constexpr int MESSAGE_SIZE = 128;

UIDialog::~UIDialog()
{
	// These go before the base destructor deletes the child space that holds them.
	delete label.Pointer();
	delete okButton.Pointer();
	delete cancelButton.Pointer();
}

void UIDialog::FrameInitialized()
{
	UIFloatingWindow::FrameInitialized();
	const float cw = childSpace->getFrame().width;
	const float ch = childSpace->getFrame().height;
	label = new UILabel;
	label->InitFrame(childSpace, 0, 0, cw, ch, BORDERSTYLE_NONE, "verdana-12");
	okButton = new UIButton;
	// In the smallest window, 144 by 60, the child space is 140 by 38: "Ok" covers x 6 to 70,
	// "Cancel" 70 to 134, both from y 0.
	okButton->InitFrame(childSpace, 6, ch - 38, 64, 32, BORDERSTYLE_3D, "verdana-12");
	okButton->setTitle("Ok");
	okButton->Connect(this, W_Button_Pressed, W_ClosePressed);
	cancelButton = new UIButton;
	cancelButton->InitFrame(childSpace, cw - 70, ch - 38, 64, 32, BORDERSTYLE_3D, "verdana-12");
	cancelButton->setTitle("Cancel");
	cancelButton->Connect(this, W_Button_Pressed, W_ClosePressed);
	minimizeButton->ProcessEvent(new mEvent(EV_Widget_Hide));
}

// Each '$' ends a line; the name is not kept, so later changes of the cvar
// do not reach the label.
void UIDialog::LinkCvar(str cvarName)
{
	const cvar_t *var = label ? UI_FindCvar(cvarName.c_str()) : nullptr;
	if (!var) {
		return;
	}
	char buffer[MESSAGE_SIZE];
	// The loop writes zeros over the '$' signs, so it works on a copy, cut to 127 characters.
	// "a$b" becomes "a\nb\n".
	Q_strncpyz(buffer, var->string, sizeof(buffer));
	str text;
	char *segment = buffer;
	for (;;) {
		char *end = strchr(segment, '$');
		if (end) {
			*end = 0;
		}
		text += segment;
		text += "\n";
		if (!end) {
			break;
		}
		segment = end + 1;
	}
	label->SetLabel(text);
}

void UIDialog::SetOKCommand(str command)
{
	if (okButton) {
		okButton->LinkCommand(command);
	}
}

static void ShowPicture(UIWidget *w, UIReggedMaterial *m)
{
	if (w) {
		w->setMaterial(m);
		w->setTitle("");
	}
}

void UIDialog::SetLabelMaterial(UIReggedMaterial *m)
{
	ShowPicture(label.Pointer(), m);
}

void UIDialog::SetOkMaterial(UIReggedMaterial *m)
{
	ShowPicture(okButton.Pointer(), m);
}

void UIDialog::SetCancelMaterial(UIReggedMaterial *m)
{
	ShowPicture(cancelButton.Pointer(), m);
}
