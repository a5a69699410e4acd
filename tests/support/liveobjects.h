#pragma once

#include <QByteArray>
#include <QMap>

class QObject;
struct QMetaObject;

// Keeps count of every QObject alive in the process, in any thread, through the toolkit's object
// hooks, so that a test can tell what outlived its owner. Objects made before it are not known to
// it. One instance at a time; hooks someone set before are still called.
class LiveObjects
{
public:
    LiveObjects();
    ~LiveObjects();
    LiveObjects(const LiveObjects&) = delete;
    LiveObjects& operator=(const LiveObjects&) = delete;

    // Live objects whose class is or inherits `meta`.
    int count(const QMetaObject& meta) const;
    // Live objects whose most derived class is named `className` (for private classes).
    int countOfClass(const char* className) const;
    // Live objects by most derived class name, to show what was left.
    QMap<QByteArray, int> byClass() const;
};
