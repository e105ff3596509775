// What a correction reply gives the line: the sentence inside whatever
// framing the model wrapped it in, never the framing; and a sentence that
// holds such characters itself keeps them.
#include "app/CorrectionRules.h"
#include "llm/LLMPrompts.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

using Kind = RefusedReply::Kind;
using Outcome = std::variant<QString, Kind>;

// One reply to one sent sentence. `taken` holds either the text that must come out or the kind of
// refusal, so accepted and refused replies can share a table.
struct Case {
    const char* name;
    QString sent;
    QString reply;
    Outcome taken;
};

// Folds the expected value and its error into one comparable variant. Of a refusal only the kind
// is kept, so the tables don't pin down anything else it carries.
Outcome outcomeOf(const QString& sent, const QString& reply) {
    const std::expected<QString, RefusedReply> taken = CorrectionRules::takeReply(sent, reply);
    return taken ? Outcome(*taken) : Outcome(taken.error().kind);
}

std::string shown(const Outcome& outcome) {
    // get_if gives null when the variant holds a kind, so the std::get below is reached only with
    // a kind in it and can't throw.
    if (const QString* text = std::get_if<QString>(&outcome)) {
        return "text \"" + text->toStdString() + "\"";
    }
    // The kind is printed as its number in the enum, to be looked up in the declaration of
    // RefusedReply::Kind.
    return "refused, kind " + std::to_string(int(std::get<Kind>(outcome)));
}

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Outcome got = outcomeOf(c.sent, c.reply);
        // EXPECT, not ASSERT, so one wrong case doesn't hide the ones after it. The case's name
        // and the reply are printed because the line number is the same for the whole table.
        EXPECT_EQ(got, c.taken) << c.name << ": " << c.reply.toStdString() << "\n  got "
                                << shown(got) << ", expected " << shown(c.taken);
    }
}

// The sentence as heard and as corrected differ only in the misheard term and the spaces around
// it. The change is small enough to pass as a correction, so a case that fails points at the
// framing and not at the wording.
const QString heard = QStringLiteral("我们今天把服务部署到库伯内特斯集群上面了");
const QString fixed = QStringLiteral("我们今天把服务部署到 Kubernetes 集群上面了");
// The English pair serves framings that belong to Latin text. Here two words, "light llm", become
// the single word "LiteLLM".
const QString english = QStringLiteral("the light llm gateway handles retries");
const QString englishFixed = QStringLiteral("the LiteLLM gateway handles retries");

// Puts framing around a sentence. The pieces are read as UTF-8 up to their terminating NUL, so a
// NUL can't be passed through here; the case that needs one appends a QChar instead.
QString around(const char* before, const QString& text, const char* after = "") {
    return QString::fromUtf8(before) + text + QString::fromUtf8(after);
}

