// The wizard's start-up: the time from starting its process to its first window shown on an X
// display, against a minimal Qt Widgets program (startup_minimal, built beside it) started the
// same way.
//
//   bench_startup --program PATH --minimal PATH [--runs N]
//
// The display is $DISPLAY (bench/run starts an Xvfb where there is none). This program watches
// the display's root window for the first top-level window mapped; the clock runs from just
// before the process is started to that event. Each start gets a home folder of its own (so
// that no earlier start's settings, lock or single-instance socket is found), the same for both
// programs; the process is killed once its window is shown. At least 5 rounds, the two taking
// turns at going first; the target is on the wizard's median.
// The last line of the output is the summary bench/run reads (Bench::Result): its rates are
// starts per second, so that its ratio (ours / reference) is the minimal program's time over the
// wizard's.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <vector>

#include "benchsupport.h"

namespace {

constexpr double StartupLimitMs = 100;
constexpr int MinimumRounds = 5;
constexpr int WindowTimeoutMs = 20000;

class MapWatcher
{
public:
    MapWatcher()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error =
            xcb_request_check(m_connection, xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
        m_ok = error == nullptr;
        free(error);
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    bool isOk() const { return m_ok; }

    void drain()
    {
        xcb_flush(m_connection);
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            free(event);
    }

    // Waits for a top-level window (a child of the root) to be mapped; false after `timeoutMs`.
    bool waitForMap(const QElapsedTimer& since, int timeoutMs)
    {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                    reinterpret_cast<xcb_map_notify_event_t*>(event)->event == m_root;
                free(event);
                if (mapped)
                    return true;
            }
            const int left = timeoutMs - int(since.elapsed());
            if (left <= 0 || xcb_connection_has_error(m_connection))
                return false;
            pollfd fd { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
            ::poll(&fd, 1, left);
        }
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_ok = false;
};

// Milliseconds from starting `program` to its first window; -1 when none came.
double timeStart(MapWatcher* watcher, const QString& program)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watcher->drain();
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    const bool shown = watcher->waitForMap(clock, WindowTimeoutMs);
    const double ms = clock.nsecsElapsed() / 1e6;
    process.kill();
    process.waitForFinished(5000);
    return shown ? ms : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The wizard's first window against a minimal Qt window"));
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("program"), QStringLiteral("The wizard."), QStringLiteral("PATH") });
    parser.addOption({ QStringLiteral("minimal"), QStringLiteral("The minimal Qt window program."), QStringLiteral("PATH") });
    parser.addOption({ QStringLiteral("runs"), QStringLiteral("Rounds (at least 5)."), QStringLiteral("N"), QStringLiteral("5") });
    parser.process(app);
    const QString program = parser.value(QStringLiteral("program"));
    const QString minimal = parser.value(QStringLiteral("minimal"));
    if (program.isEmpty() || minimal.isEmpty()) {
        std::fprintf(stderr, "--program and --minimal are needed\n");
        return 2;
    }
    const int runs = std::max(MinimumRounds, parser.value(QStringLiteral("runs")).toInt());

    MapWatcher watcher;
    if (!watcher.isOk()) {
        std::fprintf(stderr, "cannot watch the X display (DISPLAY=%s)\n", qgetenv("DISPLAY").constData());
        return 2;
    }
    // One start of each first, untimed: the libraries and fonts come from the page cache after it.
    timeStart(&watcher, program);
    timeStart(&watcher, minimal);

    std::vector<double> ours, reference;
    for (int round = 0; round < runs; ++round) {
        double wizardMs = -1, minimalMs = -1;
        if (round % 2 == 0) {
            wizardMs = timeStart(&watcher, program);
            minimalMs = timeStart(&watcher, minimal);
        } else {
            minimalMs = timeStart(&watcher, minimal);
            wizardMs = timeStart(&watcher, program);
        }
        if (wizardMs < 0 || minimalMs < 0) {
            std::fprintf(stderr, "round %d: no window within %d ms (wizard %.1f, minimal %.1f)\n", round + 1,
                         WindowTimeoutMs, wizardMs, minimalMs);
            return 2;
        }
        std::printf("round %d (%s first): wizard %.1f ms, minimal Qt window %.1f ms\n", round + 1,
                    round % 2 == 0 ? "wizard" : "minimal", wizardMs, minimalMs);
        ours.push_back(wizardMs);
        reference.push_back(minimalMs);
    }
    const double oursMedian = median(ours), referenceMedian = median(reference);
    const double oursBest = *std::min_element(ours.begin(), ours.end());
    const double referenceBest = *std::min_element(reference.begin(), reference.end());
    std::printf("wizard's first window:    best %.1f, median %.1f ms (target: median < %.0f)\n", oursBest, oursMedian,
                StartupLimitMs);
    std::printf("minimal Qt window:        best %.1f, median %.1f ms\n", referenceBest, referenceMedian);
    std::printf("difference of the medians: %.1f ms\n", oursMedian - referenceMedian);

    const bool met = oursMedian < StartupLimitMs;
    std::printf("RESULT bench=startup size_mib=- rate=- median_rate=- reference=minimal-qt-window reference_rate=- "
                "reference_median_rate=- ratio=%.2f ratio_min=- peak_mib=- peak_max=- late_ms=- late_max=- "
                "start_ms=%.1f start_median_ms=%.1f reference_start_ms=%.1f reference_start_median_ms=%.1f "
                "start_max_ms=%.0f verified=1 met=%d\n",
                referenceMedian / oursMedian, oursBest, oursMedian, referenceBest, referenceMedian, StartupLimitMs,
                met ? 1 : 0);
    return met ? 0 : 1;
}
