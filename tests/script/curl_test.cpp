// The curl binding against a small HTTP server on the loopback interface.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "script/playercommands.h"
#include "script_fixture.h"

using namespace scripttest;

namespace {

// Answers each connection once: "/hello" with a greeting, "/echo" with the
// request it got (headers and body), anything else with 404.
class LoopbackHttp {
public:
    // Sets up the socket completely before the thread starts, so run() finds m_listen ready and
    // url() has a port as soon as the object exists. Connections made before the first accept wait
    // in the listen queue.
    LoopbackHttp() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in addr is still 0 from the initialization, which lets the system choose a free
        // one. Test processes running side by side therefore do not compete for a fixed port.
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 16);
        socklen_t len = sizeof addr;
        // Reads back the port the system chose; ntohs turns it into host byte order for the URL.
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // The order matters: the flag ends the loop in run(), join waits until the thread has left it,
    // and then the socket may be closed. Closing it earlier would let the thread poll a descriptor
    // that is gone or already reused.
    ~LoopbackHttp() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    // The path is appended as it is, so it has to start with a slash, or be empty to get the bare
    // address.
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    // Serves one connection after the other on the server thread. A second client waits in the
    // listen queue until serve() is done with the first.
    void run() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The 20 ms timeout brings the loop back to m_stop even when no client comes; a
            // blocking accept would keep the destructor waiting in join.
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int conn = accept(m_listen, nullptr, nullptr);
            if (conn >= 0) {
                serve(conn);
                ::close(conn);
            }
        }
    }
    // Collects one request until its headers and announced body are there, then sends a single
    // reply. The caller closes the connection.
    static void serve(int conn) {
        std::string request;
        char buf[4096];
        size_t headerEnd = std::string::npos;
        // Stays 0 when the request names no length, so a plain GET is complete at the blank line
        // after its headers.
        size_t wanted = 0;
        for (;;) {
            pollfd p{conn, POLLIN, 0};
            // A client that is silent for two seconds gets no reply, which keeps a stalled test
            // from blocking the server thread for good.
            if (poll(&p, 1, 2000) <= 0)
                return;
            const ssize_t n = recv(conn, buf, sizeof buf, 0);
            // When the client has closed its side or the read fails, the loop ends and the reply
            // is built from what has arrived so far.
            if (n <= 0)
                break;
            request.append(buf, static_cast<size_t>(n));
            if (headerEnd == std::string::npos) {
                // Searches the whole text collected so far, because the blank line may be split
                // between two reads.
                headerEnd = request.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    // The match must lie before the end of the headers, so the same words in a
                    // body do not count. The 16 is the length of "Content-Length: ", and stoul
                    // stops at the line break after the digits.
                    const size_t cl = request.find("Content-Length: ");
                    if (cl != std::string::npos && cl < headerEnd)
                        wanted = std::stoul(request.substr(cl + 16));
                }
            }
            // The 4 is the length of the blank-line mark. With headerEnd at 120 and a body of 6
            // bytes, the request is complete at 130 bytes.
            if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + wanted)
                break;
        }
        std::string body;
        std::string status = "200 OK";
        // rfind with position 0 tests for a prefix, so "/hello" is answered for GET alone. "/echo"
        // is looked for without a method, which lets both downloads and uploads use it.
        if (request.rfind("GET /hello", 0) == 0)
            body = "Hello, world";
        else if (request.find(" /echo ") != std::string::npos)
            body = request;
        else
            status = "404 Not Found";
        // The exact length and "Connection: close" tell the client where the body ends and that
        // the connection will not be used again, which fits one reply per connection.
        const std::string reply = "HTTP/1.1 " + status +
                                  "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body;
        // Some tests abort their transfer, so the client may be gone by now. Without MSG_NOSIGNAL
        // the write could raise SIGPIPE and end the whole test process.
        send(conn, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    int m_listen = -1;
    int m_port = 0;
    // Written by the destructor's thread and read by the server thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Gives each curl test its own server. As a member, the server is already listening when SetUp
// runs and stops when the fixture object is destroyed, after the test body.
class CurlTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        InitPlayerCommands();
        // Stores the address without a path in the Lua global base, from which the scripts build
        // URLs such as base .. '/hello'.
        run("base = '" + server.url("") + "'");
    }
    LoopbackHttp server;
};

