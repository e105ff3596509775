#include "llm/LLMPrompts.h"
#include "llm/LLMReplies.h"

#include <gtest/gtest.h>

#include <functional>

using namespace LLMPrompts;

namespace {

QString noScene() {
    return {};
}

std::string show(const QString& s) {
    return s.toStdString();
}

} // namespace

// The models' behaviour was tuned against these exact words; a stray edit to
// the wording (or to the full-width punctuation) must not slip through.
TEST(PromptsTest, BaseTextsAreExactlyTheTunedWording) {
    EXPECT_EQ(show(correctionPrompt({}, noScene())),
              "你是语音转写后处理器。输入来自语音识别，英文产品名经常被听错，例如 LiteLLM 被听成 "
              "Nite LM、Night LM、Lite "
              "LLM。请检查句中每个英文词或缩写：如果它不是真实存在的技术名词，而存在发音相近的真实"
              "技术名词，就替换为正确写法；真实术语（如 "
              "Kubernetes、gRPC、Embedding、Rerank）保持原样。同时修正语法错误。保持原句语言，不要"
              "翻译成其他语言。只输出修正后的句子，不要解释。");
    EXPECT_EQ(show(termExtractionPrompt({}, noScene())),
              "从语音转写文本中提取当前讨论领域的专业名词、行业黑话、产品架构名和英文缩写，给出英文"
              "全称（若本身不是缩写可留空）和一句简明中文解释。只提取输入文本中实际出现的术语，严禁"
              "输出文本未提及的词。积极提取：专业语境下的复合专有概念也算术语，即使组成单词本身常见"
              "。只忽略完全日常化的口语表达。转写可能有同音/"
              "近音拼写错误，能确定正确官方写法的按正确术语输出（如 Light M 应输出 "
              "LiteLLM）。只输出真实存在的专业名词，无法确定的词不要输出，不要为凑数输出普通词组（"
              "如 Python language、concurrent performance）。每批最多 5 个，宁缺毋滥。输出 "
              "JSON：{\"terms\":[{\"term\":\"术语\",\"expansion\":\"英文全称\",\"explanation\":"
              "\"一句中文解释\"}]}");
    EXPECT_EQ(show(chunkSummaryPrompt({}, noScene())),
              "你是专业技术音频转写的结构化纪要与术语校准助手。请将给定时间段的语音转写整理为 1~3 "
              "个结构化小节（sections），并找出原文中被语音识别听错的专业名词映射（replacements）。"
              "要求：1. 每个小节包含简明标题（title）、一段核心概括（summary）和 2~5 "
              "条关键要点（points），用中文表述并保留英文专业术语原名，严禁编造原文未提及的信息。2."
              " 转写文本常把专业术语听成发音相近的错词（如 LiteLLM 听成 Light M，Vera Rubin 听成 "
              "Vera Ruben，power shelf 听成 power shell）。撰写 title、summary、points "
              "时，必须对照下方【权威术语表】还原为正确的专业术语写法。3. "
              "若原文中出现了【权威术语表】里某术语的误识写法，请填入 replacements：wrong "
              "填原文中实际出现的错误词组，right "
              "必须原样填写【权威术语表】中的标准术语名（不含括号注释）。若无误识词则输出空数组 "
              "[]，严禁把日常普通词汇填入 wrong。输出 "
              "JSON：{\"sections\":[{\"title\":\"小节标题\",\"summary\":\"核心概括\",\"points\":["
              "\"要点1\",\"要点2\"]}],\"replacements\":[{\"wrong\":\"原文误识词\",\"right\":"
              "\"标准术语\"}]}");
    EXPECT_EQ(show(overviewSummaryPrompt({}, noScene())),
              "你是专业技术文档主编。以下是整场录音按时间段提炼的分段纪要，请汇总生成整场记录的总标"
              "题（title，10~24字，准确概括主题）、全局核心摘要（overview，80~"
              "220字，连贯交代背景与核心脉络）以及 3~6 "
              "条关键结论或核心要点（takeaways）。所有专业术语必须严格使用【权威术语表】中的正确写"
              "法，严禁虚构未出现的内容。输出 "
              "JSON：{\"title\":\"总标题\",\"overview\":\"全局核心摘要\",\"takeaways\":["
              "\"核心结论1\",\"核心结论2\"]}");
}

