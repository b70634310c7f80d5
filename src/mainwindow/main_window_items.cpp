/*
 * Maps each control, menu and menu item to its design object name. The table is built from the
 * same row macros as MainItem, in the same order, so an id indexes its own name.
 */
#include "main_window_items.h"

#include <iterator>

namespace mainwindow {

namespace {
constexpr const char* kObjectNames[] = {
#define MAIN_WINDOW_NAME(id, objectName, ...) objectName,
    MAIN_WINDOW_CONTROLS(MAIN_WINDOW_NAME) MAIN_WINDOW_MENUS(MAIN_WINDOW_NAME)
        MAIN_WINDOW_MENU_ITEMS(MAIN_WINDOW_NAME)
#undef MAIN_WINDOW_NAME
};
// Fails the build if the table and the enum ever differ in length.
static_assert(std::size(kObjectNames) == kItemCount);
} // namespace

const char* itemObjectName(MainItem item) {
    // The id is used directly as an index into the table.
    return kObjectNames[static_cast<std::size_t>(item)];
}

} // namespace mainwindow
