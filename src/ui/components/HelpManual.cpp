#include "ui/components/HelpManual.h"

#include "data/ServiceBaseURL.h"

namespace HelpManual {

QUrl url(const QUrl& base) {
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    url.setPath(path + QStringLiteral("manual.html"));
    return url;
}

QUrl url() {
    return url(ServiceBaseURL::serviceBaseURL());
}

} // namespace HelpManual
