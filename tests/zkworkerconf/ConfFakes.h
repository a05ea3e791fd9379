#pragma once
// A service manager and a service link that record what the utility asks, and
// small helpers the utility's tests share.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ZKWorker/ServiceStatusBlock.h"
#include "ZKWorker/ZKWorkerConf/ConfApp.h"
#include "tests/support/TempFolder.h"

struct FakeServiceManager : IServiceManager {
    bool available = true;
    ServiceState state = ServiceState::NotInstalled;
    bool failInstall = false, failStop = false, failRemove = false;
    std::vector<std::string> calls;
    std::string installedProgram;
    int autoStart = -1;

    bool Available() override { return available; }
    ServiceState QueryState() override { return available ? state : ServiceState::ManagerUnavailable; }
    bool Install(const std::string& program, const std::string&, bool a) override {
        calls.push_back(a ? "install auto" : "install demand");
        if (failInstall) return false;
        installedProgram = program;
        autoStart = a;
        state = ServiceState::Stopped;
        return true;
    }
    bool SetAutoStart(bool a) override {
        calls.push_back(a ? "auto" : "demand");
        autoStart = a;
        return true;
    }
    bool Start() override {
        calls.push_back("start");
        state = ServiceState::Running;
        return true;
    }
    bool Stop() override {
        calls.push_back("stop");
        if (failStop) return false;
        state = ServiceState::Stopped;
        return true;
    }
    bool Remove() override {
        calls.push_back("remove");
        if (failRemove) return false;
        state = ServiceState::NotInstalled;
        return true;
    }
};

struct FakeServiceLink : IServiceLink {
    CommandResult mode = CommandResult::Answered;
    std::vector<int32_t> commands;
    std::vector<int32_t> arguments;
    std::function<void(uint8_t*)> answer;
    CommandResult Send(uint8_t* block) override {
        int32_t c, a;
        std::memcpy(&c, block, 4);
        std::memcpy(&a, block + kStatusArgumentOffset, 4);
        commands.push_back(c);
        arguments.push_back(a);
        if (mode == CommandResult::Answered && answer) answer(block);
        return mode;
    }
};

// A fresh program folder per test.
using testsupport::TempFolder;

using testsupport::ReadBytes;
