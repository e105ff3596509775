// The history browser telling why a delete did not happen: the history
// folder is a link, which nothing is changed through, and the message sits
// above the list that still holds the session.
#include "AppHarness.h"
#include "Screenshots.h"
#include "app/HistoryController.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"

#include <QDir>
#include <QFile>

namespace {

// The state the scene seeded, for its preparation.
AppState* seeded = nullptr;

void linkedHistory(AppState& state) {
    seeded = &state;
    const QDateTime start(QDate(2026, 3, 14), QTime(15, 30));
    const char* titles[] = {"周会：推理服务延迟复盘", "产品评审（第二轮）", "客户访谈 · 金融行业"};
    for (int i = 0; i < 3; ++i) {
        SavedSession session{.id = QUuid::createUuid(),
                             .date = start.addDays(-2 * i),
                             .title = QString::fromUtf8(titles[i]),
                             .source = QStringLiteral("系统音频")};
        session.lines.append(
            {.text = QStringLiteral("先看上周的延迟曲线。"), .date = session.date});
        SessionStore::save(session);
    }
    const QString aside = DataFolder::path() + QStringLiteral("-sessions");
    QDir().rename(SessionStore::sessionsFolder(), aside);
    QFile::link(aside, SessionStore::sessionsFolder());
}

void refuseADelete(QQuickWindow& window) {
    QMetaObject::invokeMethod(Screenshots::named(window, QStringLiteral("historyButton")),
                              "clicked");
    HistoryController& history = *seeded->history();
    waitUntil([&] {
        return history.loaded().isFinished() && history.sessions().size() == 3 &&
               Screenshots::named(window, QStringLiteral("sessionMenuButton")) != nullptr;
    });
    history.remove(history.sessions().front().id);
    waitUntil([&] {
        QQuickItem* text = Screenshots::named(window, QStringLiteral("historyRefusalText"));
        return text != nullptr && text->isVisible() && text->height() > 0 &&
               history.loaded().isFinished();
    });
}

const bool added = Screenshots::add({
    {.name = QStringLiteral("history-refused-delete"),
     .window = Screenshots::Window::Popup,
     .seed = linkedHistory,
     .prepare = refuseADelete},
});

} // namespace
