#pragma once

#include "data/UserTextFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The scene text (what field the user is listening to, handed to the language
// model) kept in "scene.txt", and the sixteen built-in industry presets.
namespace ScenePrompt {

enum class Category { all, tech, business, frontier, general };

// The label shown, which is also the raw value.
QString rawValue(Category category);
// Exactly the five labels; none for anything else.
std::optional<Category> categoryFromRawValue(const QString& raw);
// All cases in display order.
QList<Category> allCategories();

struct Preset {
    QString id;
    Category category = Category::tech; // never all
    QString icon;                       // symbol name shown on the preset's card
    QString name;
    QString subtitle;
    QString prompt;
    QStringList sampleTerms; // term-list lines

    bool operator==(const Preset&) const = default;
};

// The sixteen presets in table order; built once, shared.
const QList<Preset>& presets();
// The whole table for all, else that category's presets in table order.
QList<Preset> presets(Category category);
// The presets whose whole prompt occurs in the trimmed text, in table order.
QList<Preset> activePresets(const QString& sceneText);
// Stacks a preset's prompt onto the scene text, once.
QString appending(const QString& prompt, const QString& sceneText);

inline constexpr qint64 maxFileBytes = 16LL * 1024 * 1024;
QString filePath();
// The scene text without comment and blank lines, or why the file was
// refused (not a regular file, larger than maxFileBytes, not UTF-8); a
// missing file is told apart. load() is the text, empty unless it was read.
UserTextFile::Loaded<QString> read();
QString load();
// Writes the header and the trimmed text atomically, but never over a file
// that read() refuses. A failed write leaves the old file whole.
std::expected<void, UserTextFile::Refusal> save(const QString& sceneText);
void ensureFile();

} // namespace ScenePrompt
