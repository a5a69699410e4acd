/*
 * Remembers the old value and whether there was one, so unset and empty are restored as different
 * states; `name` must outlive the object.
 */
#include "scopedenv.h"

#include <QtGlobal>

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value, bool set)
    : m_name(name)
    , m_hadValue(qEnvironmentVariableIsSet(name))
    , m_old(qgetenv(name))
{
    if (set)
        qputenv(name, value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_hadValue)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}
