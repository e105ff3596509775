#include "support/TranscriptionEndpoint.h"

#include <httplib.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Debian's interpreter: the one that sees python3-pocketsphinx.
const QString python = QStringLiteral("/usr/bin/python3");

QString script() {
    return QStringLiteral(QUILLMERE_TEST_SUPPORT_DIR "/transcription_endpoint.py");
}

// Loading the recogniser takes a few seconds, many more on a busy machine.
constexpr int startTimeoutMs = 120000;

} // namespace

std::optional<QString> TranscriptionEndpoint::unavailableReason() {
    if (!QFileInfo(python).isExecutable()) {
        return QStringLiteral("%1 is missing (Debian package python3)").arg(python);
    }
    QProcess probe;
    probe.start(python,
                {QStringLiteral("-c"),
                 QStringLiteral("import os, pocketsphinx; "
                                "assert os.path.isfile(os.path.join(pocketsphinx.get_model_path(), "
                                "'en-us.lm.bin'))")});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        return QStringLiteral(
            "the recogniser is missing: python3-pocketsphinx and pocketsphinx-en-us "
            "(scripts/apt-packages.txt)");
    }
    return std::nullopt;
}

bool TranscriptionEndpoint::start(const Options& options, QString* why) {
    stop();
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
        *why = QStringLiteral("no temporary folder for the request log");
        return false;
    }
    QStringList arguments{script(), QStringLiteral("--log"),
                          dir_->filePath(QStringLiteral("requests.jsonl"))};
    if (options.secondsPerSecond > 0) {
        arguments << QStringLiteral("--seconds-per-second")
                  << QString::number(options.secondsPerSecond);
    }
    if (options.failStatus != 0) {
        arguments << QStringLiteral("--fail-status") << QString::number(options.failStatus);
    }
    if (options.refuse) {
        arguments << QStringLiteral("--refuse");
    }
    if (options.port != 0) {
        arguments << QStringLiteral("--port") << QString::number(options.port);
    }
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->start(python, arguments);
    if (!process_->waitForStarted(10000)) {
        *why = QStringLiteral("the endpoint did not start: ") + process_->errorString();
        return false;
    }

    static const QRegularExpression listening(
        QStringLiteral(R"(listening on http://127\.0\.0\.1:(\d+))"));
    QByteArray output;
    QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired()) {
        if (process_->canReadLine() || process_->waitForReadyRead(200)) {
            output += process_->readAllStandardOutput();
            if (const auto match = listening.match(QString::fromUtf8(output)); match.hasMatch()) {
                port_ = quint16(match.captured(1).toUInt());
                return true;
            }
        }
        if (process_->state() == QProcess::NotRunning) {
            break;
        }
    }
    *why = QStringLiteral("the endpoint did not come up: ") + QString::fromUtf8(output) +
           QString::fromUtf8(process_->readAllStandardError());
    stop();
    return false;
}

void TranscriptionEndpoint::stop() {
    if (process_) {
        if (process_->state() != QProcess::NotRunning) {
            process_->terminate();
            if (!process_->waitForFinished(5000)) {
                process_->kill();
                process_->waitForFinished(5000);
            }
        }
        process_.reset();
    }
    port_ = 0;
}

QString TranscriptionEndpoint::baseAddress() const {
    return QStringLiteral("http://127.0.0.1:%1/v1").arg(port_);
}

QList<TranscriptionEndpoint::Request> TranscriptionEndpoint::requests() const {
    QList<Request> requests;
    if (!dir_) {
        return requests;
    }
    QFile log(dir_->filePath(QStringLiteral("requests.jsonl")));
    if (!log.open(QIODevice::ReadOnly)) {
        return requests;
    }
    // A line still being written has no line end yet; it is read next time.
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty()) {
            continue;
        }
        requests.append(Request{
            .received = o.value(QStringLiteral("received")).toDouble(),
            .answered = o.value(QStringLiteral("answered")).toDouble(),
            .audioSeconds = o.value(QStringLiteral("audio_seconds")).toDouble(),
            .status = o.value(QStringLiteral("status")).toInt(),
            .text = o.value(QStringLiteral("text")).toString(),
            .model = o.value(QStringLiteral("model")).toString(),
            .language = o.value(QStringLiteral("language")).toString(),
            .prompt = o.value(QStringLiteral("prompt")).toString(),
        });
    }
    return requests;
}

bool TranscriptionEndpoint::control(std::optional<double> secondsPerSecond,
                                    std::optional<int> failStatus) const {
    QJsonObject changes;
    if (secondsPerSecond) {
        changes.insert(QStringLiteral("seconds_per_second"), *secondsPerSecond);
    }
    if (failStatus) {
        changes.insert(QStringLiteral("fail_status"), *failStatus);
    }
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    const auto result =
        client.Post("/control", QJsonDocument(changes).toJson().toStdString(), "application/json");
    return result && result->status == 200;
}
