#include "platform/timedcall.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace platform {
namespace {

// Keys whose task overran and is still running. Never destroyed: an overrunning thread may end
// after the program's static objects are gone.
struct Overrunning {
    std::mutex mutex;
    std::set<std::string> keys;
};

Overrunning& overrunning()
{
    static Overrunning* const instance = new Overrunning;
    return *instance;
}

struct Call {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool overran = false;
};

} // namespace

bool runWithTimeout(const std::string& key, std::chrono::milliseconds timeout, std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(overrunning().mutex);
        if (overrunning().keys.count(key))
            return false;
    }

    auto call = std::make_shared<Call>();
    try {
        std::thread([call, key, task = std::move(task)] {
            task();
            std::lock_guard<std::mutex> lock(call->mutex);
            call->done = true;
            if (call->overran) {
                std::lock_guard<std::mutex> keysLock(overrunning().mutex);
                overrunning().keys.erase(key);
            }
            call->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false; // no thread to be had
    }

    std::unique_lock<std::mutex> lock(call->mutex);
    if (call->finished.wait_for(lock, timeout, [&] { return call->done; }))
        return true;
    // Marked under the call's lock, so the thread cannot finish between the test and the mark.
    call->overran = true;
    std::lock_guard<std::mutex> keysLock(overrunning().mutex);
    overrunning().keys.insert(key);
    return false;
}

} // namespace platform
