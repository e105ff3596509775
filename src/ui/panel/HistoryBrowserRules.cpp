#include "ui/panel/HistoryBrowserRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace HistoryBrowserRules {

QString normalizedQuery(const QString& query) {
    return query.trimmed().toLower();
}

bool sessionMatchesQuery(const SavedSession& session, const QString& query) {
    return query.isEmpty() || session.holds(query);
}

QList<SavedSession> filteredHistory(const QList<SavedSession>& sessions, const QString& query) {
    QList<SavedSession> matches;
    std::ranges::copy_if(sessions, std::back_inserter(matches),
                         [&query](const SavedSession& session) { return sessionMatchesQuery(session, query); });
    return matches;
}

QString headerTitle(int sessions) {
    return QStringLiteral("历史会话（%1）").arg(sessions);
}

QString searchPlaceholder() {
    return QStringLiteral("搜索标题、转写内容或术语…");
}

QString emptyArchiveText() {
    return QStringLiteral("还没有历史存档。录音内容会自动草稿保护，点顶栏「新会话」或退出应用时自动归档到这里。");
}

QString loadingText() {
    return QStringLiteral("正在读取历史存档…");
}

QString searchingText() {
    return QStringLiteral("正在搜索转写内容…");
}

QString indexingText(int sessions) {
    return QStringLiteral("正在为 %1 个会话建立搜索索引…").arg(sessions);
}

QString statusText(bool loading, int total, int unindexed) {
    if (loading) {
        return total > 0 ? loadingText() : QString();
    }
    return unindexed > 0 ? indexingText(unindexed) : QString();
}

QString noMatchText(const QString& query) {
    return QStringLiteral("没有匹配「") + query + QStringLiteral("」的历史会话。");
}

QString countText(int lines, int terms) {
    return QStringLiteral("%1 句 · %2 术语").arg(lines).arg(terms);
}

namespace {

// Locales put the weekday at one end of their long date ("dddd, MMMM d,
// yyyy", "yyyy年M月d日dddd"); without it and with short month names it is
// the abbreviated form ("Jan 5, 2024", "2024年1月5日").
QString abbreviatedDateFormat(const QLocale& locale) {
    static const QRegularExpression weekday(QStringLiteral("^dddd[,\\s]*|[,\\s]*dddd$"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

// Some locales mark the time of day with the day period "B" (zh_TW:
// "Bh:mm"), which this Qt prints as a letter; morning and afternoon are
// what it stands for. The C locale's short time keeps its seconds
// ("HH:mm:ss"), which a short time never shows.
QString shortTimeFormat(const QLocale& locale) {
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.replace(QLatin1Char('B'), QStringLiteral("AP"));
    format.remove(seconds);
    return format;
}

} // namespace

QLocale interfaceLocale() {
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

QString dateLine(const QDateTime& date, const QString& source, const QLocale& locale) {
    const QDateTime local = date.toLocalTime();
    const QString when = locale.toString(local.date(), abbreviatedDateFormat(locale)) + QLatin1Char(' ') +
                         locale.toString(local.time(), shortTimeFormat(locale));
    return when + QStringLiteral(" · ") + source;
}

std::vector<RowMenuEntry> rowMenu(bool exportRunning) {
    return {
        {.title = QStringLiteral("导出结构化 HTML 纪要…"), .isEnabled = !exportRunning, .action = RowAction::ExportHTML},
        {.title = QStringLiteral("复制为 Markdown"), .action = RowAction::CopyMarkdown},
        {.isSeparator = true},
        {.title = QStringLiteral("重命名…"), .action = RowAction::Rename},
        {.title = QStringLiteral("删除此会话"), .isDestructive = true, .action = RowAction::Delete},
    };
}

QString renameDraft(const SavedSession& session) {
    return session.title ? *session.title : session.displayTitle();
}

QString renameDraft(const HistoryEntry& session) {
    return session.title ? *session.title : session.displayTitle;
}

} // namespace HistoryBrowserRules
