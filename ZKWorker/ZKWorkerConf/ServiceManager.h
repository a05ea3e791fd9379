#pragma once
// The service manager as the configuration utility sees it: is the service
// registered, in which state, and register, start, stop, change the start type,
// remove. The real one drives systemd; tests give a fake.
#include <string>
#include <vector>

enum class ServiceState { ManagerUnavailable, NotInstalled, Stopped, StartPending, StopPending, Running, Unknown };

class IServiceManager {
public:
    virtual ~IServiceManager() = default;
    // False when the manager cannot be reached at all.
    virtual bool Available() = 0;
    virtual ServiceState QueryState() = 0;
    // Registers the service for program (auto start or on demand). False on failure.
    virtual bool Install(const std::string& programPath, const std::string& description, bool autoStart) = 0;
    virtual bool SetAutoStart(bool autoStart) = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    // Removes the registration (a running service is stopped by the caller first).
    virtual bool Remove() = 0;
};

// systemd: the unit "zkworker.service". A unit installed with the package is used
// as it is; otherwise Install writes one to unitDir. systemctl is started with
// posix_spawn and a fixed argument vector, never through a shell.
class SystemdServiceManager final : public IServiceManager {
public:
    explicit SystemdServiceManager(std::string unitDir = "/etc/systemd/system",
                                   std::string unitName = "zkworker.service");

    bool Available() override;
    ServiceState QueryState() override;
    bool Install(const std::string& programPath, const std::string& description, bool autoStart) override;
    bool SetAutoStart(bool autoStart) override;
    bool Start() override;
    bool Stop() override;
    bool Remove() override;

    // The unit file text for a program (ExecStart quoted for systemd).
    static std::string UnitText(const std::string& programPath, const std::string& description);
    // Maps the "ActiveState" and "LoadState" values of systemctl show.
    static ServiceState MapState(const std::string& loadState, const std::string& activeState);

private:
    // Runs systemctl with args; output receives its standard output. The exit status.
    int Systemctl(const std::vector<std::string>& args, std::string* output = nullptr);

    std::string unitDir_;
    std::string unitName_;
};

// Starts a program with a fixed argument vector and does not wait for it. False
// when it could not be started.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& args);
// Runs a program and waits; output receives its standard output. The exit status,
// or -1 when it could not be started.
int SpawnAndWait(const std::string& program, const std::vector<std::string>& args, std::string* output);
