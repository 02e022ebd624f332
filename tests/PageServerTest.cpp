// The page's server (web/serve.mjs, what ./scripts/web.sh serve runs) keeps
// what the project promises of it; the libraries it is made of (serve-static,
// send) test the rest: it serves its folder and nothing else, answers
// conditional requests and gzips each file once, holds little for clients that
// never read, makes room for a new connection by closing the one idle longest,
// answers pipelined requests up to its limit, closes every file of
// a connection that goes, serves each file whole while a rebuild turns its
// folder, and says what went wrong in one line or a status, never a trace.
#include "support/Browsers.h"
#include "support/ProbedProgram.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sstream>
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
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
}

// Sends `request` on the connected `fd` and reads one answer (its headers and
// Content-Length bytes), leaving the connection open; "" when none came.
std::string ExchangeKeepingOpen(int fd, const std::string& request) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return "";
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        answer.append(buffer, static_cast<size_t>(n));
        const auto end = answer.find("\r\n\r\n");
        const auto length = answer.find("\r\nContent-Length: ");
        if (end != std::string::npos && length != std::string::npos && length < end &&
            answer.size() >= end + 4 + std::stoul(answer.substr(length + 18)))
            break;
    }
    return answer;
}

// Whether the server has closed `fd` by now: a read that gives nothing, or a
// reset, where an open connection would have nothing to read yet.
bool ClosedByServer(int fd) {
    char byte = 0;
    const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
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

// The process of the server WithServer started.
pid_t s_ServerPid = 0;

// The server (node web/serve.mjs FOLDER PORT) for the length of `use`, which is
// given its port once it answers; then it is stopped.
// FILE_LIMIT, when given, is the server's limit of open descriptors (ulimit -n).
void WithServer(const std::string& folder, const std::function<void(int port)>& use, int fileLimit = 0) {
    const int port = FreePort();
    ASSERT_GT(port, 0);
    RunOptions server;
    server.executable = kNode.path;
    server.arguments = {QUILVANE_SOURCE_DIR "/web/serve.mjs", folder, std::to_string(port)};
    if (fileLimit > 0) {
        server.arguments.insert(
            server.arguments.begin(),
            {"-c", "ulimit -n " + std::to_string(fileLimit) + " && exec \"$0\" \"$@\"", kNode.path});
        server.executable = "/bin/sh";
    }
    server.timeout = std::chrono::seconds(240);
    server.whileRunning = [&](pid_t pid) {
        // Node can take seconds to start on a busy machine: wait as long as it takes, within reason.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && Exchange(port, Get("/")).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s_ServerPid = pid;
        use(port);
        kill(pid, SIGTERM);
    };
    const RunResult run = RunProgram(server);
    EXPECT_EQ(run.signal, SIGTERM) << "the server ended before it was stopped: " << run;
}

#define REQUIRE_SERVER()                                                                                     \
    do {                                                                                                     \
        REQUIRE_SCRIPT_BUILD("QUILVANE_WEB_DIR", "web", "./scripts/web.sh");                                 \
        REQUIRE_TOOL(kNode);                                                                                 \
    } while (false)

long ResidentKiB(pid_t pid) {
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

struct RequestCase {
    const char* what;
    std::string request;
    int status;
    // For a 200: the file whose bytes come back ("" for a HEAD, which has none).
    const char* file = "";
};

TEST(PageServer, ServesTheFilesOfItsFolderAndNothingElse) {
    REQUIRE_SERVER();
    const TempDir folder;
    for (const char* name : {"page/index.html", "page/program.js"})
        folder.Write(name, std::string("the bytes of ") + name);
    folder.Write("secret.txt", "outside the page's folder");
    const std::vector<RequestCase> cases = {
        {"the page", Get("/"), 200, "page/index.html"},
        {"one of its files", Get("/program.js?v=1"), 200, "page/program.js"},
        {"HEAD", Get("/index.html", "HEAD"), 200},
        {"a file that is not there", Get("/program.wasm"), 404},
        {"dot-dot", Get("/../secret.txt"), 0},
        {"escaped dot-dot", Get("/%2e%2e/secret.txt"), 0},
        {"escaped slash", Get("/..%2fsecret.txt"), 0},
    };
    std::vector<std::string> answers;
    WithServer(folder.Path() + "/page", [&](int port) {
        for (const RequestCase& c : cases)
            answers.push_back(Exchange(port, c.request));
    });
    ASSERT_EQ(answers.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string& answer = answers[i];
        if (cases[i].status == 0) {
            EXPECT_GE(Status(answer), 400) << answer.substr(0, 200);
            EXPECT_EQ(answer.find("outside the page's folder"), std::string::npos);
            continue;
        }
        EXPECT_EQ(Status(answer), cases[i].status) << answer.substr(0, 200);
        if (*cases[i].file) {
            EXPECT_EQ(Body(answer), std::string("the bytes of ") + cases[i].file);
        }
    }
}

// gunzip's output for `gzipped`, by node's zlib ("" when it is no gzip).
std::string Gunzip(const std::string& gzipped) {
    RunOptions gunzip;
    gunzip.executable = kNode.path;
    gunzip.arguments = {"-e",
                        "process.stdout.write(require('zlib').gunzipSync(require('fs').readFileSync(0)))"};
    gunzip.input = gzipped;
    const RunResult run = RunProgram(gunzip);
    return run.exitStatus == 0 ? run.out : "";
}

std::string GetGzipped(const std::string& target, const std::string& moreHeaders = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\n" + moreHeaders +
           "Connection: close\r\n\r\n";
}

TEST(PageServer, AnswersAConditionalRequestWith304AndCompressesWhenAsked) {
    REQUIRE_SERVER();
    const TempDir folder;
    std::string script;
    for (int i = 0; i < 2000; ++i)
        script += "console.log('a line of the program, " + std::to_string(i % 7) + "');\n";
    folder.Write("program.js", script);
    folder.Write("small.js", "console.log('too small to gain by gzip');\n");
    // A name that tells no type (the C++ build's sysroot.pack) goes as
    // application/octet-stream, and gzipped as any other when asked.
    folder.Write("sysroot.pack", script);
    std::string first, again, gzipped, gzippedAgain, small, plain, pack, packPlain;
    WithServer(folder.Path(), [&](int port) {
        first = Exchange(port, Get("/program.js"));
        const std::string tag = Header(first, "ETag");
        again = Exchange(port, "GET /program.js HTTP/1.1\r\nHost: 127.0.0.1\r\nIf-None-Match: " + tag +
                                   "\r\nConnection: close\r\n\r\n");
        gzipped = Exchange(port, GetGzipped("/program.js"));
        gzippedAgain =
            Exchange(port, GetGzipped("/program.js", "If-None-Match: " + Header(gzipped, "ETag") + "\r\n"));
        small = Exchange(port, GetGzipped("/small.js"));
        plain = Exchange(port, Get("/program.js"));
        pack = Exchange(port, GetGzipped("/sysroot.pack"));
        packPlain = Exchange(port, Get("/sysroot.pack"));
    });
    EXPECT_EQ(Status(first), 200);
    EXPECT_NE(Header(first, "ETag"), "");
    EXPECT_NE(Header(first, "Last-Modified"), "");
    EXPECT_EQ(Status(again), 304) << again.substr(0, 300);
    EXPECT_EQ(Body(again), "");
    ASSERT_EQ(Header(gzipped, "Content-Encoding"), "gzip") << gzipped.substr(0, 300);
    EXPECT_EQ(Header(gzipped, "Content-Type"), Header(first, "Content-Type"));
    EXPECT_EQ(Header(gzipped, "Vary"), "Accept-Encoding");
    EXPECT_NE(Header(gzipped, "ETag"), Header(first, "ETag")) << "two encodings under one tag";
    EXPECT_LT(Body(gzipped).size(), script.size() / 4) << "gzip sends the script far smaller";
    EXPECT_TRUE(Gunzip(Body(gzipped)) == script) << "the gzipped answer is not the script";
    EXPECT_EQ(Status(gzippedAgain), 304) << gzippedAgain.substr(0, 300);
    EXPECT_EQ(Header(small, "Content-Encoding"), "");
    EXPECT_EQ(Header(plain, "Content-Encoding"), "");
    EXPECT_EQ(Header(plain, "Vary"), "Accept-Encoding");
    EXPECT_EQ(Body(plain), script);
    EXPECT_EQ(Header(packPlain, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(Header(pack, "Content-Encoding"), "gzip") << pack.substr(0, 300);
    EXPECT_EQ(Header(pack, "Content-Type"), Header(packPlain, "Content-Type"));
    EXPECT_TRUE(Gunzip(Body(pack)) == script) << "the gzipped answer is not the pack";
}

// A page that states its Content-Security-Policy in a <meta> gets the same as a
// header, gzipped or not, and the new one once the file changes; a page or file
// that states none gets none.
TEST(PageServer, SendsThePolicyAPageStatesAsAHeader) {
    REQUIRE_SERVER();
    const TempDir folder;
    const std::string head = "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    // Past 1 KiB, so that it goes gzipped when asked.
    const std::string body = "<body>\n" + std::string(2000, ' ') + "</body>\n</html>\n";
    const auto page = [&](const std::string& policy) {
        return head + "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy + "\">\n</head>\n" +
               body;
    };
    folder.Write("index.html", page("default-src 'none'; script-src 'self'"));
    folder.Write("plain.html", head + "</head>\n" + body);
    folder.Write("program.js", "console.log('no page');\n");
    std::string stated, gzipped, plain, script, changed;
    WithServer(folder.Path(), [&](int port) {
        stated = Exchange(port, Get("/"));
        gzipped = Exchange(port, GetGzipped("/index.html"));
        plain = Exchange(port, Get("/plain.html"));
        script = Exchange(port, Get("/program.js"));
        // A second later, so that the file's time tells the change.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        folder.Write("index.html", page("default-src 'none'"));
        changed = Exchange(port, Get("/index.html"));
    });
    EXPECT_EQ(Header(stated, "Content-Security-Policy"), "default-src 'none'; script-src 'self'")
        << stated.substr(0, 400);
    ASSERT_EQ(Header(gzipped, "Content-Encoding"), "gzip") << gzipped.substr(0, 400);
    EXPECT_EQ(Header(gzipped, "Content-Security-Policy"), "default-src 'none'; script-src 'self'");
    EXPECT_EQ(Header(plain, "Content-Security-Policy"), "");
    EXPECT_EQ(Header(script, "Content-Security-Policy"), "");
    EXPECT_EQ(Header(changed, "Content-Security-Policy"), "default-src 'none'") << changed.substr(0, 400);
}

// The CPU time the process has had, in clock ticks.
long CpuTicks(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // After the name in parentheses: state is field 3, utime and stime fields 14 and 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::atol(field.c_str());
    return ticks;
}

// COUNT requests for `request`, from 10 clients at once, each answer read whole.
void Load(int port, const std::string& request, int count) {
    std::vector<std::thread> clients;
    clients.reserve(10);
    for (int c = 0; c < 10; ++c)
        clients.emplace_back([&] {
            for (int i = 0; i < count / 10; ++i)
                Exchange(port, request);
        });
    for (std::thread& client : clients)
        client.join();
}

// A file is gzipped once, not for each request: gzipped answers cost the server
// no more than plain ones (measured against them in the same run, in the CPU
// time the server took), and rounds of them leave its memory where it was.
TEST(PageServer, GzipsEachFileOnceNotOnEachRequest) {
    REQUIRE_SERVER();
    const TempDir folder;
    std::string wasm;
    for (int i = 0; wasm.size() < (size_t{2} << 20); ++i)
        wasm += "(func $f" + std::to_string(i) + " (result i32) i32.const " +
                std::to_string(i * 7919 % 100003) + ")\n";
    folder.Write("program.wasm", wasm);
    long plainTicks = 0, gzippedTicks = 0, afterFirstRound = 0, afterLastRound = 0;
    std::string gzipped;
    WithServer(folder.Path(), [&](int port) {
        gzipped = Exchange(port, GetGzipped("/program.wasm"));
        long ticks = CpuTicks(s_ServerPid);
        Load(port, Get("/program.wasm"), 200);
        plainTicks = CpuTicks(s_ServerPid) - ticks;
        for (int round = 0; round < 4; ++round) {
            ticks = CpuTicks(s_ServerPid);
            Load(port, GetGzipped("/program.wasm"), 200);
            if (round == 0) {
                gzippedTicks = CpuTicks(s_ServerPid) - ticks;
                afterFirstRound = ResidentKiB(s_ServerPid);
            }
        }
        afterLastRound = ResidentKiB(s_ServerPid);
    });
    ASSERT_EQ(Header(gzipped, "Content-Encoding"), "gzip");
    // Figures to read, not to pass or fail.
    std::cout << "server CPU for 200 answers of a 2 MiB file: " << plainTicks << " ticks as it is, "
              << gzippedTicks << " gzipped; memory " << afterFirstRound / 1024
              << " MiB after the first round of gzipped answers, " << afterLastRound / 1024
              << " MiB after the fourth\n";
    EXPECT_TRUE(Gunzip(Body(gzipped)) == wasm) << "the gzipped answer is not the file";
    // Gzipping 2 MiB for each answer takes ten times what sending it does.
    EXPECT_LE(gzippedTicks, 2 * plainTicks + 10) << "gzipped answers cost far more than plain ones";
    EXPECT_LT(afterLastRound - afterFirstRound, 32L << 10)
        << "KiB the server kept after rounds of gzipped answers";
}

// Clients that pipeline requests and never read the answers: the server holds
// little for them, and answers a normal request meanwhile.
TEST(PageServer, HoldsLittleForClientsThatNeverReadAndAnswersOthersMeanwhile) {
    REQUIRE_SERVER();
    const TempDir folder;
    folder.Write("index.html", "the page");
    folder.Write("program.wasm", std::string(size_t{320} << 10, 'w'));
    long before = 0, peak = 0;
    int meanwhile = 0;
    double meanwhileSeconds = 0;
    WithServer(folder.Path(), [&](int port) {
        before = ResidentKiB(s_ServerPid);
        std::string pipelined;
        for (int i = 0; i < 1000; ++i)
            pipelined += "GET /program.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        std::vector<int> clients;
        for (int c = 0; c < 20; ++c) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = Loopback(port);
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                timeval timeout{2, 0};
                setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
                send(fd, pipelined.data(), pipelined.size(), MSG_NOSIGNAL);
            }
            clients.push_back(fd);
        }
        for (int sample = 0; sample < 50; ++sample) {
            peak = std::max(peak, ResidentKiB(s_ServerPid));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const auto started = std::chrono::steady_clock::now();
        meanwhile = Status(Exchange(port, Get("/")));
        meanwhileSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        for (const int fd : clients)
            close(fd);
    });
    EXPECT_EQ(meanwhile, 200) << "a normal request went unanswered";
    // A figure to read, not to pass or fail.
    std::cout << "server memory: " << before / 1024 << " MiB before, at most " << peak / 1024
              << " MiB under 20 clients pipelining 1,000 requests each; a normal request meanwhile took "
              << meanwhileSeconds << " s\n";
    // Node's own buffers and a heap not yet collected, not a copy of each answer:
    // a server that held those took gigabytes here.
    EXPECT_LT(peak - before, 128L << 10) << "KiB the server took on for clients that never read";
}

// A rebuild turns the served link to a new folder at once: a client fetching
// without pause gets each file whole, of one build or the other, gzipped or not.
TEST(PageServer, ServesEachFileWholeFromOneBuildWhileTheLinkTurns) {
    REQUIRE_SERVER();
    const TempDir folder;
    const std::string first(size_t{1} << 20, 'a'), second(size_t{1} << 20, 'b');
    folder.Write("builds/1/program.wasm", first);
    folder.Write("builds/2/program.wasm", second);
    const std::string link = folder.Path() + "/page";
    std::filesystem::create_directory_symlink("builds/1", link);
    int whole = 0, firsts = 0;
    std::vector<std::string> broken;
    WithServer(link, [&](int port) {
        std::atomic<bool> fetching{true};
        std::thread rebuilds([&] {
            for (int turn = 0; fetching; ++turn) {
                const std::string next = link + ".new";
                std::filesystem::create_directory_symlink(turn % 2 ? "builds/1" : "builds/2", next);
                std::filesystem::rename(next, link);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        for (int i = 0; i < 200; ++i) {
            // Every tenth asks for gzip: its copy must be of the build the link names too.
            const bool gzip = i % 10 == 0;
            const std::string answer =
                Exchange(port, gzip ? GetGzipped("/program.wasm") : Get("/program.wasm"));
            const std::string body = gzip ? Gunzip(Body(answer)) : Body(answer);
            if (Status(answer) == 200 && (body == first || body == second)) {
                ++whole;
                firsts += body == first;
            } else {
                broken.push_back(answer.substr(0, 120) + " (" + std::to_string(body.size()) + " bytes)");
            }
        }
        fetching = false;
        rebuilds.join();
    });
    EXPECT_EQ(broken, std::vector<std::string>{});
    EXPECT_EQ(whole, 200);
    EXPECT_GT(firsts, 0) << "the link never served the first build";
    EXPECT_LT(firsts, 200) << "the link never served the second build";
}

// COUNT connections that each send REQUESTS at once and read nothing; their
// descriptors, for the caller to close.
std::vector<int> ClientsThatNeverRead(int port, int count, const std::string& requests) {
    std::vector<int> clients;
    for (int c = 0; c < count; ++c) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(port);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
        clients.push_back(fd);
    }
    return clients;
}

// Under a small file limit (macOS's default, 256), clients that
// pipeline requests for a large file and never read: a connection past those
// that fit is answered 503 with Retry-After, never a 500; once they go, the
// server answers again.
TEST(PageServer, AnswersBusyWithinASmallFileLimit) {
    REQUIRE_SERVER();
    const TempDir folder;
    folder.Write("index.html", "<!doctype html>");
    folder.Write("program.wasm", std::string(size_t{1} << 20, 'w'));
    std::string busy, after;
    std::vector<int> statuses;
    WithServer(
        folder.Path(),
        [&](int port) {
            std::string pipelined;
            for (int i = 0; i < 8; ++i)
                pipelined += "GET /program.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            const std::vector<int> clients = ClientsThatNeverRead(port, 40, pipelined);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            busy = Exchange(port, Get("/index.html"));
            // What each client got first: the start of its answer.
            for (const int fd : clients) {
                timeval timeout{2, 0};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
                char start[16] = {};
                const ssize_t n = recv(fd, start, sizeof start - 1, 0);
                statuses.push_back(n > 12 ? Status(std::string(start, static_cast<size_t>(n))) : 0);
                close(fd);
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (Status(after = Exchange(port, Get("/index.html"))) != 200 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        },
        256);
    EXPECT_EQ(Status(busy), 503) << busy.substr(0, 300);
    EXPECT_EQ(Header(busy, "Retry-After"), "1");
    for (const int status : statuses)
        EXPECT_TRUE(status == 200 || status == 503) << "a client got " << status;
    EXPECT_EQ(Status(after), 200) << "the server did not answer again once the clients went";
}

// Browsers keep connections open, a few a visitor. Past the server's bound of
// connections, each new one is answered all the same: the server makes room by
// closing the connection idle longest (which holds no file), not a newer one.
TEST(PageServer, MakesRoomForANewConnectionByClosingTheOneIdleLongest) {
    REQUIRE_SERVER();
    const TempDir folder;
    folder.Write("index.html", "the page");
    // Well past web/serve.mjs's kMostConnections.
    constexpr int kClients = 40;
    std::vector<int> statuses;
    std::vector<bool> closed;
    WithServer(folder.Path(), [&](int port) {
        std::vector<int> clients;
        for (int c = 0; c < kClients; ++c) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = Loopback(port);
            timeval timeout{10, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            const bool connected =
                connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            statuses.push_back(connected ? Status(ExchangeKeepingOpen(
                                               fd, "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
                                         : 0);
            clients.push_back(fd);
            // Each idle from its own moment on.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Long enough for the closes to arrive, well within the server's keep-alive.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const int fd : clients) {
            closed.push_back(ClosedByServer(fd));
            close(fd);
        }
    });
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(statuses[static_cast<size_t>(c)], 200) << "client " << c;
    ASSERT_EQ(closed.size(), static_cast<size_t>(kClients));
    EXPECT_TRUE(closed.front()) << "no connection was closed to make room";
    EXPECT_FALSE(closed.back()) << "the newest connection was closed";
    // The closed ones are the oldest: none is newer than one left open.
    EXPECT_TRUE(std::is_partitioned(closed.begin(), closed.end(), [](bool c) { return c; }));
}

// Pipelined requests a connection may have waiting (web/serve.mjs's
// kMostWaitingAnswers is 8), and more.
constexpr int kWithinTheLimit = 6;
constexpr int kPastTheLimit = 20;

// How many of the process's open descriptors are on `file`.
int OpenDescriptorsOn(pid_t pid, const std::string& file) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    int count = 0;
    if (DIR* fds = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(fds)) {
            char target[4096];
            const ssize_t n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            count += n > 0 && std::string(target, static_cast<size_t>(n)) == file;
        }
        closedir(fds);
    }
    return count;
}

// Clients that pipeline requests for a large file, never read, and go, within
// the limit of waiting answers and past it: every file opened for their answers
// is closed, not only the one being sent (the others would stay open until no
// request could be answered).
TEST(PageServer, ClosesEveryFileOfAConnectionThatGoes) {
    REQUIRE_SERVER();
    const TempDir folder;
    // Larger than a stream's first read, so that a file stays open while its answer waits.
    const std::string wasm = folder.Write("program.wasm", std::string(size_t{1} << 20, 'w'));
    int before = -1, during = 0, answered = 0;
    std::vector<int> after;
    WithServer(folder.Path(), [&](int port) {
        const auto settled = [&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int open = 0;
            while ((open = OpenDescriptorsOn(s_ServerPid, wasm)) > before &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return open;
        };
        before = OpenDescriptorsOn(s_ServerPid, wasm);
        for (const int requests : {kWithinTheLimit, kPastTheLimit}) {
            std::string pipelined;
            for (int i = 0; i < requests; ++i)
                pipelined += "GET /program.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            const std::vector<int> clients = ClientsThatNeverRead(port, 10, pipelined);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            during = std::max(during, OpenDescriptorsOn(s_ServerPid, wasm));
            for (const int fd : clients)
                close(fd);
            after.push_back(settled());
        }
        answered = Status(Exchange(port, Get("/program.wasm")));
    });
    EXPECT_EQ(before, 0);
    EXPECT_GT(during, 0) << "no waiting answer held the file open, so this test shows nothing";
    ASSERT_EQ(after.size(), 2U);
    EXPECT_EQ(after[0], before) << "files left open on program.wasm after 10 clients with " << kWithinTheLimit
                                << " waiting answers each went (" << during << " while they were there)";
    EXPECT_EQ(after[1], before) << "files left open on program.wasm after 10 clients past the limit of "
                                << "waiting answers were closed by the server";
    EXPECT_EQ(answered, 200);
}

// The statuses of the answers in `stream`, in order (each with its Content-Length).
std::vector<int> Statuses(const std::string& stream) {
    std::vector<int> statuses;
    for (size_t at = 0; at < stream.size() && Status(stream.substr(at, 12)) != 0;) {
        const std::string answer = stream.substr(at);
        statuses.push_back(Status(answer));
        const size_t head = answer.find("\r\n\r\n");
        if (head == std::string::npos)
            break;
        at += head + 4 +
              static_cast<size_t>(std::atol(Header(answer.substr(0, head + 2), "Content-Length").c_str()));
    }
    return statuses;
}

// Pipelined requests are answered in order up to the limit of waiting answers;
// the first past it gets 503 and the connection closes after it.
TEST(PageServer, AnswersPipelinedRequestsUpToItsLimitThenCloses) {
    REQUIRE_SERVER();
    const TempDir folder;
    folder.Write("index.html", "the page");
    struct Case {
        int requests;
        std::vector<int> statuses;
    };
    const std::vector<int> eight(8, 200);
    std::vector<int> eightThenBusy = eight;
    eightThenBusy.push_back(503);
    const std::vector<Case> cases = {{8, eight}, {9, eightThenBusy}, {100, eightThenBusy}};
    std::vector<std::string> streams;
    WithServer(folder.Path(), [&](int port) {
        for (const Case& c : cases) {
            std::string pipelined;
            for (int i = 1; i <= c.requests; ++i)
                pipelined += i < c.requests ? "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                                            : Get("/index.html");
            streams.push_back(Exchange(port, pipelined));
        }
    });
    ASSERT_EQ(streams.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(Statuses(streams[i]), cases[i].statuses)
            << cases[i].requests << " pipelined requests got: " << streams[i].substr(0, 400);
    }
}

// A client that sends its headers a byte at a time is cut off once they are
// late, long before the 30 s that no connection may sit idle past.
TEST(PageServer, ClosesAConnectionWhoseHeadersComeTooSlowly) {
    REQUIRE_SERVER();
    const TempDir folder;
    folder.Write("index.html", "the page");
    double heldSeconds = 0;
    std::string answer;
    WithServer(folder.Path(), [&](int port) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(port);
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        fcntl(fd, F_SETFL, O_NONBLOCK);
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(200, 'a');
        const auto started = std::chrono::steady_clock::now();
        for (size_t i = 0; std::chrono::steady_clock::now() - started < std::chrono::seconds(60); ++i) {
            if (send(fd, &request[i % request.size()], 1, MSG_NOSIGNAL) < 0 && errno != EAGAIN)
                break;
            char buffer[512];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n > 0)
                answer.append(buffer, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        heldSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        close(fd);
    });
    std::cout << "a client sending its headers 4 bytes a second was cut off after " << heldSeconds << " s\n";
    EXPECT_LT(heldSeconds, 30) << "the server held a connection with late headers past its idle limit";
    EXPECT_TRUE(answer.empty() || Status(answer) == 408) << answer.substr(0, 200);
}

// What goes wrong is said in a status or a line, never in a stack trace
// that shows the machine's paths.
TEST(PageServer, AnswersWhatItCannotServeWithAStatusAndNoTrace) {
    REQUIRE_SERVER();
    const TempDir folder;
    folder.Write("builds/1/index.html", "the page");
    const std::string link = folder.Path() + "/page";
    std::filesystem::create_directory_symlink("builds/1", link);
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {"a file that is not there", Get("/program.wasm"), 404},
        {"a path that is not a path", Get("/%"), 400},
        {"a proxy's tunnel", "CONNECT 127.0.0.1:22 HTTP/1.1\r\nHost: 127.0.0.1:22\r\n\r\n", 405},
        {"a method of no meaning here", Get("/", "POST"), 405},
    };
    std::vector<std::string> answers;
    std::string gone;
    WithServer(link, [&](int port) {
        for (const Case& c : cases)
            answers.push_back(Exchange(port, c.request));
        std::filesystem::remove(link);
        gone = Exchange(port, Get("/"));
    });
    ASSERT_EQ(answers.size(), cases.size());
    const auto noTrace = [&](const std::string& answer) {
        EXPECT_EQ(answer.find("    at "), std::string::npos) << answer.substr(0, 400);
        EXPECT_EQ(answer.find(folder.Path()), std::string::npos) << answer.substr(0, 400);
        EXPECT_EQ(answer.find(QUILVANE_SOURCE_DIR), std::string::npos) << answer.substr(0, 400);
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(Status(answers[i]), cases[i].status) << answers[i].substr(0, 300);
        noTrace(answers[i]);
    }
    SCOPED_TRACE("the folder gone while serving");
    EXPECT_GE(Status(gone), 400) << gone.substr(0, 300);
    noTrace(gone);
}

TEST(PageServer, SaysInOneLineWhyItCannotStart) {
    REQUIRE_SERVER();
    const TempDir folder;
    struct Case {
        std::string folder, port;
        int status;
        std::string line;
    };
    const std::vector<Case> cases = {
        {folder.Path() + "/none", "8080", 1,
         folder.Path() +
             "/none is not a folder to serve (./scripts/web.sh builds the page into build-web/page)"},
        {folder.Path(), "abc", 2, "abc is not a port: give a number from 1 to 65535, for example 8080"},
        {folder.Path(), "70000", 2, "70000 is not a port: give a number from 1 to 65535, for example 8080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.port);
        RunOptions server;
        server.executable = kNode.path;
        server.arguments = {QUILVANE_SOURCE_DIR "/web/serve.mjs", c.folder, c.port};
        const RunResult run = RunProgram(server);
        EXPECT_EQ(run.exitStatus, c.status) << run;
        EXPECT_EQ(run.err, c.line + "\n");
        EXPECT_EQ(run.out, "");
    }
}

// --help is a question, not a folder: the usage, on standard output, and success.
TEST(PageServer, AnswersHelpWithItsUsage) {
    REQUIRE_SERVER();
    for (const char* asked : {"--help", "-h"}) {
        SCOPED_TRACE(asked);
        RunOptions server;
        server.executable = kNode.path;
        server.arguments = {QUILVANE_SOURCE_DIR "/web/serve.mjs", asked};
        const RunResult run = RunProgram(server);
        EXPECT_EQ(run.exitStatus, 0) << run;
        EXPECT_EQ(run.out.rfind("Usage: node serve.mjs FOLDER [PORT] [--check]\n", 0), 0U) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(PageServer, SaysInOneLineThatItsPortIsTaken) {
    REQUIRE_SERVER();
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
