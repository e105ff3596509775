#pragma once

#include "data/HTMLExportSavePanel.h"

#include <functional>
#include <optional>

// The export's save dialog, asynchronous: the answer (none when cancelled)
// arrives through the callback on the main thread; nothing spins a nested
// event loop.
class SaveDialogPort {
public:
    using Done = std::function<void(std::optional<HTMLExporter::SavePanelAnswer> answer)>;
    virtual ~SaveDialogPort() = default;
    virtual void present(const HTMLExporter::SavePanelRequest& request, Done done) = 0;
};
