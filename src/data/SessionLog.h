#pragma once

#include <QString>

// Appends "<yyyy-MM-dd HH:mm:ss +0000> <message>\n" to session.log in the data
// folder. Safe from any thread; concurrent lines never interleave. Never
// creates the data folder and never reports a failure: a line that cannot be
// written is lost. Callers must never pass a secret.
void sessionLog(const QString& message);
