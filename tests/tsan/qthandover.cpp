// Linked into every program of the ThreadSanitizer build (scripts/tsan), nowhere else.
//
// Qt comes uninstrumented from the system, so the sanitizer does not see that what a thread hands
// to another through Qt's event queue (a queued signal, invokeMethod, postEvent, deleteLater) arrives after it
// was written: the queue's locks and atomics are inside Qt. Every report on data handed over that
// way would be a false one. Here each hand-over our code makes through Qt releases one common
// clock (before and after the event is queued: Qt writes the event too), and each event Qt
// delivers first acquires it: whatever a thread wrote before it handed something over counts as
// done before any event delivered afterwards. That is coarser than the
// queue itself (it orders more than it has to), never finer.
#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaObject>
#include <QThread>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {

char handOverClock;

template<typename Function>
Function real(const char* symbol)
{
    static_assert(sizeof(Function) == sizeof(void*));
    void* found = ::dlsym(RTLD_NEXT, symbol);
    if (!found)
        qFatal("ThreadSanitizer build: %s not found in Qt", symbol);
    Function function;
    __builtin_memcpy(&function, &found, sizeof function);
    return function;
}

// A thread that ever handed something over or took an event releases the clock once more as it
// ends: QThread::wait() on a thread that is over already returns on a check the sanitizer does
// not see, and Qt itself queues a thread's `finished`.
struct ReleaseAtThreadEnd
{
    ~ReleaseAtThreadEnd() { __tsan_release(&handOverClock); }
};

void releaseAtThreadEnd()
{
    static thread_local ReleaseAtThreadEnd atEnd;
    (void)atEnd;
}

void releaseClock()
{
    releaseAtThreadEnd();
    __tsan_release(&handOverClock);
}

bool acquireOnDelivery(void**)
{
    releaseAtThreadEnd();
    __tsan_acquire(&handOverClock);
    return false;  // the event goes on as usual
}

[[maybe_unused]] const bool registered = QInternal::registerCallback(QInternal::EventNotifyCallback, acquireOnDelivery);

} // namespace

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int localSignalIndex, void** argv)
{
    using Activate = void (*)(QObject*, const QMetaObject*, int, void**);
    static const Activate forward = real<Activate>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    releaseClock();
    forward(sender, meta, localSignalIndex, argv);
    releaseClock();
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    using Invoke = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const Invoke forward =
        real<Invoke>("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    releaseClock();
    const bool invoked = forward(object, slot, type, ret);
    releaseClock();
    return invoked;
}

// Also when Qt calls it through a connection our code made (a finished thread's worker).
void QObject::deleteLater()
{
    using DeleteLater = void (*)(QObject*);
    static const DeleteLater forward = real<DeleteLater>("_ZN7QObject11deleteLaterEv");
    releaseClock();
    forward(this);
    releaseClock();
}

void QThread::start(Priority priority)
{
    using Start = void (*)(QThread*, Priority);
    static const Start forward = real<Start>("_ZN7QThread5startENS_8PriorityE");
    // On the thread itself as it finishes, after its run(): whatever it did is released at its end.
    QObject::connect(this, &QThread::finished, this, [] { releaseClock(); }, Qt::DirectConnection);
    forward(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    using Wait = bool (*)(QThread*, QDeadlineTimer);
    static const Wait forward = real<Wait>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = forward(this, deadline);
    __tsan_acquire(&handOverClock);
    return ended;
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    using Post = void (*)(QObject*, QEvent*, int);
    static const Post forward = real<Post>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    releaseClock();
    forward(receiver, event, priority);
    releaseClock();
}

bool QMetaMethod::invoke(QObject* object, Qt::ConnectionType type, QGenericReturnArgument ret, QGenericArgument a0,
                         QGenericArgument a1, QGenericArgument a2, QGenericArgument a3, QGenericArgument a4,
                         QGenericArgument a5, QGenericArgument a6, QGenericArgument a7, QGenericArgument a8,
                         QGenericArgument a9) const
{
    using Invoke = bool (*)(const QMetaMethod*, QObject*, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument);
    static const Invoke forward = real<Invoke>(
        "_ZNK11QMetaMethod6invokeEP7QObjectN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS5_S5_S5_S5_S5_S5_S5_S5_S5_");
    releaseClock();
    const bool invoked = forward(this, object, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    releaseClock();
    return invoked;
}
