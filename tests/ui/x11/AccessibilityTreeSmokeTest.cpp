// The real program read as a screen reader reads it: over the accessibility
// bus of the private desktop (AT-SPI, through atspi_read.py). Every control
// on screen has a role and a name, no separator can be reached, and the
// transcript's lines, the banners and the footer's status can be read; the
// row the arrow keys reach is what the reader hears; the settings window's
// texts, the term cards and the licence sheet can be read, the popups are
// named dialogs, and options and menu rows say whether they are checked.
#include "AppHarness.h"
#include "X11Desktop.h"
#include "data/SavedSession.h"
#include "data/SessionStore.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <functional>

namespace {

using namespace X11Desktop;

struct Node {
    QString path;
    QString parent;
    QString role;
    QString name;
    QString description;
    QStringList states;

    bool is(const char* state) const { return states.contains(QLatin1String(state)); }
    QString describe() const { return QStringLiteral("%1 \"%2\" at %3").arg(role, name, path); }
};

// What a pointer or the keys can use, as AT-SPI names its roles.
const QStringList controlRoles{
    "push button",
    "toggle button",
    "check box",
    "radio button",
    "menu item",
    "check menu item",
    "radio menu item",
    "page tab",
    "combo box",
    "text",
    "entry",
    "password text",
    "slider",
    "scroll bar",
    "spin button",
    "link",
    "list",
    "list item",
};

// A role that says nothing of what a node is.
const QStringList emptyRoles{"filler", "unknown", "invalid", "redundant object"};

class ProgramReadAloud : public ::testing::Test {
protected:
    void SetUp() override {
        if (!up()) {
            GTEST_SKIP() << whyNoDesktop;
        }
        // A saved session to open, so that the transcript has lines.
        SavedSession session;
        session.id = QUuid::createUuid();
        session.date = QDateTime::currentDateTime().addDays(-1);
        session.title = QStringLiteral("周会");
        session.source = QStringLiteral("系统音频");
        session.lines.append({.text = QStringLiteral("第一句话。"),
                              .date = session.date,
                              .speaker = {.kind = Speaker::Kind::Peer}});
        session.lines.append({.text = QStringLiteral("第二句话。"),
                              .date = session.date.addSecs(5),
                              .speaker = {.kind = Speaker::Kind::Self}});
        session.terms.append({.term = QStringLiteral("KV Cache"),
                              .expansion = QStringLiteral("Key-Value Cache"),
                              .explanation = QStringLiteral("缓存注意力的键值，加快生成。")});
        ASSERT_TRUE(SessionStore::save(session));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(QUILLMERE_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        // Without a tray the panel opens in its own window at launch.
        ASSERT_TRUE(
            waitUntil([] { return !visibleWindows(QStringLiteral("quillmere")).isEmpty(); }, 20000))
            << "the panel's window did not open";
    }
    void TearDown() override {
        if (watcher.state() != QProcess::NotRunning) {
            watcher.kill();
            watcher.waitForFinished(10000);
        }
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            program.waitForFinished(10000);
        }
    }

    // Runs the reader; a reader that cannot reach the bus skips the test.
    QString reader(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral(QUILLMERE_ATSPI_READER), arguments);
        if (!process.waitForStarted(10000)) {
            skipped = QStringLiteral("the AT-SPI reader does not start (python3-pyatspi)");
            return {};
        }
        process.waitForFinished(120000);
        const QString errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
        if (process.exitCode() == 77) {
            skipped = errors;
        } else if (process.exitCode() != 0) {
            ADD_FAILURE() << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                          << errors.toStdString();
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    QList<Node> tree() {
        QList<Node> nodes;
        const QString out = reader({QStringLiteral("dump"), QString::number(program.processId())});
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            Node node{object.value("path").toString(),        object.value("parent").toString(),
                      object.value("role").toString(),        object.value("name").toString(),
                      object.value("description").toString(), {}};
            for (const auto& state : object.value("states").toArray()) {
                node.states << state.toString();
            }
            nodes << node;
        }
        return nodes;
    }
    void press(const QString& name) {
        reader({QStringLiteral("press"), QString::number(program.processId()), name});
    }
    // The tree once `holds` says it shows what is awaited.
    QList<Node> treeWhere(const std::function<bool(const QList<Node>&)>& holds, const char* what) {
        QList<Node> nodes;
        const bool came = waitUntil(
            [&] {
                nodes = tree();
                return !skipped.isEmpty() || holds(nodes);
            },
            30000);
        EXPECT_TRUE(came) << "never read: " << what;
        return nodes;
    }

