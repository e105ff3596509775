#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Reading the term files the user picks for import. Any file can be picked,
// so each is read only when it is a regular file of UTF-8 text under the
// size limit, and the reading runs on a worker thread, never on the main
// thread that draws the window.
namespace TermFileImport {

// A term list of tens of thousands of lines stays far below this.
constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

struct Refusal {
    enum class Reason {
        TooLarge,   // more than maxFileBytes
        NotText,    // not valid UTF-8, or binary (holds a NUL character)
        Unreadable, // missing, not a regular file, or failed to read
    };
    QString fileName; // the last path component
    Reason reason = Reason::Unreadable;
};

struct Outcome {
    QStringList lines; // the normalised term lines of every accepted file, in order
    QList<Refusal> refused;
};

// Reads the files one after another; blocks.
Outcome read(const QStringList& paths);
// Tests hold a read here to act while it runs: start() calls it on the
// worker before reading. None by default.
void setBeforeReadForTesting(std::function<void()> hook);
// The same on the global thread pool.
QFuture<Outcome> start(const QStringList& paths);

// "「name」…，未导入", one per refused file, joined by "；".
QString refusalsText(const QList<Refusal>& refused);

} // namespace TermFileImport
