#pragma once

// How a window made from a bare widget shows on the accessibility bus. Qt shows such a window as a
// "filler", a piece of some other window, so that a screen reader announces no window when it opens
// and lists none for the user to go to. A window with a frame and a title (as the console and the
// memory dump are) is shown as a frame instead, named by its title, as the main window and the
// editors are.

class QWidget;

namespace shell {

// Shows window as a frame from now on. Called first in its constructor, before its title is set: the
// bus may ask for the window from then on, and keeps what it was told first.
void showAsFrame(QWidget* window);

} // namespace shell
