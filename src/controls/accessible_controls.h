#pragma once

// How the program's own controls show on the accessibility bus where Qt's answer for their base class
// does not fit: the value bar (ucScrollChange) is a slider with its value, its range and its step, and
// the text combo box is named as any other box is, by its own name or its caption (Qt names a combo
// box on this platform by the text it shows).

namespace controls {

// Installs the answer once; the controls call it as they are made, before the bus can ask for them.
void installAccessibleControls();

} // namespace controls
