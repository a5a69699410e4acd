#include "scopedwine.h"

#include "platform/wine.h"

ScopedWine::ScopedWine(const QString& path)
    : m_previous(platform::useWineExecutable(path))
{
}

ScopedWine::~ScopedWine()
{
    platform::useWineExecutable(m_previous);
}
