#include "ui/shell/WindowActions.h"
#include "app/UpdateController.h"

#include "app/DesktopLinks.h"
#include "app/LineEditing.h"
#include "app/LiveSession.h"
#include "app/LiveIntake.h"
#include "app/WindowController.h"
#include "ui/components/HelpManual.h"
#include "ui/panel/PanelMenus.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

WindowActions::WindowActions(ViewParts parts, Hooks hooks, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), hooks_(std::move(hooks)) {
    // A menu taking the focus (the tray's) leaves no focus window while it
    // shows; the window before it is where the edit commands act.
    lastFocusWindow_ = QGuiApplication::focusWindow();
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (qobject_cast<QQuickWindow*>(window) != nullptr) {
            lastFocusWindow_ = window;
        }
    });
}

QString WindowActions::quitQuestion() {
    return QStringLiteral("正在转写，要退出 Quillmere 吗？");
}

QString WindowActions::quitExplanation() {
    return QStringLiteral(
        "桌面没有托盘图标，关闭窗口就会退出程序。停止时会先转写完最后一句，再存入历史记录。");
}

QString WindowActions::keepRecordingTitle() {
    return QStringLiteral("继续转写");
}

QString WindowActions::stopAndQuitTitle() {
    return QStringLiteral("停止并退出");
}

void WindowActions::stopAndQuit() {
    if (!parts_.session || quitting_) {
        return;
    }
    quitting_ = true;
    const StateEnums::Phase phase = parts_.session->phase();
    if (phase == StateEnums::Phase::Running || phase == StateEnums::Phase::Starting) {
        parts_.session->stop();
    }
    LiveIntake* live = parts_.live;
    if (!live->finishingSpeech()) {
        hooks_.quit();
        return;
    }
    // The stop gives the last speech a limited time; when it is in (or
    // given up and marked), the quit archives it with the session.
    connect(live, &LiveIntake::finishingSpeechChanged, this, [this, live] {
        if (!live->finishingSpeech()) {
            hooks_.quit();
        }
    });
}

std::vector<WindowActions::Shortcut> WindowActions::shortcutTable() {
    return {
        {QStringLiteral("Ctrl+,"), Command::OpenSettings},
        {QStringLiteral("Ctrl+W"), Command::CloseWindow},
        {QStringLiteral("Ctrl+Q"), Command::Quit},
        {QStringLiteral("Ctrl+?"), Command::OpenManual},
        // The desktop's own help key as well.
        {QStringLiteral("F1"), Command::OpenManual},
    };
}

std::vector<WindowActions::TrayRow> WindowActions::trayRows(bool manualAvailable,
                                                           bool updateCheckEnabled) {
    const QString editMenu = QStringLiteral("编辑");
    return {
        {QStringLiteral("打开面板"), {}, Command::ShowPanel},
        {{}, {}, Command::ShowPanel, true},
        {QStringLiteral("设置…"), QStringLiteral("Ctrl+,"), Command::OpenSettings},
        {QStringLiteral("检查更新…"), {}, Command::CheckForUpdates, false, updateCheckEnabled},
        // The standard edit menu. Its keys are the text fields' own; the
        // rows show them and act on the field that has the focus.
        {QStringLiteral("撤销"), QStringLiteral("Ctrl+Z"), Command::Undo, false, true, editMenu},
        {QStringLiteral("重做"), QStringLiteral("Ctrl+Shift+Z"), Command::Redo, false, true,
         editMenu},
        {{}, {}, Command::Undo, true, true, editMenu},
        {QStringLiteral("剪切"), QStringLiteral("Ctrl+X"), Command::Cut, false, true, editMenu},
        {QStringLiteral("拷贝"), QStringLiteral("Ctrl+C"), Command::Copy, false, true, editMenu},
        {QStringLiteral("粘贴"), QStringLiteral("Ctrl+V"), Command::Paste, false, true, editMenu},
        {QStringLiteral("全选"), QStringLiteral("Ctrl+A"), Command::SelectAll, false, true,
         editMenu},
        {HelpManual::entryTitle(QStringLiteral("Quillmere 使用手册…"), manualAvailable),
         QStringLiteral("F1"), Command::OpenManual, false, manualAvailable},
        {{}, {}, Command::Quit, true},
        {QStringLiteral("退出 Quillmere"), QStringLiteral("Ctrl+Q"), Command::Quit},
    };
}

