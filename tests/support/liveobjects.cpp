#include "liveobjects.h"

#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <unordered_set>

// The toolkit's hook table; the indices are those of its private qhooks_p.h.
extern "C" Q_CORE_EXPORT quintptr qtHookData[];

namespace {

constexpr int AddQObjectHook = 3;
constexpr int RemoveQObjectHook = 4;
using ObjectHook = void (*)(QObject*);

std::mutex liveMutex;
std::unordered_set<QObject*> live;
quintptr previousAdd = 0;
quintptr previousRemove = 0;

void added(QObject* object)
{
    {
        const std::lock_guard<std::mutex> lock(liveMutex);
        live.insert(object);
    }
    if (previousAdd)
        reinterpret_cast<ObjectHook>(previousAdd)(object);
}

void removed(QObject* object)
{
    {
        // Taken before the object's memory goes: a reader holding the lock never sees it freed.
        const std::lock_guard<std::mutex> lock(liveMutex);
        live.erase(object);
    }
    if (previousRemove)
        reinterpret_cast<ObjectHook>(previousRemove)(object);
}

// Calls `visit` with the class of every live object. An object that another thread is building
// or destroying shows as one of its base classes for that moment.
template<typename Visit>
void forEachClass(Visit visit)
{
    const std::lock_guard<std::mutex> lock(liveMutex);
    for (QObject* object : live)
        visit(object->metaObject());
}

}

LiveObjects::LiveObjects()
{
    previousAdd = qtHookData[AddQObjectHook];
    previousRemove = qtHookData[RemoveQObjectHook];
    qtHookData[AddQObjectHook] = reinterpret_cast<quintptr>(&added);
    qtHookData[RemoveQObjectHook] = reinterpret_cast<quintptr>(&removed);
}

LiveObjects::~LiveObjects()
{
    qtHookData[AddQObjectHook] = previousAdd;
    qtHookData[RemoveQObjectHook] = previousRemove;
    const std::lock_guard<std::mutex> lock(liveMutex);
    live.clear();
}

int LiveObjects::count(const QMetaObject& meta) const
{
    int found = 0;
    forEachClass([&](const QMetaObject* type) { found += type->inherits(&meta) ? 1 : 0; });
    return found;
}

int LiveObjects::countOfClass(const char* className) const
{
    int found = 0;
    forEachClass([&](const QMetaObject* type) { found += qstrcmp(type->className(), className) == 0 ? 1 : 0; });
    return found;
}

QMap<QByteArray, int> LiveObjects::byClass() const
{
    QMap<QByteArray, int> classes;
    forEachClass([&](const QMetaObject* type) { ++classes[QByteArray(type->className())]; });
    return classes;
}
