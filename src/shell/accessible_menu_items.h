#pragma once

// Menu items as the accessibility bus shows them. A screen reader (or an automation tool) activates an
// item with a call over the bus and waits for its answer before it reads anything else. Qt's own menu
// item runs the item's handler inside that call, so the answer waits for the whole handler: a card
// operation, and any box the handler shows until the user closes it; the screen reader is deaf for
// that time (its call gives up after about 15 s) although the box is on the screen. Here an item
// activated over the bus answers at once and its handler runs from the event loop right after, as
// Qt's push buttons do; everything else is shown as Qt shows it.

namespace shell {

// Makes every menu item of every window (an action in a menu or a menu bar) shown this way from now
// on. Called once before the first window is made; further calls do nothing.
void installAccessibleMenuItems();

} // namespace shell
