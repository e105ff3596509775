#include "data/ScenePrompt.h"

#include "data/DataFolder.h"

namespace ScenePrompt {

namespace {

const QString header = QStringLiteral(
    "# 场景提示词：告诉模型当前在听什么领域的内容，帮助提取并校准对应领域的专业术语。\n"
    "# 可在应用内「行业与词库」面板直接选择预设、叠加多领域或自由编辑，# 开头为注释。\n");

struct CategoryLabel {
    Category category;
    QString label;
};

const QList<CategoryLabel>& labels() {
    static const QList<CategoryLabel> table = {
        {Category::all, QStringLiteral("全部")},
        {Category::tech, QStringLiteral("AI 与软硬件")},
        {Category::business, QStringLiteral("商业\u00B7金融\u00B7法务")},
        {Category::frontier, QStringLiteral("前沿科技与医疗")},
        {Category::general, QStringLiteral("通用与学术")},
    };
    return table;
}

QString trimSpacesAndTabs(const QString& line) {
    qsizetype start = 0;
    qsizetype end = line.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(line.at(start))) {
        ++start;
    }
    while (end > start && blank(line.at(end - 1))) {
        --end;
    }
    return line.mid(start, end - start);
}

} // namespace

QString rawValue(Category category) {
    for (const CategoryLabel& entry : labels()) {
        if (entry.category == category) {
            return entry.label;
        }
    }
    return {};
}

std::optional<Category> categoryFromRawValue(const QString& raw) {
    for (const CategoryLabel& entry : labels()) {
        if (entry.label == raw) {
            return entry.category;
        }
    }
    return std::nullopt;
}

QList<Category> allCategories() {
    QList<Category> all;
    for (const CategoryLabel& entry : labels()) {
        all.append(entry.category);
    }
    return all;
}

QList<Preset> presets(Category category) {
    if (category == Category::all) {
        return presets();
    }
    QList<Preset> matching;
    for (const Preset& preset : presets()) {
        if (preset.category == category) {
            matching.append(preset);
        }
    }
    return matching;
}

QList<Preset> activePresets(const QString& sceneText) {
    const QString text = sceneText.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    QList<Preset> active;
    for (const Preset& preset : presets()) {
        if (text.contains(preset.prompt)) {
            active.append(preset);
        }
    }
    return active;
}

QString appending(const QString& prompt, const QString& sceneText) {
    const QString addition = prompt.trimmed();
    const QString scene = sceneText.trimmed();
    if (addition.isEmpty()) {
        return scene;
    }
    if (scene.isEmpty()) {
        return addition;
    }
    if (scene.contains(addition)) {
        return scene;
    }
    return scene + QLatin1Char('\n') + addition;
}

QString filePath() {
    return DataFolder::filePath(QStringLiteral("scene.txt"));
}

namespace {

QString sceneFromContent(const QString& content) {
    QStringList kept;
    for (const QString& raw : content.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = trimSpacesAndTabs(raw);
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
            kept.append(line);
        }
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}

} // namespace

UserTextFile::Loaded<QString> read() {
    auto content = UserTextFile::read(filePath(), maxFileBytes);
    if (content.wasRead()) {
        content.value = sceneFromContent(content.value);
    }
    return content;
}

QString load() {
    return read().value;
}

std::expected<void, UserTextFile::Refusal> save(const QString& sceneText) {
    const QString text = sceneText.trimmed();
    return UserTextFile::save(filePath(), maxFileBytes, header,
                              text.isEmpty() ? QString() : text + QLatin1Char('\n'));
}

void ensureFile() {
    UserTextFile::ensure(filePath(), maxFileBytes, header);
}

} // namespace ScenePrompt
