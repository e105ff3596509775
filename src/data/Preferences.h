#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// The user-defaults store. QSettings instances are cheap and share one cache
// per file inside the process, so each access opens its own; that keeps every
// call safe from any thread.
namespace Preferences {

std::unique_ptr<QSettings> open();

QVariant value(const QString& key, const QVariant& fallback = {});

// A string preference as the text it is. The settings file is INI, where a
// value written by hand with an unquoted comma reads back as a list; such a
// value comes back as the text after "=" on its line, as it was written.
// Anything else comes back as value(key).toString().
QString text(const QString& key);
// A stored string as it is (an empty one too); the fallback only when the
// key is absent or holds something that is not a string.
QString stringOr(const QString& key, const QString& fallback);
void setValue(const QString& key, const QVariant& value);
void remove(const QString& key);
bool contains(const QString& key);

} // namespace Preferences