// Checks the constants as text joined with "|". An integer prints as 10002, where a float would
// show as 10002.0, so the comparison also covers the number type.
TEST_F(CurlTest, ModuleAndConstants) {
    EXPECT_EQ(run("return curl.OPT_URL, curl.OK, curl.OBSOLETE, curl.ABORTED_BY_CALLBACK, curl.INFO_RESPONSE_CODE, "
                  "curl._NAME, curl._VERSION, type(curl._CURLVERSION)"),
              "10002|0|9|42|2097154|luacurl|1.1.0|string");
    // Bit masks stay integers: the two masks differ in the basic bit.
    EXPECT_EQ(run("return math.type(curl.AUTH_ANY), curl.AUTH_ANY ~= curl.AUTH_ANYSAFE, "
                  "curl.AUTH_ANY & curl.AUTH_BASIC, curl.AUTH_ANYSAFE & curl.AUTH_BASIC"),
              "integer|true|1|0");
    // rawget finds no 'new' in the module table although curl.new is a function: it is reached
    // through the metatable.
    EXPECT_EQ(run("return getmetatable(curl) ~= nil, rawget(curl, 'new'), type(curl.new)"), "true|nil|function");
    // escape works by length and not up to the first zero byte: the zero becomes %00 and the d
    // after it is kept.
    EXPECT_EQ(run("return curl.escape('a b&c\\0d'), curl.unescape('a%20b%00c')"), "a%20b%26c%00d|a b");
    // run hands back the error message as text when the script fails, so failures are checked by
    // searching its result.
    EXPECT_NE(run("curl.escape(nil)").find("string parameter expected"), std::string::npos);
}

// Wrong uses of setopt and closed handles raise Lua errors, while getinfo with an unknown number
// returns nil and a message.
TEST_F(CurlTest, SetoptErrors) {
    struct Case {
        const char* call;
        // A part of the expected error text, so the position Lua puts in front of it does not
        // matter.
        const char* message;
    } cases[] = {
        {"h:setopt(curl.OPT_VERBOSE, 1)", "boolean value expected"},
        {"h:setopt(curl.OPT_URL, {})", "argument #2 type table is not compatible with this option"},
        {"h:setopt(curl.OPT_WRITEFUNCTION, 'f')", "function expected"},
        {"h:setopt(curl.OPT_URL, print)", "argument #2 type function is not compatible with this option"},
        {"h:setopt(999, 1)", "Not supported curl option 999"},
        {"h:setopt(curl.OPT_HTTPPOST, 'a=b')", "Not supported curl option 10024"},
        {"h:setopt(curl.OPT_URL)", "Invalid number of arguments 2 to `setopt' method"},
        {"h:setopt(curl.OPT_HTTPHEADER, 'a', {})", "to 'setopt' (string expected)"},
        {"h:close() h:close()", "attempt to use closed curl object"},
        {"h:close() h:perform()", "attempt to use closed curl object"},
    };
    for (const Case& c : cases)
        EXPECT_NE(run(std::string("local h = curl.new() ") + c.call).find(c.message), std::string::npos) << c.call;
    // 2^40 is a float in Lua and too large for 32 bits; the option still accepts it. Successful
    // calls, close included, return true.
    EXPECT_EQ(run("local h = curl.new() return h:setopt(curl.OPT_URL, 'x'), h:setopt(curl.OPT_TIMEOUT, 5), "
                  "h:setopt(curl.OPT_NOBODY, false), h:setopt(curl.OPT_MAXFILESIZE_LARGE, 2^40), h:close()"),
              "true|true|true|true|true");
    EXPECT_EQ(run("local h = curl.new() return h:getinfo(5)"), "nil|Invalid CURLINFO number: 5");
    // A structure-valued code of the list range is no list.
    EXPECT_EQ(run("local h = curl.new() return h:getinfo(0x400022)"), "nil|Invalid CURLINFO number: 4194338");
}

