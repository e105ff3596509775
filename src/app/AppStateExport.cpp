/*
 * Gives these export methods empty bodies: a call returns at once, ignores its arguments and
 * changes nothing.
 */
#include "app/AppState.h"


void AppState::copyMarkdownToClipboard(const std::optional<SavedSession>&) {}
void AppState::exportStructuredHTML(const std::optional<SavedSession>&) {}
void AppState::startHTMLExport(const std::optional<SavedSession>&, const HTMLExporter::SaveChoice&) {}
void AppState::writeHTMLExport(const SavedSession&, const std::optional<SessionSummary>&, const QString&, const HTMLExporter::SaveChoice&, const std::optional<QString>&) {}
void AppState::skipSummaryAndExport() {}
void AppState::cancelHTMLExport() {}