TEST(ReplyEnvelope, EveryWrappingGivesTheSentenceInside) {
    // In each case the misheard sentence was sent and the reply holds the corrected one, so
    // passing takes both steps: the framing has to go and the changed word has to stay. Giving
    // back the sent sentence would fail as surely as leaving a bracket on. Layers come off
    // together: 修正后：“…”（已修正） loses its label, its quotes and its note. A full stop right after the
    // closing quote belongs to the sentence and is kept, but “…。”。 must end in one full stop, not
    // two.
    check({
        {"a JSON object", heard, around(R"({"corrected":")", fixed, R"("})"), fixed},
        {"a fenced JSON object", heard, around("```json\n{\"corrected\":\"", fixed, "\"}\n```"),
         fixed},
        {"修正后：", heard, around("修正后：", fixed), fixed},
        {"修正：", heard, around("修正：", fixed), fixed},
        {"Corrected:", english, around("Corrected: ", englishFixed), englishFixed},
        {"Corrected: on Chinese", heard, around("Corrected: ", fixed), fixed},
        {"straight double quotes", heard, around("\"", fixed, "\""), fixed},
        {"straight single quotes", english, around("'", englishFixed, "'"), englishFixed},
        {"curly quotes", heard, around("“", fixed, "”"), fixed},
        {"corner brackets", heard, around("「", fixed, "」"), fixed},
        {"bold", heard, around("**", fixed, "**"), fixed},
        {"a tag", heard, around("<corrected>", fixed, "</corrected>"), fixed},
        {"a quote marker", heard, around("> ", fixed), fixed},
        {"a numbered item", heard, around("1. ", fixed), fixed},
        {"a note in full-width brackets", heard, around("", fixed, "（已修正）"), fixed},
        {"a note in brackets", heard, around("", fixed, " (no changes needed)"), fixed},
        // The rest of each kind.
        {"a JSON array", heard, around(R"([")", fixed, R"("])"), fixed},
        {"an object with one string among other values", heard,
         around(R"({"corrected": ")", fixed, R"(", "changed": true, "confidence": 0.9})"), fixed},
        {"a bare fence", heard, around("```\n", fixed, "\n```"), fixed},
        {"a tilde fence", heard, around("~~~text\r\n", fixed, "\r\n~~~"), fixed},
        {"code", heard, around("`", fixed, "`"), fixed},
        {"fence marks on one line", heard, around("```", fixed, "```"), fixed},
        {"full-width quotes", heard, around("＂", fixed, "＂"), fixed},
        {"double corner brackets", heard, around("『", fixed, "』"), fixed},
        {"title marks", heard, around("《", fixed, "》"), fixed},
        {"guillemets", english, around("«", englishFixed, "»"), englishFixed},
        {"low-high quotes", english, around("„", englishFixed, "“"), englishFixed},
        {"full-width parentheses", heard, around("（", fixed, "）"), fixed},
        {"lenticular brackets", heard, around("【", fixed, "】"), fixed},
        {"square brackets", english, around("[", englishFixed, "]"), englishFixed},
        {"braces that are no JSON", english, around("{", englishFixed, "}"), englishFixed},
        {"angle brackets", english, around("<", englishFixed, ">"), englishFixed},
        {"italics", heard, around("*", fixed, "*"), fixed},
        {"underscores", heard, around("__", fixed, "__"), fixed},
        {"bold italics", heard, around("***", fixed, "***"), fixed},
        {"struck through", heard, around("~~", fixed, "~~"), fixed},
        {"a dash item", heard, around("- ", fixed), fixed},
        {"a star item", heard, around("* ", fixed), fixed},
        {"a bullet", heard, around("• ", fixed), fixed},
        {"a heading", heard, around("## ", fixed), fixed},
        {"a Chinese numbered item", heard, around("3、", fixed), fixed},
        {"a numbered item with a parenthesis", english, around("2) ", englishFixed), englishFixed},
        {"a lead-in", english, around("Here is the corrected sentence: ", englishFixed),
         englishFixed},
        {"a lead-in on a line of its own", english,
         around("Here is the corrected sentence:\n\n", englishFixed), englishFixed},
        {"a Chinese lead-in", heard, around("好的，修正后的句子是：", fixed), fixed},
        {"a label with a half-width colon", heard, around("修正后:", fixed), fixed},
        {"a bold label", heard, around("**修正后：** ", fixed), fixed},
        {"a bold label, colon outside", english, around("**Corrected**: ", englishFixed),
         englishFixed},
        {"a tag with an attribute", heard,
         around(R"(<corrected lang="zh">)", fixed, "</corrected>"), fixed},
        {"a note on a line of its own", heard, around("", fixed, "\n（已修正）"), fixed},
        {"a note in square brackets", english, around("", englishFixed, " [unchanged]"),
         englishFixed},
        {"the echoed lead of the request", heard, around("待修正句子：", fixed), fixed},
        {"a note after a dash", english, around("", englishFixed, " — no changes needed"),
         englishFixed},
        {"a note after a hyphen", english, around("", englishFixed, " - no changes needed."),
         englishFixed},
        {"a note after a Chinese dash", heard, around("", fixed, "——无需修改"), fixed},
        // The model's full stop after its closing quote ends the sentence.
        {"quotes closed before the full stop", heard, around("“", fixed, "”。"),
         fixed + QStringLiteral("。")},
        {"straight quotes closed before the period", english, around("\"", englishFixed, "\"."),
         englishFixed + QStringLiteral(".")},
        {"corner brackets closed before the full stop", heard, around("「", fixed, "」。"),
         fixed + QStringLiteral("。")},
        {"a full stop inside the quotes and after them", heard, around("“", fixed, "。”。"),
         fixed + QStringLiteral("。")},
        // Layers over layers, outermost first.
        {"a label, quotes and a note", heard, around("修正后：“", fixed, "”（已修正）"), fixed},
        {"a quote marker over bold", heard, around("> **", fixed, "**"), fixed},
        {"a fence over an array of a labelled string", heard,
         around("```json\n[\"修正后：", fixed, "\"]\n```"), fixed},
        {"a label over quotes", english, around("Corrected: \"", englishFixed, "\""), englishFixed},
        {"escaped quotes inside JSON", heard, around(R"({"corrected":"\")", fixed, R"(\""})"),
         fixed},
    });
}