    // Listens for the focus as a reader does, from now on.
    void listen() {
        watcher.setProcessChannelMode(QProcess::SeparateChannels);
        watcher.start(QStringLiteral(QUILLMERE_ATSPI_READER),
                      {QStringLiteral("watch"), QString::number(program.processId())});
        ASSERT_TRUE(watcher.waitForStarted(10000));
        ASSERT_TRUE(waitUntil(
            [&] {
                heard += QString::fromUtf8(watcher.readAllStandardOutput());
                return heard.contains(QStringLiteral("listening")) ||
                       watcher.state() == QProcess::NotRunning;
            },
            30000))
            << "the focus watcher never listened";
    }
    // Whether a node with `role` whose name holds `part` took the focus
    // since the watcher listened.
    bool wasFocused(const QString& role, const QString& part) {
        heard += QString::fromUtf8(watcher.readAllStandardOutput());
        for (const QString& line : heard.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (object.value("role").toString() == role && object.value("name").toString().contains(part)) {
                return true;
            }
        }
        return false;
    }
    // The last node that took the focus, as "role: name".
    QString lastFocused() {
        heard += QString::fromUtf8(watcher.readAllStandardOutput());
        const QStringList lines = heard.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.isEmpty()) {
            return {};
        }
        const QJsonObject object = QJsonDocument::fromJson(lines.last().toUtf8()).object();
        return object.value("role").toString() + QStringLiteral(": ") + object.value("name").toString();
    }

    QProcess program;
    QProcess watcher;
    QString heard;
    QString skipped;
};

bool showing(const Node& node) {
    return node.is("showing");
}

const Node* named(const QList<Node>& nodes, const QString& role, const QString& name) {
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const Node& node) {
        return showing(node) && node.role == role && node.name == name;
    });
    return found == nodes.end() ? nullptr : &*found;
}

// A text to read: Qt gives its static texts the role "label" or "static".
bool isText(const Node& node) {
    return showing(node) &&
           (node.role == QLatin1String("label") || node.role == QLatin1String("static"));
}

bool holdsText(const QList<Node>& nodes, const QString& part) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const Node& node) { return isText(node) && node.name.contains(part); });
}

// Whether a reader hears `node` as checked or not: Qt 6.4 reads a
// checkable button as a check box and a checkable menu row as a check menu
// item.
bool checkable(const Node& node) {
    static const QStringList roles{"check box", "check menu item", "radio menu item", "radio button",
                                   "toggle button"};
    return node.is("checkable") || roles.contains(node.role);
}

// The showing node named `name` whose role holds `role` ("menu item" also
// finds "check menu item").
const Node* find(const QList<Node>& nodes, const QString& role, const QString& name) {
    const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const Node& node) {
        return showing(node) && node.role.contains(role) && node.name == name;
    });
    return found == nodes.end() ? nullptr : &*found;
}

// Everything a reader would stumble on: a control on screen without a
// name, a focusable node without a role, a separator one can move to.
QStringList faults(const QList<Node>& nodes) {
    QStringList found;
    for (const Node& node : nodes) {
        if (!showing(node)) {
            continue;
        }
        const bool enabled = node.is("enabled") || node.is("sensitive");
        // Qt Quick names no masked field, and a reader says its description.
        const QString name =
            node.role == QLatin1String("password text") ? node.name + node.description : node.name;
        if (enabled && controlRoles.contains(node.role) && name.trimmed().isEmpty()) {
            found << node.describe() + " has no name";
        }
        if (node.is("focusable") && emptyRoles.contains(node.role)) {
            found << node.describe() + " has no role";
        }
        if (node.role == QLatin1String("separator") && node.is("focusable")) {
            found << node.describe() + " is a separator one can move to";
        }
    }
    return found;
}