TEST(PromptsTest, ClausesFollowTheBaseTextInOrder) {
    const QStringList terms{QStringLiteral("LiteLLM <= Light M"), QStringLiteral("# comment"),
                            QStringLiteral("litellm <= Lite LLM, light m"),
                            QStringLiteral("Kubernetes")};
    const QString merged =
        QStringLiteral("LiteLLM（常见误识/同音：Light M / Lite LLM）、Kubernetes");
    const QString correctionTail = QStringLiteral(
        "。句中发音、拼写或误识别名与表中词相近的，应修正为表中标准术语写法（不含括号注释）。");
    const QString extractionLead =
        QStringLiteral("用户已确认的术语表（仅用于纠正写法：文本中的术语与表中词或误识别名发音/拼写"
                       "相近时，按表中标准写法输出；表中未在文本出现的词一律不要输出）：");

    struct Case {
        const char* name;
        std::function<QString()> build;
        std::function<QString()> base;
        QString tail;
    };
    const auto correction = [](QStringList t, QString s) {
        return [=] { return correctionPrompt(t, s); };
    };
    const auto extraction = [](QStringList t, QString s) {
        return [=] { return termExtractionPrompt(t, s); };
    };
    const auto chunk = [](QStringList l, QString s) {
        return [=] { return chunkSummaryPrompt(l, s); };
    };
    const auto overview = [](QStringList l, QString s) {
        return [=] { return overviewSummaryPrompt(l, s); };
    };
    const auto correctionBase = correction({}, {});
    const auto extractionBase = extraction({}, {});
    const auto chunkBase = chunk({}, {});
    const auto overviewBase = overview({}, {});

    const std::vector<Case> cases{
        {"scene only, appended with no separator", correction({}, QStringLiteral("AI 基础设施")),
         correctionBase,
         QStringLiteral("当前场景背景（据此判断词义、选择对应领域的正确术语）：AI 基础设施。")},
        {"a scene of spaces is not empty", correction({}, QStringLiteral("  ")), correctionBase,
         QStringLiteral("当前场景背景（据此判断词义、选择对应领域的正确术语）：  。")},
        {"only comment lines still add the clause",
         correction({QStringLiteral("# a"), QStringLiteral("   ")}, {}), correctionBase,
         QStringLiteral("用户确认的真实术语表：") + correctionTail},
        {"scene, then merged entries", correction(terms, QStringLiteral("S")), correctionBase,
         QStringLiteral("当前场景背景（据此判断词义、选择对应领域的正确术语）：S。") +
             QStringLiteral("用户确认的真实术语表：") + merged + correctionTail},
        {"extraction with scene and terms", extraction(terms, QStringLiteral("S")), extractionBase,
         QStringLiteral("当前讨论领域与场景背景：S。") + extractionLead + merged +
             QStringLiteral("。")},
        {"summary labels joined as given",
         chunk({QStringLiteral("A（x）"), QStringLiteral("B")}, QStringLiteral("S")), chunkBase,
         QStringLiteral("\n当前场景背景：S。\n【权威术语表】：A（x）；B。")},
        {"overview with labels only", overview({QStringLiteral("A")}, {}), overviewBase,
         QStringLiteral("\n【权威术语表】：A。")},
        {"overview with nothing", overview({}, {}), overviewBase, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(c.build()), show(c.base() + c.tail)) << c.name;
    }
}

TEST(PromptsTest, CorrectionUserMessage) {
    const QString s = QStringLiteral("我们用 Light M 做网关");
    EXPECT_EQ(correctionUserMessage(s, std::nullopt), s);
    EXPECT_EQ(
        show(correctionUserMessage(s, QString())),
        show(QStringLiteral("前文上下文（仅供参考，帮助判断词义，不要输出）：\n\n待修正句子：") +
             s));
    EXPECT_EQ(show(correctionUserMessage(s, QStringLiteral("前一句"))),
              show(QStringLiteral(
                       "前文上下文（仅供参考，帮助判断词义，不要输出）：前一句\n\n待修正句子：") +
                   s));
}

TEST(PromptsTest, ExtractJSONPayloadCutsOutTheObject) {
    struct Case {
        const char* name;
        QString reply;
        QString expected;
    };
    const QString obj = QStringLiteral(R"({"terms":[]})");
    const std::vector<Case> cases{
        {"bare", obj, obj},
        {"white space around", QStringLiteral(" \n") + obj + QStringLiteral("\n\t"), obj},
        {"fenced with a language word", QStringLiteral("```json\n") + obj + QStringLiteral("\n```"),
         obj},
        {"fenced, text after the fence",
         QStringLiteral("```\n") + obj + QStringLiteral("\n```\n希望有帮助"), obj},
        {"prose before and after", QStringLiteral("结果如下：") + obj + QStringLiteral("。以上。"),
         obj},
        {"starts with a brace, prose after it: whole", obj + QStringLiteral(" 注意}之后"),
         obj + QStringLiteral(" 注意}之后")},
        {"no brace at all: whole", QStringLiteral("没有术语"), QStringLiteral("没有术语")},
        {"closing brace before opening brace: whole", QStringLiteral("a } b { c"),
         QStringLiteral("a } b { c")},
        {"opening fence without a closing one: unfenced", QStringLiteral("```json\n") + obj, obj},
        {"a fence with no line after it: unfenced",
         QStringLiteral("```") + obj + QStringLiteral("```"), obj},
        // CR LF is one character, so the first line feed of its own is the
        // one after the object: nothing lies between it and the fence.
        {"CR LF is not a line feed", QStringLiteral("```json\r\n") + obj + QStringLiteral("\n```"),
         QString()},
    };
    for (const Case& c : cases) {
        const auto got = extractJSONPayload(c.reply);
        ASSERT_TRUE(got.has_value()) << c.name;
        EXPECT_EQ(got->toStdString(), c.expected.toStdString()) << c.name;
    }
    // An unpaired surrogate has no UTF-8 form.
    EXPECT_FALSE(
        extractJSONPayload(QStringLiteral("{\"a\":\"") + QChar(0xD800) + QStringLiteral("\"}")));
}
