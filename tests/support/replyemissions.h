#pragma once

#include <QStringList>

// Watches every signal a network reply emits and notes each reply destroyed while one of its own
// signals is still being delivered. The toolkit goes on using a reply after the receivers of its
// signal return (readyRead is followed by downloadProgress on the same object), so such a reply
// is used after it was freed: a crash now and then in a plain build, and nothing a sanitizer sees,
// since the toolkit's own code is not instrumented. One instance at a time; signal callbacks and
// object hooks someone set before are still called.
class ReplyEmissions
{
public:
    ReplyEmissions();
    ~ReplyEmissions();
    ReplyEmissions(const ReplyEmissions&) = delete;
    ReplyEmissions& operator=(const ReplyEmissions&) = delete;

    // The signal under way when each such reply went, as "readyRead()".
    QStringList destroyedMidSignal() const;
};
