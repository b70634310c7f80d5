#pragma once

// Every modal window the program shows runs an event loop of its own beneath the code that shows it, so
// it is a wait of that code, however it is shown: a box of the wrappers (dialogs.h), a dialog run by
// runModal, or a box, dialog or file dialog shown directly through the toolkit. So is a menu that a
// handler runs with its own loop (QMenu::exec). The watch sees each such window as it shows and checks,
// there, that a hold or a program scope answers for it (held_waits.h). A menu the user opens from the
// main loop (a menu bar's, a text box's own) is no handler's wait and is not checked.
//
// A modal window is shown only by the program's box functions (the boxes of dialogs.h, runModal and the
// name input box), which answer a Waited that the code asks before it goes on (waited.h). The watch
// reports any other modal window shown: a box shown directly would wait without an answer to ask.

namespace shell {

// Installs the watch over the whole application (once; again after a new application object).
void watchModalWindows();

// While one stands, the modal windows shown at its event loop level are shown by a box function: each
// stands one as it shows its window.
class ShowingBox {
public:
    ShowingBox();
    ~ShowingBox();
    ShowingBox(const ShowingBox&) = delete;
    ShowingBox& operator=(const ShowingBox&) = delete;

private:
    int m_level;
};

} // namespace shell
