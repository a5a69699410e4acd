#pragma once

// Keeps the computer from going to sleep for idleness while a long transfer runs.
// Both functions belong to the GUI thread, which owns the request.
namespace platform {

// Holds the computer awake until allowSleep(); a second call while held changes nothing.
// When the system offers no way to hold it, nothing happens.
void preventSleep();

// Withdraws the request; harmless when it is not held or when called twice.
void allowSleep();

} // namespace platform
