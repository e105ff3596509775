#include "data/ExportPageAssetData.h"
#include "data/HTMLExporter.h"

namespace HTMLExporter {

QString pageStylesheet() {
    static const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(ExportPageAssetData::stylesheet));
    return text;
}

QString pageScript() {
    static const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(ExportPageAssetData::script));
    return text;
}

} // namespace HTMLExporter
