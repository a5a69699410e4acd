#pragma once

#include <chrono>
#include <functional>
#include <string>

// Built outside Windows only (timedcall_unix.cpp), for the Linux drive queries.
namespace platform {

// Runs `task` on a short-lived thread of its own and waits at most `timeout` for it. True when the
// task finished in time; its results are then safe to read. A task that overruns is left running
// (a call stuck in a hung device cannot be cancelled); until it ends, further calls with the same
// `key` give up at once, so a hung device holds one thread, not one per poll. Whatever the task
// writes must therefore outlive the caller, for example through a shared_ptr it captures.
bool runWithTimeout(const std::string& key, std::chrono::milliseconds timeout, std::function<void()> task);

} // namespace platform
