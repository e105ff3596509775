#include "support/Speech.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

namespace Speech {

namespace {

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Trims to the first and last 10 ms window whose RMS is clearly above the
// noise floor of synthetic silence.
std::vector<float> trimmed(const std::vector<float>& s) {
    constexpr std::size_t window = sampleRate / 100;
    auto loud = [&](std::size_t at) {
        double sum = 0;
        const std::size_t end = std::min(at + window, s.size());
        for (std::size_t i = at; i < end; ++i) {
            sum += double(s[i]) * s[i];
        }
        return std::sqrt(sum / double(end - at)) > 0.01;
    };
    std::size_t first = 0;
    while (first + window <= s.size() && !loud(first)) {
        first += window;
    }
    std::size_t last = s.size() >= window ? s.size() - window : 0;
    while (last > first && !loud(last)) {
        last -= window;
    }
    if (first >= s.size()) {
        return {};
    }
    return {s.begin() + std::ptrdiff_t(first),
            s.begin() + std::ptrdiff_t(std::min(last + window, s.size()))};
}

} // namespace

std::optional<std::vector<float>> say(const QString& text, const QString& voice,
                                      int wordsPerMinute) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return std::nullopt;
    }
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString raw = dir.filePath(QStringLiteral("speech.f32"));
    QStringList arguments{QStringLiteral("-v"), voice, QStringLiteral("-w"), wav};
    if (wordsPerMinute > 0) {
        arguments << QStringLiteral("-s") << QString::number(wordsPerMinute);
    }
    if (!run(QStringLiteral("espeak-ng"), arguments << QStringLiteral("--") << text)) {
        return std::nullopt;
    }
    if (!run(QStringLiteral("sox"),
             {wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
              QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-e"),
              QStringLiteral("floating-point"), QStringLiteral("-t"), QStringLiteral("raw"),
              raw})) {
        return std::nullopt;
    }
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    auto speech = trimmed(samples);
    if (speech.empty()) {
        return std::nullopt;
    }
    return speech;
}

std::vector<float> silence(double seconds) {
    return std::vector<float>(std::size_t(std::lround(seconds * sampleRate)), 0.0f);
}

std::pair<double, double> append(std::vector<float>& track, const std::vector<float>& part) {
    const double start = double(track.size()) / sampleRate;
    track.insert(track.end(), part.begin(), part.end());
    return {start, double(track.size()) / sampleRate};
}

} // namespace Speech