std::vector<WindowActions::TrayRow> WindowActions::currentTrayRows() const {
    return trayRows(HelpManual::url().has_value(),
                    parts_.update && PanelMenus::updateMenuEnabled(*parts_.update));
}

namespace {

// The text items' own slots; anything else with the focus has none of them
// and is left alone. False when the target could not act: no text item, or
// for an undo, one with nothing to undo.
bool runEdit(WindowActions::Command command, QObject* target) {
    using Command = WindowActions::Command;
    if (target == nullptr) {
        return false;
    }
    const char* method = nullptr;
    switch (command) {
    case Command::Undo:
        method = "undo";
        break;
    case Command::Redo:
        method = "redo";
        break;
    case Command::Cut:
        method = "cut";
        break;
    case Command::Copy:
        method = "copy";
        break;
    case Command::Paste:
        method = "paste";
        break;
    case Command::SelectAll:
        method = "selectAll";
        break;
    default:
        return false;
    }
    const QMetaObject* meta = target->metaObject();
    if (meta->indexOfMethod(
            QMetaObject::normalizedSignature((QByteArray(method) + "()").constData())) < 0) {
        return false;
    }
    if (command == Command::Undo && !target->property("canUndo").toBool()) {
        return false;
    }
    QMetaObject::invokeMethod(target, method);
    return true;
}

} // namespace

QObject* WindowActions::editTarget(QWindow* window) const {
    QWindow* chosen = window != nullptr ? window : lastFocusWindow_.data();
    auto* quick = qobject_cast<QQuickWindow*>(chosen);
    if (quick == nullptr || !quick->isVisible()) {
        return nullptr;
    }
    return quick->activeFocusItem();
}

QVariantList WindowActions::shortcuts() {
    QVariantList list;
    for (const Shortcut& shortcut : shortcutTable()) {
        list.push_back(QVariantMap{{QStringLiteral("sequence"), shortcut.sequence},
                                   {QStringLiteral("command"), int(shortcut.command)}});
    }
    return list;
}

QUrl WindowActions::manualURL(const QUrl& base) {
    return HelpManual::url(base);
}

void WindowActions::run(Command command, QWindow* window) {
    if (!parts_.session) {
        return;
    }
    switch (command) {
    case Command::ShowPanel:
        if (hooks_.showPanel) {
            hooks_.showPanel();
        }
        break;
    case Command::OpenSettings:
        parts_.windows->openSettings(StateEnums::SettingsTab::Audio);
        break;
    case Command::CheckForUpdates:
        (void)parts_.update->checkForUpdates(true, true);
        break;
    case Command::OpenManual:
        // Without a manual the keys open nothing, like its disabled rows.
        if (HelpManual::url()) {
            parts_.desktop->open(*HelpManual::url());
        }
        break;
    case Command::CloseWindow:
        if (hooks_.closeWindow && window != nullptr) {
            hooks_.closeWindow(window);
        }
        break;
    case Command::Undo:
        // Outside a text field with something to undo, the undo is the
        // transcript's: the last line saved by hand, or deleted.
        if (!runEdit(command, editTarget(window))) {
            parts_.editing->undoLastChange();
        }
        break;
    case Command::Redo:
    case Command::Cut:
    case Command::Copy:
    case Command::Paste:
    case Command::SelectAll:
        (void)runEdit(command, editTarget(window));
        break;
    case Command::Quit:
        parts_.terminate();
        if (hooks_.quit) {
            hooks_.quit();
        }
        break;
    }
}
