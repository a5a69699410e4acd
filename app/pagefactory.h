#pragma once

#include "core/pageid.h"

class QWidget;

// The one place that knows every page class, with the program: Core knows pages only by their
// id and is handed this function by the main window. Returns a new page without parent, or null
// for a number that is no page id.
QWidget* createPage(PageId id);
