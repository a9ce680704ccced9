#pragma once

#include "app/MenuValidation.h"

#include <optional>
#include <string_view>

class QWidget;

// The text widgets that keep the seven editing commands to themselves: line
// edits, editable combo boxes, spin boxes and text views, read-only ones too.
namespace TextWidgetActions {

bool isTextWidget(const QWidget* widget);

// The focus widget when an active window exists and it is a text widget.
QWidget* focusedTextWidget();

// The state the menu rules read of a text widget; nothing for other widgets.
std::optional<TextWidgetState> state(const QWidget* widget);

// Runs one of the seven editing actions on the text widget, beeping through the
// interaction when the widget cannot. Delete removes the selection only.
void perform(QWidget* widget, std::string_view action);

} // namespace TextWidgetActions
