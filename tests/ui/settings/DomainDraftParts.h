#pragma once

#include "AppHarness.h"
#include "ui/settings/DomainDraft.h"

// What the domain tab hands its draft: the parts of the state it shows.
inline void handParts(DomainDraft& draft, AppState& state) {
    draft.setDomain(state.domain());
    draft.setSession(state.session());
    draft.setDesktop(state.desktop());
}
