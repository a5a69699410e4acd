#pragma once

#include <QStringList>
#include <QtGlobal>

// What the process holds of the system right now, for tests that check that nothing outlives its
// owner: threads, open file descriptors, heap in use.
namespace ProcessResources {

// Threads of the process (entries of /proc/self/task).
int threadCount();
// Open file descriptors, each as "number -> what it is", without the one used to list them.
QStringList openFiles();
// Heap bytes allocated and not freed: the address sanitizer's figure in a sanitized build (its
// allocator replaces malloc), else the C library's.
qint64 allocatedBytes();

}
