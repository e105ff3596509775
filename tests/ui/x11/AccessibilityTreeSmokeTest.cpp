// The real program read as a screen reader reads it: over the accessibility
// bus of the private desktop (AT-SPI, through atspi_read.py). Every control
// on screen has a role and a name, no separator can be reached, and the
// transcript's lines, the banners and the footer's status can be read.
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

    QProcess program;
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
    // Down reaches the session, Return opens it in the panel.
    key(QStringLiteral("Down"));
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

} // namespace
