/*
 * Checks that turning keep-awake on and off shows in the system's execution state, that repeating
 * either call changes nothing more, and that one withdrawal undoes two holds.
 */
#include "winetest.h"

#include "platform/power.h"

#include <windows.h>

// Keep-awake as the system holds it: SetThreadExecutionState answers with the state before.
namespace {

EXECUTION_STATE heldState()
{
    // Reading is itself a change: the first call resets the state to ES_CONTINUOUS, so the second
    // has to put the old value back.
    const EXECUTION_STATE state = SetThreadExecutionState(ES_CONTINUOUS);
    SetThreadExecutionState(state);
    return state;
}

constexpr EXECUTION_STATE Held = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED;

} // namespace

WINE_TEST(keep_awake_on_and_off)
{
    ROW("held");
    platform::preventSleep();
    CHECK_EQUAL(heldState(), Held);
    ROW("held twice");
    platform::preventSleep();
    CHECK_EQUAL(heldState(), Held);
    ROW("withdrawn");
    platform::allowSleep();
    CHECK_EQUAL(heldState(), EXECUTION_STATE(ES_CONTINUOUS));
    ROW("withdrawn twice");
    platform::allowSleep();
    CHECK_EQUAL(heldState(), EXECUTION_STATE(ES_CONTINUOUS));
    ROW("held again");
    platform::preventSleep();
    CHECK_EQUAL(heldState(), Held);
    platform::allowSleep();
}
