#pragma once

#include <QString>

#include <cstdint>

// Appends "<yyyy-MM-dd HH:mm:ss +0000> <message>\n" to session.log in the data
// folder. Safe from any thread; concurrent lines never interleave. Never
// creates the data folder and never reports a failure: a line that cannot be
// written is lost, as is every line while something other than a regular
// file (a pipe, a device, a symbolic link, which is never followed) stands
// under the log's name; the log never waits, and a link is named once on
// standard error. A new log is readable by its owner only. Callers must
// never pass a secret.
//
// The log is kept to two files of a few megabytes: once session.log has
// reached `sessionLogRotationBytes`, the next line moves it to
// "session.log.1" (replacing the one before) and starts a new session.log.
//
// Every message is one line, whatever outside text it carries (a reply, a
// recognised sentence, an error): a line feed, a carriage return and a tab
// are written as "\n", "\r" and "\t", every other control character and
// the Unicode line and paragraph separators as "\u{hex}" (U+001B as
// "\u{1b}"), and a backslash as "\\", so the escaped text reads back
// unambiguously.
void sessionLog(const QString& message);

inline constexpr std::int64_t sessionLogRotationBytes = 4 * 1024 * 1024;
