#pragma once

// What the register editor windows share: the status box shown over the control a status is about,
// and the stored position the window opens at.

#include <QString>

class QLineEdit;
class QWidget;

namespace shell {

// Shows text in the window's hidden status box, brought to the front with its left edge under the
// left edge of `over` (its top stays), draws it at once, pauses ms on the link's clock and hides it
// again. The window may close during the pause; the box is then left alone.
void showStatusOver(QLineEdit* box, const QString& text, const QWidget* over, int ms);

// Moves an editor window to the position stored under section (key "Layout"): negatives become 0 and
// at least half of the window stays on the screen. Nothing stored: the window stays where it is.
void placeEditorWindow(QWidget* window, const QString& section);

} // namespace shell
