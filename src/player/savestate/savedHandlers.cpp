/*
 * Turns the registered script handlers and running object tweens into one text and back.
 * SavedHandlersText writes the sections in a fixed order and leaves out names that contain a
 * separator. ParseSavedHandlers splits the text level by level, first at ";", then ":", then at
 * the separators of the section, and takes the sections in any order. Both sides take the section
 * keys from ScriptEventName, apart from the literal "objtweens", so a changed event name would
 * make older texts lose that section. The functions share no state.
 */
#include "player/savestate/savedHandlers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/wxlog.h"
#include "script/scriptEvents.h"

namespace {

constexpr int kEasingCount = 33;
constexpr int kLinearEasing = 15;  // LinearIn

bool keepName(const wxString& name) {
    // These four characters divide sections, keys, names and messages; one inside a name would
    // split it in the wrong place when read.
    for (wchar_t c : name)
        if (c == L';' || c == L':' || c == L',' || c == L'|') {
            BRN_LOG(wxLOG_Warning, L"The script handler '%s' is not saved: its name holds one of ; : , |", name);
            return false;
        }
    return true;
}

void appendNames(wxString& text, const std::optional<std::vector<wxString>>& names) {
    if (!names)
        return;
    // Tracks the first name written, not the first in the list, so that skipped names leave no
    // stray comma.
    bool first = true;
    for (const wxString& name : *names) {
        // An empty name is no handler; written, it would not read back.
        if (name.empty() || !keepName(name))
            continue;
        if (!first)
            text += L",";
        text += name;
        first = false;
    }
}

// A missing or rejected name gives an empty text; the caller still writes the section's key.
wxString single(const std::optional<wxString>& name) { return name && keepName(*name) ? *name : wxString(); }

std::string number(double value) {
    char buffer[64];
    // %g keeps six significant digits, so 0.1234567 is saved as 0.123457, and 1234567 as
    // 1.23457e+06, which atof reads back.
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// An optional minus, then digits; anything else ends the number.
long plainDecimal(const wxString& text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (negative)
        ++i;
    long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        if (value < 100000000000L)
            value = value * 10 + (text[i] - L'0');
    return negative ? -value : value;
}

// atof in the C locale (the player never changes LC_NUMERIC).
double real(const wxString& text) { return std::atof(std::string(text.mb_str()).c_str()); }

// As strtol reads it: a token without digits gives 0.
int messageNumber(const wxString& text) {
    // Unlike plainDecimal, strtol also skips leading blanks and takes a plus sign: "+5" is 5 here
    // and 0 there. Values outside int end at its limits.
    const long value = std::strtol(std::string(text.mb_str()).c_str(), nullptr, 10);
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

int clampInt(long value) { return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : int(value); }

std::vector<wxString> tokens(const wxString& text, wchar_t separator) {
    std::vector<wxString> out;
    wxStringTokenizer t(text, separator);
    while (t.HasMoreTokens())
        out.push_back(t.GetNextToken());
    return out;
}

// The handler names of a list; empty ones between commas name no handler.
std::vector<wxString> handlerNames(const wxString& text) {
    std::vector<wxString> out = tokens(text, L',');
    // A value of nothing but commas gives an empty list, which is not the same as a section that
    // is absent.
    std::erase_if(out, [](const wxString& name) { return name.empty(); });
    return out;
}

// A registry's section starts with the name of its event.
wxString section(eScriptEvent event) { return wxString(ScriptEventName(event)) + L":"; }

}  // namespace

wxString SavedHandlersText(const TSavedHandlers& h) {
    wxString text = section(eScriptEventMainLoop);
    appendNames(text, h.mainLoop);
    text += L";" + section(eScriptEventMouseEvent);
    if (h.mouseEvent) {
        bool first = true;
        for (const TSavedMouseHandler& m : *h.mouseEvent) {
            if (!keepName(m.name))
                continue;
            // Placed after the name check, so a rejected handler adds no comma. A handler "click"
            // with messages 1 and 2 is written as click|1|2.
            if (!first)
                text += L",";
            first = false;
            text += m.name;
            for (int message : m.messages)
                text += wxString::Format(L"|%d", message);
        }
    }
    text += L";" + section(eScriptEventKeyEvent);
    appendNames(text, h.keyEvent);
    text += L";" + section(eScriptEventEngineEvent);
    appendNames(text, h.engineEvent);
    text += L";" + section(eScriptEventActionArea);
    appendNames(text, h.actionArea);
    text += L";" + section(eScriptEventAnimationStarted) + single(h.animationStarted);
    text += L";" + section(eScriptEventAnimationStopped) + single(h.animationStopped);
    text += L";" + section(eScriptEventTextStarted) + single(h.textStarted);
    text += L";" + section(eScriptEventTextStopped) + single(h.textStopped);
    text += L";objtweens:";
    if (h.objtweens) {
        std::string tweens;
        // The order of these nine fields is the format: ParseSavedHandlers reads them by position,
        // so both have to change together. An example entry is (5,12)#3#0#100#500#15#250#0#0 and a
        // closing bar; the comma in the id does no harm, as tweens are not split at commas.
        for (const TSavedTween& t : *h.objtweens)
            tweens += std::string(t.object.mb_str()) + "#" + std::to_string(t.field) + "#" + number(t.xFrom) + "#" +
                      number(t.xTo) + "#" + number(t.duration) + "#" + std::to_string(t.easing) + "#" +
                      number(t.elapsed) + "#" + number(t.yFrom) + "#" + number(t.yTo) + "|";
        text += wxString(tweens);
    }
    return text;
}

TSavedHandlers ParseSavedHandlers(const wxString& text) {
    TSavedHandlers h;
    for (const wxString& section : tokens(text, L';')) {
        const std::vector<wxString> parts = tokens(section, L':');
        // A further ":" inside the value gives three parts and drops the whole section.
        if (parts.size() != 2)
            continue;
        const wxString& key = parts[0];
        const wxString& value = parts[1];
        if (key == wxString(ScriptEventName(eScriptEventMainLoop)))
            h.mainLoop = handlerNames(value);
        else if (key == wxString(ScriptEventName(eScriptEventKeyEvent)))
            h.keyEvent = handlerNames(value);
        else if (key == wxString(ScriptEventName(eScriptEventEngineEvent)))
            h.engineEvent = handlerNames(value);
        else if (key == wxString(ScriptEventName(eScriptEventActionArea)))
            h.actionArea = handlerNames(value);
        else if (key == wxString(ScriptEventName(eScriptEventAnimationStarted)))
            h.animationStarted = value;
        else if (key == wxString(ScriptEventName(eScriptEventAnimationStopped)))
            h.animationStopped = value;
        else if (key == wxString(ScriptEventName(eScriptEventTextStarted)))
            h.textStarted = value;
        else if (key == wxString(ScriptEventName(eScriptEventTextStopped)))
            h.textStopped = value;
        else if (key == wxString(ScriptEventName(eScriptEventMouseEvent))) {
            // Engaged before the entries are read: when every entry is skipped, the result is an
            // empty list, not an absent section. A repeated section replaces the earlier one.
            h.mouseEvent.emplace();
            for (const wxString& entry : tokens(value, L',')) {
                const std::vector<wxString> fields = tokens(entry, L'|');
                // A name without messages is no handler.
                if (fields.size() < 2)
                    continue;
                TSavedMouseHandler m{fields[0], {}};
                for (size_t i = 1; i < fields.size(); ++i)
                    m.messages.push_back(messageNumber(fields[i]));
                h.mouseEvent->push_back(std::move(m));
            }
        } else if (key == L"objtweens") {
            h.objtweens.emplace();
            for (const wxString& entry : tokens(value, L'|')) {
                const std::vector<wxString> f = tokens(entry, L'#');
                // Fields beyond the ninth are ignored.
                if (f.size() < 9)
                    continue;
                TSavedTween t;
                t.object = f[0];
                t.field = clampInt(plainDecimal(f[1]));
                t.xFrom = real(f[2]);
                t.xTo = real(f[3]);
                t.duration = real(f[4]);
                // Text without digits gives 0, which is a valid index and stays 0; 40 or -1 is out
                // of range and becomes 15.
                const long easing = plainDecimal(f[5]);
                t.easing = easing >= 0 && easing < kEasingCount ? int(easing) : kLinearEasing;
                t.elapsed = real(f[6]);
                t.yFrom = real(f[7]);
                t.yTo = real(f[8]);
                // atof accepts "inf" and "nan", so they are caught here; one such value drops its
                // tween, and the other entries are still read.
                if (!std::isfinite(t.xFrom) || !std::isfinite(t.xTo) || !std::isfinite(t.duration) ||
                    !std::isfinite(t.elapsed) || !std::isfinite(t.yFrom) || !std::isfinite(t.yTo)) {
                    BRN_LOG(wxLOG_Warning, L"An object tween of the savegame holds no number: %s", entry);
                    continue;
                }
                h.objtweens->push_back(t);
            }
        }
    }
    return h;
}
