#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

// Reads an application bundle's Info.plist in the XML form.
namespace InfoPlist {

// The top-level keys of a property list whose root is a dictionary: text
// values as text, values of every other type as nothing. Nothing at all when
// the file is missing, unreadable, larger than a property list should be,
// not an XML property list, or its root is not a dictionary.
std::optional<std::map<QString, std::optional<QString>>> readTopLevel(const QString& path);

// The same for the text of a property list already in memory.
std::optional<std::map<QString, std::optional<QString>>> parseTopLevel(const QByteArray& xmlText);

} // namespace InfoPlist