// The write function gets the write data as its first argument, here the sink table, and its first
// result is the number of bytes taken; the extra 'x' and 'y' are ignored. The body may come in
// several pieces, hence the table.concat.
TEST_F(CurlTest, EasyGetWithCallbacksAndInfo) {
    EXPECT_EQ(
        run("local h = curl.new() local sink = {} local headers = {} "
            "h:setopt(curl.OPT_URL, base .. '/hello') "
            "h:setopt(curl.OPT_WRITEDATA, sink) "
            "h:setopt(curl.OPT_WRITEFUNCTION, function(d, s) assert(d == sink) d[#d + 1] = s return #s, 'x', 'y' end) "
            "h:setopt(curl.OPT_HEADERFUNCTION, function(d, s) headers[#headers + 1] = s return #s end) "
            "local ok = h:perform() "
            "local code = h:getinfo(curl.INFO_RESPONSE_CODE) "
            "return ok, table.concat(sink), code, math.type(code), h:getinfo(curl.INFO_CONTENT_TYPE), "
            "type(h:getinfo(curl.INFO_TOTAL_TIME)), headers[1]:sub(1, 15), "
            "h:getinfo(curl.INFO_EFFECTIVE_URL) == base .. '/hello'"),
        "true|Hello, world|200|integer|text/plain|number|HTTP/1.1 200 OK|true");
    // Without write data the function gets nil.
    EXPECT_EQ(run("local h = curl.new() local first = 'unset' h:setopt(curl.OPT_URL, base .. '/hello') "
                  "h:setopt(curl.OPT_WRITEFUNCTION, function(d, s) first = d return #s end) h:perform() "
                  "return first"),
              "nil");
}

// Two ways to stop a transfer from a callback are kept apart: an error in the callback comes out
// of h:perform as a Lua error, while a wrong byte count makes h:perform return nil, a message and
// a code.
TEST_F(CurlTest, CallbackErrorsComeBackAfterPerform) {
    const int top = lua_gettop(L);
    EXPECT_NE(run("local h = curl.new() h:setopt(curl.OPT_URL, base .. '/hello') "
                  "h:setopt(curl.OPT_WRITEFUNCTION, function() error('boom') end) h:perform()")
                  .find("boom"),
              std::string::npos);
    // The error path must leave nothing behind on the stack.
    EXPECT_EQ(lua_gettop(L), top);
    // A write function that takes fewer bytes ends the transfer with an error result.
    EXPECT_EQ(run("local h = curl.new() h:setopt(curl.OPT_URL, base .. '/hello') "
                  "h:setopt(curl.OPT_WRITEFUNCTION, function() return 0 end) local ok, msg, code = h:perform() "
                  "return ok, code == curl.WRITE_ERROR"),
              "nil|true");
    // Callbacks cannot pull the handle from under the transfer.
    struct Busy {
        // Lua statement placed inside the write function, so it runs while the transfer is in
        // progress.
        const char* inside;
    } busy[] = {
        {"h:close()"}, {"h:perform()"}, {"h:setopt(curl.OPT_HTTPHEADER, 'X: 1')"}, {"m:close()"}, {"m:perform()"}};
    for (const Busy& b : busy) {
        // The transfer is driven through the multi handle, so h and m are both busy when the write
        // function runs. The refused call raises an error there, which must come out of the script
        // with the expected words.
        EXPECT_NE(run(std::string("local h = curl.new() m = curl.new_multi() h:setopt(curl.OPT_URL, base .. '/hello') "
                                  "h:setopt(curl.OPT_WRITEFUNCTION, function(_, s) ") +
                      b.inside +
                      " return #s end) m:add(h) local running = 1 "
                      "while running > 0 do running = m:perform() end h:perform()")
                      .find("during its transfer"),
                  std::string::npos)
            << b.inside;
    }
    // Inside a coroutine the callbacks run on it.
    EXPECT_EQ(run("local h = curl.new() h:setopt(curl.OPT_URL, base .. '/hello') local on "
                  "h:setopt(curl.OPT_WRITEFUNCTION, function(_, s) on = coroutine.running() return #s end) "
                  "local co = coroutine.create(function() return h:perform() end) "
                  "local _, ok = coroutine.resume(co) return ok, on == co"),
              "true|true");
}

