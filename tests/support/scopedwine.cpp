#include "scopedwine.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include "platform/wine.h"
#endif

// Windows runs its programs itself: there is no Wine to choose.
ScopedWine::ScopedWine(const QString& path)
{
#ifndef Q_OS_WIN
    m_previous = platform::useWineExecutable(path);
#else
    Q_UNUSED(path);
#endif
}

ScopedWine::~ScopedWine()
{
#ifndef Q_OS_WIN
    platform::useWineExecutable(m_previous);
#endif
}

void ScopedWine::choose(const QString& path)
{
#ifndef Q_OS_WIN
    platform::useWineExecutable(path);
#else
    Q_UNUSED(path);
#endif
}
