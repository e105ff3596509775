#pragma once

#include <QString>

// Levenshtein distance over user-perceived characters: inserting, deleting or
// replacing one character costs 1. Characters are compared exactly, without
// case folding; a character written precomposed equals its decomposed form.
qsizetype editDistance(const QString& a, const QString& b);
