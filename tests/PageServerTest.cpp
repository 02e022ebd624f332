// The page's server (web/serve.mjs, what ./scripts/web.sh serve runs): every
// request gets a status and the server goes on, and only the page's own files
// are served, whatever the path's spelling.
#include "support/ProbedProgram.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// 127.0.0.1:port (0: any free port, when binding).
sockaddr_in Loopback(int port = 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binds `fd` to a free loopback port and gives its number, or 0.
int BindToFreePort(int fd) {
    sockaddr_in address = Loopback();
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// A port nobody listens on now (the server takes it a moment later).
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int port = BindToFreePort(fd);
    close(fd);
    return port;
}

// Sends `request` as it is and reads the answer until the server closes the
// connection; "" when nothing could be connected or read.
std::string Exchange(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        for (size_t sent = 0; sent < request.size();) {
            const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        // Nothing more comes: a request cut short is then known to be cut short.
        shutdown(fd, SHUT_WR);
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

// The status of an answer's first line, or 0.
int Status(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string Header(const std::string& answer, const std::string& name) {
    const std::string key = "\r\n" + name + ": ";
    const auto at = answer.find(key);
    if (at == std::string::npos)
        return "";
    const auto start = at + key.size();
    return answer.substr(start, answer.find("\r\n", start) - start);
}

std::string Body(const std::string& answer) {
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

std::string Get(const std::string& target, const std::string& method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// Bytes a TLS client would send first, a zero byte among them, and no HTTP.
constexpr char kGarbage[] = "\x16\x03\x01\x02\x00 not HTTP at all\r\n\r\n";

struct RequestCase {
    const char* what;
    std::string request;
    int status;
    // For a 200: the file whose bytes come back ("" for a HEAD, which has none).
    const char* file = "";
};

TEST(PageServer, AnswersEveryRequestWithAStatusAndServesOnlyThePagesFiles) {
    REQUIRE_TOOL(kNode);
    const TempDir folder;
    for (const char* name : {"index.html", "program.js", "program.wasm", "program.data"})
        folder.Write(name, std::string("the bytes of ") + name);
    // What a build folder holds beside the page, and must not be served.
    folder.Write("test/index.html", "the tests' page");
    folder.Write("node/package.json", "{}");
    folder.Write("stage/res/shaders/Basic.shader", "#shader vertex");
    const std::vector<RequestCase> cases = {
        {"the page", Get("/"), 200, "index.html"},
        {"each of its files", Get("/program.js"), 200, "program.js"},
        {"with a query", Get("/program.wasm?v=1"), 200, "program.wasm"},
        {"an escaped name", Get("/program%2Edata"), 200, "program.data"},
        {"HEAD", Get("/index.html", "HEAD"), 200},
        {"two slashes", Get("//"), 404},
        {"a broken escape", Get("/%"), 400},
        {"a cut UTF-8 escape", Get("/%E0%A4%A"), 400},
        {"dot-dot", Get("/../README.md"), 404},
        {"escaped dot-dot", Get("/%2e%2e/%2e%2e/etc/passwd"), 404},
        {"escaped slash", Get("/..%2f..%2fetc%2fpasswd"), 404},
        {"backslashes", Get("/..\\..\\etc\\passwd"), 404},
        {"the tests' page", Get("/test/index.html"), 404},
        {"the build's node folder", Get("/node/package.json"), 404},
        {"the staged shader file", Get("/stage/res/shaders/Basic.shader"), 404},
        {"an absolute URL", Get("http://127.0.0.1/index.html"), 400},
        {"a path of 100 KB", Get("/" + std::string(100000, 'a')), 431},
        {"POST", Get("/", "POST"), 405},
        {"DELETE", Get("/index.html", "DELETE"), 405},
        {"a method HTTP does not have", Get("/", "BREW"), 400},
        {"garbage", std::string(kGarbage, sizeof kGarbage - 1), 400},
        {"a request cut short", "GET /index.html HTTP/1.1\r\nHost: 127.", 400},
    };

    const int port = FreePort();
    ASSERT_GT(port, 0);
    RunOptions server;
    server.executable = kNode.path;
    server.arguments = {QUILVANE_SOURCE_DIR "/web/serve.mjs", folder.Path(), std::to_string(port)};
    server.timeout = std::chrono::seconds(180);
    std::vector<std::string> answers;
    std::string afterwards;
    server.whileRunning = [&](pid_t pid) {
        // Node can take seconds to start on a busy machine: wait as long as it takes, within reason.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && Exchange(port, Get("/")).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const RequestCase& c : cases)
            answers.push_back(Exchange(port, c.request));
        afterwards = Exchange(port, Get("/"));
        kill(pid, SIGTERM);
    };
    const RunResult run = RunProgram(server);
    EXPECT_EQ(run.signal, SIGTERM) << "the server ended before it was stopped: " << run;

    ASSERT_EQ(answers.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const RequestCase& c = cases[i];
        const std::string& answer = answers[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Status(answer), c.status) << answer.substr(0, 200);
        const std::string body = Body(answer);
        if (c.request.rfind("HEAD ", 0) == 0) {
            // The length a GET would be sent, and no body.
            EXPECT_EQ(Header(answer, "Content-Length"),
                      std::to_string(std::string("the bytes of index.html").size()));
            EXPECT_EQ(body, "");
        } else {
            EXPECT_EQ(Header(answer, "Content-Length"), std::to_string(body.size()));
        }
        if (*c.file) {
            EXPECT_EQ(body, std::string("the bytes of ") + c.file);
        }
        if (c.status == 405) {
            EXPECT_EQ(Header(answer, "Allow"), "GET, HEAD");
        }
    }
    EXPECT_EQ(Status(afterwards), 200) << "the server did not go on after those requests";
}

TEST(PageServer, SaysInOneLineThatItsPortIsTaken) {
    REQUIRE_TOOL(kNode);
    const TempDir folder;
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    const int port = BindToFreePort(taken);
    ASSERT_GT(port, 0);
    ASSERT_EQ(listen(taken, 1), 0);

    RunOptions server;
    server.executable = kNode.path;
    server.arguments = {QUILVANE_SOURCE_DIR "/web/serve.mjs", folder.Path(), std::to_string(port)};
    const RunResult run = RunProgram(server);
    close(taken);
    EXPECT_EQ(run.exitStatus, 1) << run;
    EXPECT_EQ(run.err, "Port " + std::to_string(port) +
                           " on 127.0.0.1 is in use: choose another, for example " +
                           "./scripts/web.sh serve " + std::to_string(port + 1) + "\n");
}

} // namespace
