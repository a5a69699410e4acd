#pragma once

#include "core/pageid.h"

class QWidget;

// The one place that knows every page class. Returns a new page without parent,
// or null for an id whose page does not exist.
QWidget* createPage(PageId id);