// Uploads take their data from the read function piece by piece. The server's "/echo" sends back
// headers and body, which shows what really went over the wire.
TEST_F(CurlTest, UploadsHeadersAndTheReader) {
    // The reader gives 'abc', then 'def', then nil from the empty table, which ends the data; 3 +
    // 3 bytes match the announced size of 6. The body is the last part of the echo, so its final
    // six characters are the upload. 'Expect:' without a value keeps curl from sending that header
    // and waiting for an interim answer this server does not give.
    EXPECT_EQ(run("local h = curl.new() local parts = {'abc', 'def'} local out = {} "
                  "h:setopt(curl.OPT_URL, base .. '/echo') h:setopt(curl.OPT_UPLOAD, true) "
                  "h:setopt(curl.OPT_INFILESIZE_LARGE, 6) "
                  "h:setopt(curl.OPT_HTTPHEADER, 'Accept: text/plain', 'X-A: 1', 'Expect:') "
                  "h:setopt(curl.OPT_READFUNCTION, function(_, n) return table.remove(parts, 1) end) "
                  "h:setopt(curl.OPT_WRITEFUNCTION, function(_, s) out[#out + 1] = s return #s end) "
                  "local ok = h:perform() local echo = table.concat(out) "
                  "return ok, echo:find('X-A: 1', 1, true) ~= nil, echo:find('Accept: text/plain', 1, true) ~= nil, "
                  "echo:sub(-6)"),
              "true|true|true|abcdef");
    // A reader that gives more than fits aborts the transfer.
    EXPECT_EQ(run("local h = curl.new() h:setopt(curl.OPT_URL, base .. '/echo') h:setopt(curl.OPT_UPLOAD, true) "
                  "h:setopt(curl.OPT_INFILESIZE, 100) h:setopt(curl.OPT_HTTPHEADER, 'Expect:') "
                  "h:setopt(curl.OPT_READFUNCTION, function(_, n) return string.rep('x', n + 1) end) "
                  "h:setopt(curl.OPT_WRITEFUNCTION, function(_, s) return #s end) "
                  "local ok, msg, code = h:perform() return ok, code == curl.ABORTED_BY_CALLBACK"),
              "nil|true");
    // Each handle keeps its own header list.
    EXPECT_EQ(run("local a, b = curl.new(), curl.new() local out = {} "
                  "a:setopt(curl.OPT_URL, base .. '/echo') a:setopt(curl.OPT_HTTPHEADER, 'X-Which: a') "
                  "b:setopt(curl.OPT_HTTPHEADER, 'X-Which: b') b:close() collectgarbage() "
                  "a:setopt(curl.OPT_WRITEFUNCTION, function(_, s) out[#out + 1] = s return #s end) a:perform() "
                  "return table.concat(out):find('X-Which: a', 1, true) ~= nil"),
              "true");
}

// Runs two transfers through one multi handle and then collects the finished handles with m:info,
// which gives -1 when none is left.
TEST_F(CurlTest, MultiGet) {
    // The easy handles are locals of the loop, and the handles table keeps just their addresses as
    // text, so the script itself no longer refers to them when the collection runs. Either
    // transfer may finish first, so both orders of the addresses are accepted. The limit on spins
    // ends the loop if a transfer hangs.
    EXPECT_EQ(run("local m = curl.new_multi() local got = {} local handles = {} "
                  "for i = 1, 2 do local h = curl.new() h:setopt(curl.OPT_URL, base .. '/hello') "
                  "h:setopt(curl.OPT_WRITEFUNCTION, function(_, s) got[i] = (got[i] or '') .. s return #s end) "
                  "m:add(h) handles[i] = tostring(h):match('0x%x+') end "
                  "collectgarbage() "  // the multi handle keeps them alive
                  "local running, spins = 1, 0 "
                  "while running > 0 and spins < 1000000 do running = m:perform() spins = spins + 1 end "
                  "local a, b, c = m:info(), m:info(), m:info() "
                  "local seen = tostring(a):match('0x%x+') .. tostring(b):match('0x%x+') "
                  "return running, got[1], got[2], type(a), c, "
                  "seen == handles[1] .. handles[2] or seen == handles[2] .. handles[1]"),
              "0|Hello, world|Hello, world|userdata|-1|true");
    // A multi handle may be closed twice, unlike an easy handle, whose second close raises an
    // error. Using it after that fails.
    EXPECT_EQ(run("local m = curl.new_multi() m:close() m:close() return pcall(m.perform, m)"),
              "false|attempt to use closed curl object");
    // A handle closed while in a multi handle leaves it.
    EXPECT_EQ(run("local m = curl.new_multi() local h = curl.new() h:setopt(curl.OPT_URL, base .. '/hello') "
                  "h:setopt(curl.OPT_WRITEFUNCTION, function(_, s) return #s end) m:add(h) h:close() "
                  "return m:perform(), m:info()"),
              "0|-1");
}

}  // namespace
