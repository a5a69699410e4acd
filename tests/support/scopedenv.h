#pragma once

#include <QByteArray>

// Sets or clears an environment variable for one scope, restoring the old value after.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value, bool set = true);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_hadValue;
    QByteArray m_old;
};
