#pragma once

// What the register editors' windows share beyond their rows: the stored position, and the status
// text shown for a while over the pressed button.

#include <QString>

class QLineEdit;
class QWidget;

namespace shell {

// Moves the window to the position stored under its section (key "Layout"), kept so that at least
// half of it stays on the screen. A value that is empty or no position leaves the window where it is.
void restoreEditorWindowPosition(QWidget* window, const QString& section);
// Stores the window's position under its section.
void storeWindowPositionOf(QWidget* window, const QString& section);

// Shows text in txtMsg over `over` (its left edge at the button's, its top as it is), lets it paint,
// waits ms on the link's clock without taking user input, and hides it again. False when the status
// box is gone afterwards (its window closed meanwhile).
bool showStatusOver(QLineEdit* txtMsg, QWidget* over, const QString& text, int ms);

} // namespace shell
