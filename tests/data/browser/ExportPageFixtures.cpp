// Writes the exported pages that the browser test opens, each with the data
// it was made from: <name>.html and <name>.expected.json.
//
//   quillmere_export_page_fixtures <folder>

#include "ExportSamples.h"
#include "data/HTMLExporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace ExportSamples;

namespace {

// One page to export: the three inputs that renderHTML takes and the stem of its two output files.
// Page and expected data are made from the same value, so they cannot drift apart.
struct Fixture {
    // Must differ between fixtures: write truncates, so a repeated name would replace the earlier
    // pair.
    QString name;
    SavedSession session;
    std::optional<SessionSummary> summary;
    QString scene;
};

// The folder must already exist, as QFile creates none. A short count from QFile::write is a
// failure just like a file that does not open.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Two groups; "GPT" is heard twice, "Rust" once, "Zig" never; "deep sick"
// and "库伯" are misheard forms the summary corrects.
Fixture mainFixture() {
    SavedSession s = session(
        {line(0, QStringLiteral("今天聊 GPT 的部署"), QStringLiteral("我")),
         line(4, QStringLiteral("我们先用 deep sick 做对比"), QStringLiteral("对方")),
         line(9, QStringLiteral("没有术语的一句话")),
         line(40, QStringLiteral("再说 gpt 和 Rust，还有 库伯 集群")),
         line(45, QStringLiteral("结束 </script><script>window.pwned=1</script>"))},
        {term(QStringLiteral("GPT"), QStringLiteral("Generative Pre-trained Transformer"),
              QStringLiteral("一类大语言模型")),
         term(QStringLiteral("Rust"), QStringLiteral("Rust"), QStringLiteral("系统编程语言")),
         term(QStringLiteral("DeepSeek"), {}, QStringLiteral("一家模型厂商")),
         term(QStringLiteral("Zig"), {}, QStringLiteral("另一种语言"))});
    s.title = QStringLiteral("部署讨论");
    SessionSummary summary;
    summary.title = QStringLiteral("模型部署周会");
    // The misheard form stands here and in a chapter point as well as in a spoken line, so
    // corrections have a target in each.
    summary.overview = QStringLiteral("讨论了 GPT 与 deep sick 的部署。");
    summary.takeaways = {QStringLiteral("先用 Rust 重写网关")};
    summary.replacements = {{QStringLiteral("deep sick"), QStringLiteral("DeepSeek")},
                            {QStringLiteral("库伯"), QStringLiteral("Kubernetes")}};
    // The last two numbers follow the lines' first arguments: 0 to 9 and 40 to 45 each span
    // existing lines, while 50 to 60 lies past the last line, at 45.
    summary.chapters = {chapter(QStringLiteral("开场与 GPT"), 2, 2, 0, 9),
                        chapter(QStringLiteral("集群"), 3, 4, 40, 45),
                        chapter(QStringLiteral("不存在的段落"), 99, 99, 50, 60)};
    summary.chapters[0].points = {QStringLiteral("对比 deep sick")};
    return {QStringLiteral("main"), s, summary, QStringLiteral("  模型部署与运维  \n")};
}

// Texts that would put the HTML parser into the script-escaped state.
Fixture hostileFixture() {
    // Inside a script element, "<!--<script>" makes the parser read the next "</script>" as text
    // instead of the end. The sequence goes in through a line, both titles, the overview and the
    // scene; the ordinary GPT line comes last, after all the hostile ones.
    SavedSession s = session({line(0, QStringLiteral("<!--<script>")),
                              line(1, QStringLiteral("a </script> b <!-- c --> d")),
                              line(2, QStringLiteral("GPT 正常句子"))},
                             {term(QStringLiteral("GPT"))});
    s.title = QStringLiteral("<!--<script>");
    SessionSummary summary;
    summary.title = QStringLiteral("<!--<script>");
    summary.overview = QStringLiteral("<!-- <script> </script> -->");
    return {QStringLiteral("hostile"), s, summary, QStringLiteral("<!--<script>")};
}

// A misheard form with a run of spaces in it, as the recogniser wrote it.
Fixture spacedFixture() {
    SavedSession s = session({line(0, QStringLiteral("我们先用 deep  sick 做对比")),
                              line(1, QStringLiteral("别的句子"))},
                             {});
    SessionSummary summary;
    // The two spaces must match those in the line above. HTML folds such a run into one on display
    // by default, so shown text and key can differ.
    summary.replacements = {{QStringLiteral("deep  sick"), QStringLiteral("DeepSeek")}};
    return {QStringLiteral("spaced"), s, summary, QString()};
}

// Two stretches of speech lost between spoken lines, one of them the
// microphone's, and a line the language model corrected.
Fixture lostFixture() {
    SavedSession s = session(
        {line(0, QStringLiteral("今天聊 GPT 的部署"), QStringLiteral("对方")),
         line(3, QStringLiteral("（未能识别 4 秒语音：识别服务超时）"), QStringLiteral("对方")),
         line(8, QStringLiteral("Kafka 集群扩容"), QStringLiteral("我")),
         line(12, QStringLiteral("（未能识别 2 秒语音）"), QStringLiteral("我"))},
        {term(QStringLiteral("GPT"))});
    // These indexes point at the two placeholder lines, 1 and 3; a line inserted before them has
    // to shift the indexes too.
    s.lines[1].unrecognized = true;
    s.lines[3].unrecognized = true;
    s.lines[2].recognizedText = QStringLiteral("卡夫卡 集群扩容");
    return {QStringLiteral("lost"), s, std::nullopt, QString()};
}

Fixture emptyFixture() {
    return {QStringLiteral("empty"), session({}), std::nullopt, QString()};
}

} // namespace

// Returns 2 for a wrong argument count and 1 at the first failed write, leaving the pairs already
// written in place.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Comes before the first fixture is built, so sessions, JSON and pages are all made under the
    // same setting.
    useFixedTimeZone();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const Fixture& f :
         {mainFixture(), hostileFixture(), spacedFixture(), lostFixture(), emptyFixture()}) {
        // The scene is trimmed here but goes to renderHTML as it stands: "  模型部署与运维  \n" is
        // expected back without its blanks and newline.
        QJsonObject expected{{QStringLiteral("session"), f.session.toJson()},
                             {QStringLiteral("scene"), f.scene.trimmed()}};
        if (f.summary) {
            expected.insert(QStringLiteral("summary"), f.summary->toJson());
        }
        const QString page = HTMLExporter::renderHTML(f.session, f.summary, f.scene);
        if (!write(folder.filePath(f.name + QStringLiteral(".html")), page.toUtf8()) ||
            !write(folder.filePath(f.name + QStringLiteral(".expected.json")),
                   QJsonDocument(expected).toJson())) {
            std::fprintf(stderr, "cannot write into %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
