// A fake debugger front end on the loopback interface, and a file server
// that answers its network-file requests from memory.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testutil {

struct Frame {
    std::string code;
    std::string payload;
};

inline std::string encodeFrame(const std::string& code, const std::string& payload, uint32_t announced) {
    std::string out = code;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((announced >> (8 * i)) & 0xFF));
    return out + payload;
}

inline std::string encodeFrame(const std::string& code, const std::string& payload) {
    return encodeFrame(code, payload, static_cast<uint32_t>(payload.size()));
}

// A TCP socket bound to the loopback port (0: any free one); *bound says
// whether the port could be had.
inline int loopbackSocket(int port, bool* bound) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    *bound = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    return s;
}

// A scripted debugger front end: accepts connections one after the other,
// splits what it receives into messages and hands each to a handler, which
// may answer. Every wait is bounded.
class FakePeer {
public:
    using Handler = std::function<void(FakePeer&, const Frame&)>;

    // port 0: any free port.
    explicit FakePeer(Handler handler, int port = 0) : m_handler(std::move(handler)) {
        m_listen = loopbackSocket(port, &m_bound);
        listen(m_listen, 1);
        sockaddr_in addr{};
        socklen_t len = sizeof(addr);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }

    ~FakePeer() {
        m_stop = true;
        m_thread.join();
        if (m_conn >= 0)
            ::close(m_conn);
        ::close(m_listen);
    }

    int port() const { return m_port; }
    bool bound() const { return m_bound; }
    // Connections accepted so far.
    int Connections() const { return m_connections.load(); }

    // Refuses every further connection.
    void StopListening() { ::shutdown(m_listen, SHUT_RDWR); }

    // Waits (at most ms) until `count` messages with the code have arrived;
    // the bound only ends a wait for a message that never comes.
    bool WaitFor(const std::string& code, int count = 1, int ms = 30000) {
        for (int waited = 0; waited <= ms; waited += 5) {
            if (Count(code) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    void Reply(const std::string& code, const std::string& payload) { SendRaw(encodeFrame(code, payload)); }

    void SendRaw(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(m_conn, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    void Hangup() { ::shutdown(m_conn, SHUT_RDWR); }

    // Answers the player's existence queries ("EXIS") from the files below
    // `root`, as a front end's file service does, instead of the handler.
    void AnswerExists(const std::string& root) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_existsRoot = root;
    }

    std::vector<Frame> Requests() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_requests;
    }

    int Count(const std::string& code) {
        std::lock_guard<std::mutex> g(m_mutex);
        int n = 0;
        for (const Frame& f : m_requests)
            n += f.code == code;
        return n;
    }

    std::string RawReceived() {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_raw;
    }

    // Waits until `count` messages have arrived (the bound only ends a wait
    // for messages that never come).
    bool WaitForRequests(size_t count) {
        for (int i = 0; i < 6000; ++i) {
            {
                std::lock_guard<std::mutex> g(m_mutex);
                if (m_requests.size() >= count)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Waits (at most ms) until every connection accepted so far has ended
    // and all it brought has been read: after the player's exit, what it
    // sent is all here.
    bool WaitUntilRead(int ms = 60000) {
        for (int waited = 0; waited <= ms; waited += 5) {
            if (m_ended.load() >= m_connections.load())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    void run() {
        while (!m_stop) {
            serve();
            if (m_conn >= 0) {
                std::lock_guard<std::mutex> g(m_mutex);
                ::close(m_conn);
                m_conn = -1;
            }
        }
    }

    void serve() {
        while (!m_stop && m_conn < 0) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    m_conn = fd;
                    ++m_connections;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        }
        std::string buf;
        while (!m_stop && m_conn >= 0) {
            pollfd p{m_conn, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char tmp[8192];
            ssize_t n = ::recv(m_conn, tmp, sizeof(tmp), 0);
            if (n <= 0) {
                ++m_ended;
                return;
            }
            buf.append(tmp, static_cast<size_t>(n));
            {
                std::lock_guard<std::mutex> g(m_mutex);
                m_raw.append(tmp, static_cast<size_t>(n));
            }
            while (buf.size() >= 8) {
                const unsigned char* h = reinterpret_cast<const unsigned char*>(buf.data());
                uint32_t len = h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<uint32_t>(h[7]) << 24);
                if (buf.size() < 8 + static_cast<size_t>(len))
                    break;
                Frame f{buf.substr(0, 4), buf.substr(8, len)};
                buf.erase(0, 8 + static_cast<size_t>(len));
                {
                    std::lock_guard<std::mutex> g(m_mutex);
                    m_requests.push_back(f);
                }
                if (f.code == "EXIS" && answerExists(f))
                    continue;
                if (m_handler)
                    m_handler(*this, f);
            }
        }
    }

    // "%d;%s;" names a path relative to the root: answered "1" when a
    // regular file is there, "" otherwise.
    bool answerExists(const Frame& f) {
        std::string root;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            root = m_existsRoot;
        }
        if (root.empty())
            return false;
        const size_t first = f.payload.find(';');
        const size_t last = f.payload.rfind(';');
        const std::string path =
            first != std::string::npos && last > first ? f.payload.substr(first + 1, last - first - 1) : std::string();
        struct stat st {};
        const bool there = !path.empty() && ::stat((root + "/" + path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        Reply("EXIS", there ? "1" : "");
        return true;
    }

    Handler m_handler;
    std::string m_existsRoot;
    int m_listen = -1;
    std::atomic<int> m_conn{-1};
    int m_port = 0;
    bool m_bound = false;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_ended{0};  // connections read to their end
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Frame> m_requests;
    std::string m_raw;
    std::thread m_thread;
};

// Splits "a;b;c;" into its ';'-terminated fields.
inline std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t semi = text.find(';'); semi != std::string::npos; semi = text.find(';', start)) {
        out.push_back(text.substr(start, semi - start));
        start = semi + 1;
    }
    return out;
}

// A well-behaved front end serving files from memory.
struct FileServer {
    std::map<std::string, std::string> files;
    bool sendContent = false;
    std::map<int, std::string> open;  // handle -> path
    int nextHandle = 3;

    FakePeer::Handler handler() {
        return [this](FakePeer& peer, const Frame& f) {
            if (f.code == "OPEN" || f.code == "EXIS") {
                size_t semi = f.payload.find(';');
                size_t n = std::stoul(f.payload.substr(0, semi));
                std::string path = f.payload.substr(semi + 1, n);
                auto it = files.find(path);
                if (f.code == "EXIS") {
                    peer.Reply("EXIS", it == files.end() ? "" : "1");
                } else if (it == files.end()) {
                    peer.Reply("OPEN", "");
                } else {
                    int h = nextHandle++;
                    open[h] = path;
                    std::string answer = std::to_string(h) + ";" + std::to_string(it->second.size()) + ";";
                    peer.Reply("OPEN", sendContent ? answer + it->second : answer);
                }
            } else if (f.code == "READ") {
                std::vector<std::string> v = fields(f.payload);
                const std::string& data = files[open[std::stoi(v.at(0))]];
                size_t pos = std::stoul(v.at(1)), count = std::stoul(v.at(2));
                peer.Reply("READ", pos < data.size() ? data.substr(pos, count) : "");
            }
        };
    }
};

}  // namespace testutil
