#pragma once

#include <QString>

#include <expected>

// The XDG autostart entry that has the desktop start the program when the
// user logs in: "quillmere.desktop" in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart when the variable is unset). Errors are in the user's
// language and name the file.
namespace AutostartEntry {

// The entry's full path.
QString path();

// Whether the desktop will start the program: the entry is a file and does
// not hide itself ("Hidden=true") or switch itself off
// ("X-GNOME-Autostart-enabled=false").
bool isEnabled();

// Writes the entry atomically, with an Exec line that starts `executable`
// (an absolute path) and nothing else. An existing entry is replaced.
std::expected<void, QString> enable(const QString& executable);

// Removes the entry; when there is none, there is nothing to do.
std::expected<void, QString> disable();

// The entry's text for `executable`.
QString entryText(const QString& executable);

// `argument` as one argument of an Exec value: in double quotes, with '"',
// '`', '$' and '\' escaped, '%' doubled (it starts a field code), and then
// the escapes every string value gets, so a literal backslash is written as
// four.
QString execArgument(const QString& argument);

} // namespace AutostartEntry