TEST(ReplyEnvelope, FramingAroundNoOneSentenceOrASecondLineIsRefused) {
    // The message the model is sent when there is a preceding line, built by the real prompt code,
    // so the case follows any change of its wording. Echoed whole, it must be refused for its line
    // breaks.
    const QString echoedContext =
        LLMPrompts::correctionUserMessage(heard, QStringLiteral("上一句话"));
    // Each case names the ground of refusal, not just the fact. JSON with several strings, or with
    // none, is Framing, since no single sentence can be picked from it. Quotes or a label with
    // nothing inside are unwrapped to nothing and fail on Length. The sentence about the weather
    // has 20 characters, as many as the one sent, so length can't give it away and only Distance
    // can refuse it, whether it comes in JSON or in quotes.
    check({
        {"JSON of several strings", heard,
         around(R"({"sentence":")", fixed,
                R"(","changes":[{"from":"库伯内特斯","to":"Kubernetes"}]})"),
         Kind::Framing},
        {"an empty object", heard, QStringLiteral("{}"), Kind::Framing},
        {"JSON of no string", heard, QStringLiteral(R"({"corrected": true})"), Kind::Framing},
        {"two lines", heard, fixed + QLatin1Char('\n') + fixed, Kind::LineBreak},
        {"a trailing explanation on a line of its own", heard,
         around("", fixed, "\n\n说明：把“库伯内特斯”改成了 Kubernetes。"), Kind::LineBreak},
        {"a fence of two lines", heard, around("```\n", fixed, "\n另一行\n```"), Kind::LineBreak},
        {"a line separator", heard, fixed + QChar(0x2028) + QStringLiteral("好的"),
         Kind::LineBreak},
        {"the request echoed with its context", heard, echoedContext, Kind::LineBreak},
        {"the instructions echoed", heard, LLMPrompts::correctionPrompt({}, {}), Kind::Length},
        {"a trailing explanation", heard,
         around("", fixed, "。这里把“库伯内特斯”改成了 Kubernetes，它是一个开源的容器编排系统。"),
         Kind::Length},
        {"another sentence inside JSON", heard,
         QStringLiteral(R"({"corrected":"今天天气很好我们一起去公园散步吧好吗朋友"})"),
         Kind::Distance},
        {"another sentence in quotes", heard,
         QStringLiteral("“今天天气很好我们一起去公园散步吧好吗朋友”"), Kind::Distance},
        {"empty", heard, QString(), Kind::Length},
        {"blank", heard, QStringLiteral(" \n\t "), Kind::Length},
        {"empty quotes", heard, QStringLiteral("\"\""), Kind::Length},
        {"a label alone", heard, QStringLiteral("修正后："), Kind::Length},
        {"a NUL", heard, fixed + QChar(0), Kind::ControlCharacter},
        {"a terminal's colour code", english, around("\x1b[1m", englishFixed, "\x1b[0m"),
         Kind::ControlCharacter},
    });
}

