#pragma once

class QProcess;

// The programs a test starts end with it. A test process that crashes or is killed must not
// leave a child running: one that holds the test's output pipe keeps the test runner waiting for
// its full timeout, and one that holds a port or a folder spoils the next test.
namespace ChildProcess {

// Before `process` starts: the child is killed (SIGKILL) when the thread that starts it ends,
// which for a test's main thread is when the test process ends, however it ends. Start it from
// a thread that lives as long as the child should.
void endsWithThisProcess(QProcess& process);

}