TEST_F(ProgramReadAloud, EveryControlHasARoleAndANameAndTheTextCanBeRead) {
    // The panel of a first run: the guide, the banners, the footer.
    QList<Node> panel = treeWhere(
        [](const QList<Node>& nodes) { return holdsText(nodes, "快速开始"); }, "the quick start");
    if (!skipped.isEmpty()) {
        GTEST_SKIP() << skipped.toStdString();
    }
    EXPECT_EQ(faults(panel), QStringList());
    EXPECT_TRUE(holdsText(panel, "1. 选择音频源")) << "the quick start's steps cannot be read";
    EXPECT_NE(named(panel, "push button", "行业与词库"), nullptr)
        << "the scene pill is not named once";
    // The footer's status chip reads as the status it shows.
    const auto chip = std::find_if(panel.begin(), panel.end(), [](const Node& node) {
        return isText(node) && node.name.contains(QStringLiteral("·"));
    });
    EXPECT_NE(chip, panel.end()) << "the footer's status cannot be read";
    const int texts = int(std::count_if(panel.begin(), panel.end(), [](const Node& node) {
        return isText(node) && !node.name.isEmpty();
    }));
    EXPECT_GE(texts, 8) << "the panel holds little text a reader can reach";

    // From here on, what a reader hears as the focus moves.
    listen();

    // The history: its search takes the keys as it opens, its rows and
    // the button under it keep their names.
    press(QStringLiteral("查看历史会话存档"));
    QList<Node> history = treeWhere(
        [](const QList<Node>& nodes) {
            return std::any_of(nodes.begin(), nodes.end(), [](const Node& node) {
                return showing(node) && node.role == QLatin1String("text") && node.is("focused");
            });
        },
        "the history's search field with the focus");
    EXPECT_EQ(faults(history), QStringList());
    EXPECT_NE(named(history, "push button", "查看历史会话存档"), nullptr);
    EXPECT_NE(named(history, "dialog", "历史会话"), nullptr) << "the history popover is no named dialog";
    // Down reaches the session, and the reader hears it; Return opens it
    // in the panel.
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitUntil([&] { return wasFocused("list item", "周会"); }, 30000))
        << "the session the arrow reached is not what the reader hears; last heard "
        << lastFocused().toStdString();
    key(QStringLiteral("Return"));
    QList<Node> lines = treeWhere(
        [](const QList<Node>& nodes) {
            return std::count_if(nodes.begin(), nodes.end(), [](const Node& node) {
                       return showing(node) && node.role == QLatin1String("list item");
                   }) >= 2;
        },
        "the session's lines as list items");
    EXPECT_EQ(faults(lines), QStringList());
    const Node* list = named(lines, "list", "转写记录");
    ASSERT_NE(list, nullptr) << "the transcript list cannot be found";
    QStringList rows;
    for (const Node& node : lines) {
        if (node.parent == list->path && node.role == QLatin1String("list item")) {
            rows << node.name;
        }
    }
    ASSERT_EQ(rows.size(), 2) << rows.join(" | ").toStdString();
    EXPECT_TRUE(rows[0].contains(QStringLiteral("对方：第一句话。"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral("我：第二句话。"))) << rows[1].toStdString();
    EXPECT_TRUE(holdsText(lines, "周会")) << "the banner of the session being read cannot be read";
    // Its term card reads whole: term, expansion and explanation.
    for (const char* part : {"KV Cache", "Key-Value Cache", "缓存注意力的键值，加快生成。"}) {
        EXPECT_TRUE(holdsText(lines, QString::fromUtf8(part))) << "the term card hides " << part;
    }
    const Node* toggle = find(lines, "", QStringLiteral("专业术语解释"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(checkable(*toggle) && toggle->is("checked"))
        << "the open terms pane's header does not say it is open: " << toggle->role.toStdString();

    // The transcript from the keys: the row the arrow reaches is heard.
    EXPECT_TRUE(waitUntil(
        [&] {
            press(QStringLiteral("转写记录"));
            return wasFocused("list", "转写记录");
        },
        30000))
        << "the transcript list never took the focus; last heard " << lastFocused().toStdString();
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitUntil([&] { return wasFocused("list item", "句话。"); }, 30000))
        << "the line the arrow reached is not what the reader hears; last heard "
        << lastFocused().toStdString();
    const QList<Node> reached = tree();
    EXPECT_TRUE(std::any_of(reached.begin(), reached.end(), [](const Node& node) {
        return showing(node) && node.role == "list item" && node.is("focused");
    })) << "no line reads as focused";

    // A menu: its rows named, its separators lines, not stops.
    press(QStringLiteral("更多选项与退出"));
    QList<Node> menu = treeWhere(
        [](const QList<Node>& nodes) {
            return std::any_of(nodes.begin(), nodes.end(), [](const Node& node) {
                return showing(node) && node.role == "menu item";
            });
        },
        "the more menu's rows");
    EXPECT_EQ(faults(menu), QStringList());
    EXPECT_TRUE(std::any_of(menu.begin(), menu.end(), [](const Node& node) {
        return showing(node) && node.role == "separator";
    })) << "the menu's separators are not separators";
    // Its marks: the window mode (without a tray, the window of its own)
    // reads as checked, the other modes and the actions do not (Qt 6.4
    // says nothing over AT-SPI of a row that could be checked).
    const Node* mode = find(menu, "menu item", QStringLiteral("独立窗口"));
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->is("checked")) << mode->role.toStdString() << ": "
                                     << mode->states.join(' ').toStdString();
    for (const QString& other : {QStringLiteral("置顶窗口"), QStringLiteral("退出 Quillmere")}) {
        const Node* row = find(menu, "menu item", other);
        ASSERT_NE(row, nullptr) << other.toStdString();
        EXPECT_FALSE(row->is("checked")) << other.toStdString();
    }
    key(QStringLiteral("Escape"));

    // The settings window: its sidebar is a row of page tabs; the AI tab's
    // key field is named.
    press(QStringLiteral("打开设置中心（Ctrl+,）：收音、AI 接口与领域词库"));
    QList<Node> settings = treeWhere(
        [](const QList<Node>& nodes) { return named(nodes, "page tab", "AI 模型") != nullptr; },
        "the settings sidebar's tabs");
    EXPECT_EQ(faults(settings), QStringList());
    press(QStringLiteral("AI 模型"));
    press(QStringLiteral("云端大模型 API"));
    QList<Node> ai = treeWhere(
        [](const QList<Node>& nodes) {
            return std::any_of(nodes.begin(), nodes.end(), [](const Node& node) {
                return showing(node) && node.role == "password text";
            });
        },
        "the AI tab's key field");
    EXPECT_EQ(faults(ai), QStringList());
    const auto key = std::find_if(ai.begin(), ai.end(), [](const Node& node) {
        return showing(node) && node.role == QLatin1String("password text");
    });
    ASSERT_NE(key, ai.end());
    EXPECT_EQ(key->name + key->description, QStringLiteral("API 密钥"))
        << "the key field is not called by its name";
}

