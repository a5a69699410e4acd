/*
 * Uses Qt's process-wide signal callbacks and its object-removal hook to catch a network reply
 * dying during its own signal. The begin callback pushes caller and signal on a stack kept per
 * thread and the end callback pops them. The removal hook searches that stack for the dying object
 * and adds the signal's name to a list shared by all threads. The constructor saves what was
 * installed before, and the destructor puts it back.
 */
#include "replyemissions.h"

#include <QMetaMethod>
#include <QNetworkReply>
#include <QObject>
#include <mutex>
#include <vector>

// The toolkit's signal callbacks and hook table, as its private qobject_p.h and qhooks_p.h have
// them.
struct QSignalSpyCallbackSet
{
    using BeginCallback = void (*)(QObject* caller, int signalOrMethodIndex, void** argv);
    using EndCallback = void (*)(QObject* caller, int signalOrMethodIndex);
    BeginCallback signal_begin_callback;
    BeginCallback slot_begin_callback;
    EndCallback signal_end_callback;
    EndCallback slot_end_callback;
};
Q_CORE_EXPORT void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callbackSet);
extern Q_CORE_EXPORT QBasicAtomicPointer<QSignalSpyCallbackSet> qt_signal_spy_callback_set;
extern "C" Q_CORE_EXPORT quintptr qtHookData[];

namespace {

constexpr int RemoveQObjectHook = 4;
using ObjectHook = void (*)(QObject*);

struct Emission
{
    QObject* reply;
    int signal;
};

// Each thread's replies whose signal is being delivered, innermost last.
thread_local std::vector<Emission> underWay;

// Guards found, which a reply destroyed on any thread may add to. The stacks need no lock, since
// each thread has its own.
std::mutex foundMutex;
QStringList found;
QSignalSpyCallbackSet previous {};
// Has static storage because Qt keeps the pointer it is given, not a copy of the set.
QSignalSpyCallbackSet ours {};
quintptr previousRemove = 0;

void signalBegins(QObject* caller, int signal, void** argv)
{
    if (qobject_cast<QNetworkReply*>(caller))
        underWay.push_back({ caller, signal });
    if (previous.signal_begin_callback)
        previous.signal_begin_callback(caller, signal, argv);
}

void signalEnds(QObject* caller, int signal)
{
    // The caller may be gone by now: only its address is compared.
    if (!underWay.empty() && underWay.back().reply == caller && underWay.back().signal == signal)
        underWay.pop_back();
    if (previous.signal_end_callback)
        previous.signal_end_callback(caller, signal);
}

// The callbacks number the signals alone, from the first signal of QObject on.
QString signalName(int signalIndex)
{
    const QMetaObject& meta = QNetworkReply::staticMetaObject;
    for (int method = 0, signalsSeen = 0; method < meta.methodCount(); ++method) {
        // Slots take a method index but no signal number: after QObject's deleteLater the two
        // counts differ, so only signals are counted here.
        if (meta.method(method).methodType() != QMetaMethod::Signal)
            continue;
        if (signalsSeen++ == signalIndex)
            return QString::fromLatin1(meta.method(method).methodSignature());
    }
    // A signal declared by a class derived from QNetworkReply is not in this table and is given as
    // its bare number.
    return QString::number(signalIndex);
}

void removed(QObject* object)
{
    for (const Emission& emission : underWay) {
        if (emission.reply != object)
            continue;
        const QString name = signalName(emission.signal);
        const std::lock_guard<std::mutex> lock(foundMutex);
        found << name;
    }
    if (previousRemove)
        reinterpret_cast<ObjectHook>(previousRemove)(object);
}

}

ReplyEmissions::ReplyEmissions()
{
    if (QSignalSpyCallbackSet* set = qt_signal_spy_callback_set.loadRelaxed())
        previous = *set;
    // Starting from the copy keeps slot callbacks set earlier in force.
    ours = previous;
    ours.signal_begin_callback = &signalBegins;
    ours.signal_end_callback = &signalEnds;
    qt_register_signal_spy_callbacks(&ours);
    previousRemove = qtHookData[RemoveQObjectHook];
    qtHookData[RemoveQObjectHook] = reinterpret_cast<quintptr>(&removed);
}

ReplyEmissions::~ReplyEmissions()
{
    qtHookData[RemoveQObjectHook] = previousRemove;
    // Null switches the callbacks off when none were set before.
    qt_register_signal_spy_callbacks(previous.signal_begin_callback || previous.signal_end_callback ||
                                             previous.slot_begin_callback || previous.slot_end_callback
                                         ? &previous
                                         : nullptr);
    const std::lock_guard<std::mutex> lock(foundMutex);
    found.clear();
}

QStringList ReplyEmissions::destroyedMidSignal() const
{
    const std::lock_guard<std::mutex> lock(foundMutex);
    return found;
}
