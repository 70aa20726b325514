// Shared set-up of the tests of the game, action, condition, text, dialog and
// script tables: a complete game database, reset process-wide text state and
// script hooks, and a capture of log lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/schemahooks.h"
#include "data/schema/text.h"

namespace sa {

// Field ids of tables outside this group that the tests build hierarchies with.
constexpr int kSceneObjects = 136;
constexpr int kObjectActions = 172;
constexpr int kObjectName = 251;
constexpr int kCharacterDialogs = 278;
constexpr int kCharacterActions = 280;
constexpr int kInterfaceClassName = 660;

// Everything logged while it lives goes to a temporary file it can read back.
class LogCapture {
public:
    LogCapture() : m_stream(std::tmpfile()), m_target(m_stream) { m_old = wxLog::SetActiveTarget(&m_target); }
    ~LogCapture() {
        wxLog::SetActiveTarget(m_old);
        if (m_stream)
            std::fclose(m_stream);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() {
        std::string out;
        if (!m_stream)
            return out;
        std::fflush(m_stream);
        std::rewind(m_stream);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_stream)) > 0)
            out.append(buf, n);
        std::fseek(m_stream, 0, SEEK_END);
        return out;
    }
    bool contains(const std::string& needle) { return text().find(needle) != std::string::npos; }
    int count(const std::string& needle) {
        const std::string all = text();
        int n = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size()))
            ++n;
        return n;
    }

private:
    FILE* m_stream;
    wxLogStderr m_target;
    wxLogStderr* m_old = nullptr;
};

// Counts the change notifications an object sends.
class TCountingHandler : public TEventHandlerInterface {
public:
    void OnEvent(int, TBrennacObject*) override { ++calls; }
    int calls = 0;
};

inline void resetTextState() {
    TTText::languageId = -1;
    TTText::speechLanguageId = -1;
    TTText::showIdInTextNames = true;
    TTText::comment = L"CommentSetEntry";
}

class SchemaATest : public ::testing::Test {
protected:
    void SetUp() override {
        resetTextState();
        brnSchemaHooks() = TSchemaHooks();
        m_level = wxLog::loglevel;
        wxLog::loglevel = 3;
    }
    void TearDown() override {
        resetTextState();
        brnSchemaHooks() = TSchemaHooks();
        wxLog::loglevel = m_level;
    }

    // A new object, created and, when asked, initialised, under parent in field.
    TBrnObjRef Create(int table, const TBrnObjRef& parent = TBrnObjRef(), int field = -1, bool init = true) {
        return db.CreateObject(table, parent, field, init);
    }
    TBrnObjRef Named(int table, const char* name, const TBrnObjRef& parent = TBrnObjRef(), int field = -1) {
        TBrnObjRef o = Create(table, parent, field);
        o.SetName(TCharHolder(name));
        return o;
    }

    TBrennacGame db;
    int m_level = 3;
};

}  // namespace sa