TEST_F(ProgramReadAloud, TheSettingsWindowCanBeReadWhole) {
    press(QStringLiteral("打开设置中心（Ctrl+,）：收音、AI 接口与领域词库"));
    QList<Node> audio = treeWhere(
        [](const QList<Node>& nodes) { return holdsText(nodes, "音频与转写"); }, "the audio tab's heading");
    if (!skipped.isEmpty()) {
        GTEST_SKIP() << skipped.toStdString();
    }
    EXPECT_EQ(faults(audio), QStringList());
    // The sidebar's subtitles, the heading's explanation, the cards' texts.
    for (const char* part : {"音频源、麦克风与转写引擎", "窗口偏好、开机自启", "两步工作原理", "1. 选择音频源",
                             "仅采集电脑播放的声音"}) {
        EXPECT_TRUE(holdsText(audio, QString::fromUtf8(part))) << "cannot be read: " << part;
    }
    // The option cards say which one is chosen.
    const auto options = std::count_if(audio.begin(), audio.end(), [](const Node& node) {
        return showing(node) && checkable(node);
    });
    const auto chosen = std::count_if(audio.begin(), audio.end(), [](const Node& node) {
        return showing(node) && checkable(node) && node.is("checked");
    });
    EXPECT_GE(options, 5) << "the source, language and engine cards are not checkable";
    EXPECT_GE(chosen, 3) << "no source, language or engine reads as chosen";

    // The AI tab without an Ollama running says so.
    press(QStringLiteral("AI 模型"));
    press(QStringLiteral("本机离线 Ollama"));
    QList<Node> ai = treeWhere(
        [](const QList<Node>& nodes) { return holdsText(nodes, "未检测到 Ollama 在后台运行"); },
        "the Ollama status");
    EXPECT_EQ(faults(ai), QStringList());
    const Node* local = find(ai, "", QStringLiteral("本机离线 Ollama"));
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(checkable(*local) && local->is("checked")) << "the chosen back end does not read as chosen";

    // The general tab: its update card says why it checks nothing; the
    // licence sheet is a named dialog with its text.
    press(QStringLiteral("通用"));
    QList<Node> general = treeWhere(
        [](const QList<Node>& nodes) { return holdsText(nodes, "未配置更新服务"); },
        "the update card's sentence");
    EXPECT_EQ(faults(general), QStringList());
    EXPECT_TRUE(holdsText(general, "通用与窗口偏好"));
    press(QStringLiteral("第三方软件许可"));
    QList<Node> sheet = treeWhere(
        [](const QList<Node>& nodes) {
            return named(nodes, "dialog", "第三方开源软件许可声明") != nullptr;
        },
        "the licence sheet as a named dialog");
    EXPECT_EQ(faults(sheet), QStringList());
    EXPECT_TRUE(std::any_of(sheet.begin(), sheet.end(), [](const Node& node) {
        return showing(node) && node.role == QLatin1String("text") &&
               node.name == QStringLiteral("第三方开源软件许可声明");
    })) << "the licences' text cannot be read";
}

} // namespace
