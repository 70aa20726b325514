// links: brn_base
// Files served by the debugger front end, over a fake in-process link whose
// answers are the fuzz bytes: open answers, read answers of any size, answers
// with the wrong code, and a link that goes away mid-transfer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/debuglink.h"
#include "base/wxfile.h"
#include "base/wxfileconfig.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "base/wxtextfile.h"

namespace {

void check(bool ok) {
    // Aborting, unlike assert, still works when NDEBUG is set, and libFuzzer reports the abort as
    // a crash with the input that caused it.
    if (!ok)
        std::abort();
}

// Each answer: a control byte (bit 0: wrong code, bit 1: Send fails), a 16-bit
// length and that many payload bytes. When the bytes run out the link is gone.
class FuzzLink : public TDebuggerLink {
public:
    // Keeps a pointer into the fuzzer's buffer, not a copy, so the link may be used only while
    // that input is alive. Both flags are set again so that no run inherits the last one's state.
    void Reset(const uint8_t* data, size_t size) {
        m_p = data;
        m_n = size;
        m_connected = true;
        m_sendFails = false;
    }
    bool IsConnected() const override { return m_connected; }
    bool Send(const char* code, const std::string&) override {
        check(code != nullptr);
        return m_connected && !m_sendFails;
    }
    bool Receive(const char* code, std::string& payload, int timeoutMs) override {
        check(timeoutMs >= 0);
        // Too few bytes for a header counts as the link going away. Bytes 02 00 05 then "abc" give
        // control 2 and length 5, cut to the 3 bytes left: the call succeeds and the next Send
        // fails.
        if (m_n < 3) {
            m_connected = false;
            return false;
        }
        const uint8_t control = m_p[0];
        size_t len = (static_cast<size_t>(m_p[1]) << 8) | m_p[2];
        m_p += 3;
        m_n -= 3;
        if (len > m_n)
            len = m_n;
        payload.assign(reinterpret_cast<const char*>(m_p), len);
        m_p += len;
        m_n -= len;
        // Holds until the next answer is read or Reset is called.
        m_sendFails = (control & 2) != 0;
        (void)code;
        return (control & 1) == 0;
    }
    void Abandon() override { m_connected = false; }

private:
    const uint8_t* m_p = nullptr;
    size_t m_n = 0;
    bool m_connected = false;
    bool m_sendFails = false;
};

FuzzLink g_link;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs once per process; later inputs only reset the link registered
    // here.
    static bool once = [] {
        wxLog::loglevel = -1;
        loadFilesFromNet = true;
        wxFile::SetNetworkTimeout(1000);
        brnSetDebuggerLink(&g_link);
        return true;
    }();
    (void)once;
    if (size < 1)
        return 0;
    const uint8_t script = data[0];
    g_link.Reset(data + 1, size - 1);
    switch (script & 3) {
    case 0: {
        wxFile file;
        if (!file.Open(L"data/file.bin", "rb"))
            break;
        const long length = file.Length();
        check(length >= 0);
        char buf[300];
        uint8_t steps = script;
        // The byte is rotated right one bit per step, so its pattern repeats every 8 steps while i
        // still varies the seek offsets.
        for (int i = 0; i < 24; ++i, steps = static_cast<uint8_t>((steps >> 1) | (steps << 7))) {
            const long before = file.Tell();
            if ((steps & 0x30) == 0x30) {
                // From i = 2 the offset no longer fits in 32 bits.
                file.Seek(static_cast<unsigned long long>(i) * 0x7FFFFFFFull + steps, steps & 3);
                continue;
            }
            // Bits 2 and 3 both set ask for the whole buffer, otherwise 1 to 8 bytes: 0x05 gives
            // 6.
            const size_t want = (steps & 0x0C) == 0x0C ? sizeof buf : (steps & 7) + 1;
            const size_t got = file.Read(buf, want);
            check(got <= want);
            // A read may return at most what lay between the old position and the end, and nothing
            // from outside the file.
            if (before >= 0 && before < length)
                check(static_cast<long>(got) <= length - before);
            else
                check(got == 0);
            file.Eof();
        }
        file.Close();
        break;
    }
    case 1: {
        wxTextFile text;
        if (text.Open(wxString(L"data/lines.txt"))) {
            for (int i = 0; i < text.GetLineCount(); ++i)
                check(text.GetLine(i).find(L'\n') == wxString::npos);
        }
        text.Close();
        break;
    }
    case 2: {
        const std::string all = file_get_contents("data/whole.bin");
        // Payloads are cut from the input, so the content cannot outgrow it.
        check(all.size() <= size);
        break;
    }
    default: {
        wxFileConfig config(wxFileName(L"settings.ini"), (script & 4) != 0);
        wxString value;
        config.Read(L"a", &value);
        break;
    }
    }
    return 0;
}
