#pragma once

#include "app/AppState.h"
#include "audio/ASREngine.h"
#include "llm/TermExplainer.h"

#include <memory>

// Puts session workers into a state whose own start is not under test, so a
// test can watch what the state hands them. One definition for every test
// program: add what you need here rather than a second class of this name.
class AppStateTestAccess {
public:
    static void setEngine(AppState& state, std::shared_ptr<ASREngine> engine) {
        state.engine_ = std::move(engine);
    }
    // Installs the explainer as a session would and brings its defer flag up
    // to date.
    static void setExplainer(AppState& state, std::shared_ptr<TermExplainer> explainer) {
        state.explainer_ = std::move(explainer);
        state.updateExplainerDeferFlag();
    }
    static void updateExplainerDeferFlag(AppState& state) { state.updateExplainerDeferFlag(); }
    // What a rebuild of the model client does to the generation.
    static void bumpLLMGeneration(AppState& state) { ++state.llmGeneration_; }
};
