#pragma once

// The program's real windows on an application state of fakes: the desktop
// shell made and attached as main makes it, and shut down before the state
// goes, as at exit. The window tests, offscreen and on the X desktop, start
// from here; `Base` is ::testing::Test or a TestWithParam.
#include "AppHarness.h"
#include "ui/shell/DesktopShell.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

template <typename Base = ::testing::Test> class ShellFixture : public Base {
protected:
    // Makes the state with the shell as its windows (`adjust` may change the
    // environment further), lets `seed` set what the windows show first,
    // then attaches the shell.
    AppState& makeWithShell(DesktopShell::Options options = {.useTray = false},
                            const std::function<void(AppEnvironment&)>& adjust = {},
                            const std::function<void(AppState&)>& seed = {}) {
        shell = std::make_shared<DesktopShell>(options);
        state = &harness.make([&](AppEnvironment& env) {
            env.shell = shell;
            if (adjust) {
                adjust(env);
            }
        });
        if (seed) {
            seed(*state);
        }
        shell->attach(state->viewParts());
        return *state;
    }

    void TearDown() override {
        if (shell) {
            shell->shutDown();
        }
        harness.destroy();
    }

    AppHarness harness;
    std::shared_ptr<DesktopShell> shell;
    AppState* state = nullptr;
};
