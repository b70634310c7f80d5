#pragma once

// How the program's own controls show on the accessibility bus where Qt's answer for their base class
// does not fit: the value bar (ucScrollChange) is a slider with its value, its range and its step, and
// the text combo box is named as any other box is, by its own name or its caption (Qt names a combo
// box on this platform by the text it shows).

#include <QString>

namespace controls {

// Installs the answer once; the controls call it as they are made, before the bus can ask for them.
// With it, names are kept trimmed (below).
void installAccessibleControls();

// A caption as it is read out, and as it is drawn: without the marks of its access keys ("&Test&Bars"
// shows "TestBars"), "&&" as one "&".
QString spokenText(const QString& caption);

// Captions set themselves apart from what stands beside them with blanks (" Device Address:",
// "Laser Driver ", " 2 fiber  SHV "), which a screen reader would read out as part of the name. So
// wherever Qt names an object by such a caption (a caption itself, a window by its title, a box by
// the caption whose buddy it is, a frame's title, a button's text), the object is named by the
// caption without them, and again whenever the caption changes; the drawn caption stays as it is.
// A name a window gives an object itself is left as it is. Installed by installAccessibleControls.
void keepNamesTrimmed();

} // namespace controls
