#pragma once
// The program's command table for the tests of the enabling rules: the program
// is started once per test suite, on a home folder of its own, and closed after
// the suite. UpdateCommand answers from the rules the program registered.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "game/commands/CommandRegistry.h"
#include "tests/kestrivandole/AppFixture.h"

class ProgramCommandTable : public testing::Test {
protected:
    static void SetUpTestSuite() {
        program_ = std::make_unique<Program>();
        BeginScriptedTest(program_->clock);
        program_->started = StartedForTest(program_->app, program_->clock);
    }
    static void TearDownTestSuite() {
        CloseAfterScriptedTest(program_->app);
        program_.reset();
    }
    void SetUp() override { ASSERT_TRUE(program_->started) << "the program did not start"; }

    static const commands::CommandRegistry& Registry() { return program_->app.Commands().Registry(); }
    static std::optional<commands::CommandUpdate> UpdateCommand(int id, commands::CommandState& state) {
        return commands::UpdateCommand(Registry(), id, state);
    }

private:
    struct Program {
        TempHome home{"commandtable"};
        ui::FakeClock clock;
        KestrivandoleApp app;
        bool started = false;
    };
    static inline std::unique_ptr<Program> program_;
};
