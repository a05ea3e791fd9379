#pragma once
// Headless Chromium with one page, driven over the browser's debugging protocol
// (JSON messages over a pipe on descriptors 3 and 4): open a page, evaluate
// script in it. scripts/setup installs the browser.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

inline constexpr const char* kChromium = "/usr/bin/chromium";

// One browser with one page, driven over the debugging pipe.
class HeadlessBrowser {
public:
    explicit HeadlessBrowser(const std::string& profile) {
        int toBrowser[2], fromBrowser[2];
        if (::pipe(toBrowser) != 0 || ::pipe(fromBrowser) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toBrowser[0], 3);
        posix_spawn_file_actions_adddup2(&actions, fromBrowser[1], 4);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string dataDir = "--user-data-dir=" + profile;
        // Only what the page needs: no extensions, updates or background traffic.
        std::vector<std::string> args = {kChromium,
                                         "--headless=new",
                                         "--no-sandbox",
                                         "--disable-gpu",
                                         "--no-first-run",
                                         "--no-default-browser-check",
                                         "--disable-extensions",
                                         "--disable-component-extensions-with-background-pages",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-dev-shm-usage",
                                         "--mute-audio",
                                         "--window-size=800,600",
                                         "--remote-debugging-pipe",
                                         dataDir,
                                         "about:blank"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, kChromium, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toBrowser[0]);
        ::close(fromBrowser[1]);
        out_ = toBrowser[1];
        in_ = fromBrowser[0];
    }
    ~HeadlessBrowser() {
        if (out_ >= 0) ::close(out_);
        if (in_ >= 0) ::close(in_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Opens a page, attaches to it and loads url; true once the page's load
    // event has fired.
    bool Open(const std::string& url) {
        std::string answer;
        if (!Call("Target.createTarget", "{\"url\":\"about:blank\"}", "", answer)) return false;
        const std::string target = StringField(answer, "targetId");
        if (target.empty() ||
            !Call("Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}", "", answer))
            return false;
        session_ = StringField(answer, "sessionId");
        if (session_.empty() || !Call("Page.enable", "{}", session_, answer) ||
            !Call("Page.navigate", "{\"url\":\"" + url + "\"}", session_, answer))
            return false;
        for (std::string event; ReadMessage(event);)
            if (event.find("\"method\":\"Page.loadEventFired\"") != std::string::npos) return true;
        return false;
    }

    // Evaluates a script expression in the page that gives (or promises) a
    // string; the string, or "error: ..." when the call failed.
    std::string Evaluate(const std::string& expression) {
        std::string answer;
        const std::string params =
            "{\"expression\":" + Quote(expression) + ",\"awaitPromise\":true,\"returnByValue\":true}";
        if (!Call("Runtime.evaluate", params, session_, answer)) return "error: no answer";
        if (answer.find("\"exceptionDetails\"") != std::string::npos) return "error: " + answer;
        return StringField(answer, "value");
    }

private:
    static std::string Quote(const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') out.push_back('\\');
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out.push_back(c);
        }
        return out + "\"";
    }
    // The first "name":"value" string in a message (escapes kept as written).
    static std::string StringField(const std::string& message, const std::string& name) {
        const std::string key = "\"" + name + "\":\"";
        const size_t p = message.find(key);
        if (p == std::string::npos) return {};
        std::string out;
        for (size_t i = p + key.size(); i < message.size() && message[i] != '"'; ++i) {
            if (message[i] == '\\' && i + 1 < message.size()) ++i;
            out.push_back(message[i]);
        }
        return out;
    }

    bool Call(const std::string& method, const std::string& params, const std::string& session, std::string& answer) {
        if (pid_ <= 0) return false;
        const int id = ++lastId_;
        std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
        if (!session.empty()) message += ",\"sessionId\":\"" + session + "\"";
        message += "}";
        message.push_back('\0');
        if (::write(out_, message.data(), message.size()) != static_cast<ssize_t>(message.size())) return false;
        const std::string idKey = "{\"id\":" + std::to_string(id) + ",";
        for (;;) {
            std::string reply;
            if (!ReadMessage(reply)) return false;
            if (reply.compare(0, idKey.size(), idKey) == 0) {
                answer = std::move(reply);
                return answer.find("\"error\":{") == std::string::npos ||
                       answer.find("\"result\":") != std::string::npos;
            }
        }
    }

    // One NUL-terminated message; events in between are read past by the caller.
    // The guard of 60 s only keeps a broken browser from hanging the run.
    bool ReadMessage(std::string& message) {
        for (;;) {
            const size_t end = buffer_.find('\0');
            if (end != std::string::npos) {
                message = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            pollfd p{in_, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) return false;
            char chunk[65536];
            const ssize_t n = ::read(in_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1, in_ = -1;
    int lastId_ = 0;
    std::string buffer_;
    std::string session_;
};

// A promise of the value of probe (a script expression giving a string, empty
// while not yet there), asked every 10 ms until it is non-empty.
inline std::string WhenReady(const std::string& probe) {
    return "new Promise(function (done) {\n"
           "  function look() {\n"
           "    var v = (function () { " +
           probe +
           " })();\n"
           "    if (v) done(v); else setTimeout(look, 10);\n"
           "  }\n"
           "  look();\n"
           "})";
}

} // namespace testsupport
