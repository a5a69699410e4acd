#include "platform/power.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

void preventSleep()
{
    // Continuous + system required + away mode required: no idle sleep (away mode where the
    // system supports it); the display may still turn off.
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED);
}

void allowSleep()
{
    // Continuous alone clears the flags set above.
    SetThreadExecutionState(ES_CONTINUOUS);
}

} // namespace platform
