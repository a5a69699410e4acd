#pragma once

#include <functional>

class QWidget;

// Runs `work` once, from the event loop right after `widget` was first painted. A page that starts
// a program does so from here: the program may take seconds to come up (Wine preparing a new
// prefix), and the page's text is on screen meanwhile rather than a blank window. Nothing runs
// when the widget goes before it was painted.
void runAfterFirstPaint(QWidget* widget, std::function<void()> work);