// Quotes, brackets, a colon, a leading number or markdown-like characters
// the sentence has itself stay, whether the reply changes words or wraps it
// once more.
TEST(ReplyEnvelope, TheSentencesOwnCharactersStay) {
    // These sentences look like framing in whole or in part. Sent and answered unchanged, each
    // must come back exactly as it was, which means that what the sentence already had has to be
    // compared with what the reply adds before anything is taken off.
    std::vector<Case> cases;
    // The last two hold a tab and an escape character. A control character is refused when the
    // reply brings it in, as the colour code above, but not when the sentence had it already.
    for (const char* own : {
             "他说“这个方案不行”然后就走了",
             "“云原生”这个词到底怎么理解",
             "“不要直接动生产环境的数据库”",
             "我们用 K8s（Kubernetes）来部署",
             "部署总算是完成了（笑）",
             "注意：这个接口下个月就要废弃了",
             "Note: the gateway handles retries",
             "1. 先把 Kubernetes 集群升级一下",
             "3、检查一下网关的日志",
             "*args 和 **kwargs 有什么区别",
             "__init__ 方法里面不要做太重的事情",
             "__init__",
             "会议时间定在明天上午 10:30",
             "用 std::vector 还是 http://example.com",
             "[WIP] 这个 PR 还没有合进去",
             "# 号后面跟的是频道名",
             "> 号在这里是重定向的意思",
             "- 5 度的时候机房会报警",
             "\"it's fine\" he said",
             "'quoted' and 'unquoted' words",
             "他说\"好\"",
             "<b> 标签已经不推荐用了",
             "{x} 是占位符",
             "部署——按计划——已经完成了",
             "the build - as always - took twenty minutes",
             "the build took twenty minutes — as always",
             "他说“好”。",
             "“不要直接动生产环境的数据库”。",
             "\"done\".",
             "按\tTab 键补全命令",
             "终端里的 \x1b[31m 是红色",
         }) {
        const QString text = QString::fromUtf8(own);
        // The literal serves as the case's name too. It lives as long as the program, so the
        // pointer kept in the vector stays valid after the loop.
        cases.push_back({own, text, text, text});
    }
    // Checked apart from the table below, where the reply differs from what was sent.
    check(cases);
    // A reply that changes words of the sentence, or adds what is no
    // framing, is taken as it is.
    const auto asItIs = [](const char* name, const QString& sent, const QString& reply) {
        // The expected text is the reply itself: the model's change is taken and no character is
        // removed as framing.
        return Case{name, sent, reply, reply};
    };
    // Framing around the sentence's own: the sentence comes back.
    const auto unwrapped = [](const char* name, const QString& sent, const QString& reply) {
        // The expected text is the sent sentence: the added outer layer goes, and the sentence's
        // own layer of the same look stays.
        return Case{name, sent, reply, sent};
    };
    // The cases come in contrasting pairs. 注意： stays when the sentence had it, while 修正后： put
    // before it goes. In “云原生”和“微服务”… the first quote closes inside the sentence, so the quotes
    // wrap no whole. In 'it's the gateway again' the apostrophe inside must not be taken for the
    // closing quote. JSON is a framing only if the sentence wasn't JSON itself: an array that was
    // sent comes back out of the object's one string, though an unasked array of several strings
    // would be refused. A line break is likewise accepted when the sentence had one.
    check({
        asItIs("a word put right inside the sentence's label",
               QStringLiteral("注意：这个节口下个月就要废弃了"),
               QStringLiteral("注意：这个接口下个月就要废弃了")),
        asItIs("a word put right inside the sentence's closing bracket",
               QStringLiteral("最后统一部署到 K8s（Kubernets）"),
               QStringLiteral("最后统一部署到 K8s（Kubernetes）")),
        asItIs("a word put right after the sentence's number",
               QStringLiteral("1. 先把 Kubernets 集群升级一下"),
               QStringLiteral("1. 先把 Kubernetes 集群升级一下")),
        asItIs("a colon the model put into the sentence",
               QStringLiteral("问题是我们怎么扩容这个集群"),
               QStringLiteral("问题是：我们怎么扩容这个集群")),
        asItIs("two quoted parts are no wrapping", QStringLiteral("云原生和微服务到底是什么关系"),
               QStringLiteral("“云原生”和“微服务”到底是什么关系")),
        asItIs("a second quoted part is no wrapping", QStringLiteral("\"cache\" and the queue"),
               QStringLiteral("\"cache\" and \"the queue\"")),
        unwrapped("quotes around the sentence's quotes",
                  QStringLiteral("“不要直接动生产环境的数据库”"),
                  QStringLiteral("\"“不要直接动生产环境的数据库”\"")),
        unwrapped("corner brackets around the sentence's quotes",
                  QStringLiteral("“不要直接动生产环境的数据库”"),
                  QStringLiteral("「“不要直接动生产环境的数据库”」")),
        unwrapped("a label before the sentence's label",
                  QStringLiteral("注意：这个接口下个月就要废弃了"),
                  QStringLiteral("修正后：注意：这个接口下个月就要废弃了")),
        unwrapped("bold around the sentence's number",
                  QStringLiteral("1. 先把 Kubernetes 集群升级一下"),
                  QStringLiteral("**1. 先把 Kubernetes 集群升级一下**")),
        unwrapped("a note after the sentence's bracket", QStringLiteral("部署总算是完成了（笑）"),
                  QStringLiteral("部署总算是完成了（笑）（无需修改）")),
        unwrapped("quotes around a sentence with a quote inside", QStringLiteral("他说\"好\""),
                  QStringLiteral("\"他说\"好\"\"")),
        unwrapped("quotes around an apostrophe", QStringLiteral("it's the gateway again"),
                  QStringLiteral("'it's the gateway again'")),
        asItIs("a word put right before the sentence's dash",
               QStringLiteral("the bild took twenty minutes - as always"),
               QStringLiteral("the build took twenty minutes - as always")),
        asItIs("a full stop after the sentence's quotes",
               QStringLiteral("“不要直接动生产环境的数据库”"),
               QStringLiteral("“不要直接动生产环境的数据库”。")),
        unwrapped("JSON around a sentence that is JSON",
                  QStringLiteral(R"(["alpha", "beta", "gamma"])"),
                  QStringLiteral(R"({"corrected": "[\"alpha\", \"beta\", \"gamma\"]"})")),
        asItIs("a word put right inside a sentence that is JSON",
               QStringLiteral(R"(["alpa", "beta"])"), QStringLiteral(R"(["alpha", "beta"])")),
        asItIs("a word put right inside a sentence that is JSON of one string",
               QStringLiteral(R"({"name": "kubernets cluster"})"),
               QStringLiteral(R"({"name": "kubernetes cluster"})")),
        asItIs("a sentence that had a line break keeps it", QStringLiteral("第一行\n第二行的内容"),
               QStringLiteral("第一行\n第二行的内容")),
    });
}

} // namespace
