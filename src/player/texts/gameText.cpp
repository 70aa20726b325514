/*
 * Takes one text from its row to the screen and the speaker: SetTextIntern clears the old text,
 * fetches the new one and its speech file, cuts off the first part, reads the cues and starts the
 * speech. From then on CalculateCurrentText is fed elapsed milliseconds and calls
 * CalculateRestText when the part's time is up or its speech has ended. The state of this loop
 * lives in the row: remaining text, current part, time to wait (negative for no time limit) and
 * the wait-for-audio flag. When nothing is left to show or wait for, CalculateRestText calls
 * ClearText.
 */
#include "player/texts/gameText.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "audio/soundInterface.h"
#include "base/membuffer.h"
#include "base/wxfileconfig.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "files/composedfileManager.h"
#include "files/signalslot.h"

namespace {

constexpr float kMsPerCharacter = 130.0f;
constexpr uint32_t kEntryHasLipSync = 0x40;

// A sound-manager question answered with its own code and a value.
bool askSound(TSignalSlot* sound, int code, const wxFileName* file, int& value) {
    if (!sound)
        return false;
    TSignalData in, out;
    in.code = code;
    if (file)
        in.file = *file;
    sound->Signal(in, out);
    value = out.values[0];
    // The question's own code coming back marks a real answer; on false the caller must not rely
    // on `value`.
    return out.code == code;
}

// A missing sound manager and an unanswered question both count as no.
bool soundSaysYes(TSignalSlot* sound, int code) {
    int value = 0;
    return askSound(sound, code, nullptr, value) && value != 0;
}

void logInvalidTag(const wxString& text) { BRN_LOG(1, L"Invalid tag in text: '%s'", text); }

// The reading time of `chars` characters.
int readingTime(size_t chars) { return int(float(chars) * kMsPerCharacter); }

// The digits of a number mark as milliseconds per unit; false when they are
// not all digits, none at all, or too large for an int.
bool parseMarkNumber(const wxString& digits, long long& value) {
    if (digits.empty())
        return false;
    value = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
        // Tested after each digit, so the value stays small enough that a long run of digits
        // cannot overflow the long long.
        if (value > INT_MAX)
            return false;
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------ lip-sync cues

void ParseLipSyncCues(const char* data, size_t size, TLipSyncCues& cues) {
    // Cues are appended, so the caller empties the list first, as SetTextIntern does.
    if (!data || !size)
        return;
    wxString text(data, size);
    text.Replace(L"\r", L"");
    std::vector<wxString> lines;
    SplitString(lines, text.c_str(), L'\n');
    for (const wxString& line : lines) {
        const size_t tab = line.find(L'\t');
        if (tab == wxString::npos)
            continue;
        const float time = w_stof(line.c_str());
        int m = tab + 1 < line.size() ? int(line[tab + 1]) : 0;
        // The letter test has to come first: 'A' (65) becomes 0 and 'C' becomes 2, while the digit
        // step alone would turn 'A' into 17. Digits skip this step and '3' (51) becomes 3 in the
        // next one. 'X' (88) arrives at 23, which is then mapped to 8.
        if (m >= 65)
            m -= 65;
        if (m >= 48)
            m -= 48;
        if (m == 23)  // "X"
            m = 8;
        cues.emplace_back(time, m);
    }
}

bool FindLipSyncText(const unsigned char* data, size_t size, size_t& start, size_t& length) {
    // The container writes the audio, one zero byte, then the ".tsv" bytes,
    // which hold no zero byte: the last zero byte of the entry is the
    // separator. An entry ending in it has an empty cue text (never a piece
    // of the audio), and the cue text runs to the entry's end so that a last
    // line without line feed keeps its shape.
    if (!data)
        return false;
    // Counts down without wrapping below zero, and a size of 0 falls straight through to false.
    // For the bytes 7 0 9 0 65 the search stops at index 3 and gives start 4, length 1.
    for (size_t i = size; i-- > 0;) {
        if (data[i] == 0) {
            start = i + 1;
            length = size - start;
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------------ TSActiveText

TSActiveText::TSActiveText(const TBrnObjRef& activeText, const TBrnObjRef& textObject, TSignalSlot* soundManager,
                           bool timedLastPart)
    : TSText(activeText), m_timedLastPart(timedLastPart), m_textObject(textObject), m_soundManager(soundManager) {}

// The row's own game is asked first, then the text object's. The fallback 0 means text and speech
// for the output setting, and no scaling for the text speed.
int TSActiveText::gameSetting(int field) const {
    TBrennac* db = GetBrennac();
    if (!db)
        db = m_textObject.GetBrennac();
    return db && db->GetGamePointer() ? db->GetGamePointer()->GetInt(field) : 0;
}

bool TSActiveText::speechFileExists() const {
    return !m_speechFile.GetFullPath().empty() && TComposedFileManager::FileExists(m_speechFile);
}

void TSActiveText::SetText(const TBrnObjRef& textObject) {
    m_textObject = textObject;
    SetTextIntern(TextOutputEnum(gameSetting(TTGame::GameTextOutput)), 0, TBrnObjRef());
}

void TSActiveText::SetTextIntern(TextOutputEnum output, int balance, const TBrnObjRef& soundOwner) {
    // Has to run before GetTextProperties overwrites m_speechFile, because the old speech is
    // stopped by its file name.
    ClearText();
    if (IsEmpty())
        return;
    SetValue(TextActive, true);
    wxString text;
    m_cues.clear();
    TTText(m_textObject).GetTextProperties(text, m_speechFile);
    const bool soundOff = soundSaysYes(m_soundManager, kSoundSignalIsDisabled);
    // With no text and no time limit, the row lives until the sound manager reports the speech as
    // over; CalculateRestText then finds nothing left and clears it. If sound is disabled,
    // speech-only output falls back to showing the text.
    if (output == eOnlySpeechOutput && !soundOff) {
        SetValue(TextRemainingText, wxString());
        SetValue(TextCurrentText, wxString());
        SetValue(TextWaitForAudio, true);
        SetValue(TextTimeToWait, -1);
    } else {
        // Emptying the file name keeps the speech from being played, its cues from being read and
        // audio pauses from waiting for it. m_speechDropped records that this was deliberate, so
        // that a "<pa>" mark does not log a missing file.
        if (output == eOnlyTextOutput || soundOff) {
            m_speechFile = wxFileName();
            m_speechDropped = true;
        }
        if (!TTText::ReplaceValues(text, m_textObject.GetBrennac()))
            logInvalidTag(text);
        SetValue(TextRemainingText, text);
        CalculateRestText();
    }
    // Runs after the output is settled, so a dropped speech file brings no cues.
    readLipSyncCues();
    if (m_soundManager && speechFileExists()) {
        TSignalData in, out;
        in.code = kSoundSignalPlay;
        in.file = m_speechFile;
        in.values[0] = 100;
        in.values[1] = balance;
        in.values[2] = 0;
        in.values[3] = eSoundSpeech;
        in.object = soundOwner.GetObjectPointer();
        m_soundManager->Signal(in, out);
        m_soundId = out.values[0];
    }
}

void TSActiveText::readLipSyncCues() {
    if (m_speechFile.GetFullPath().empty())
        return;
    TMemoryFile file;
    // Without a compiled game the cues sit in their own file, named after the speech file with
    // ".tsv" added; a compiled one carries them inside the audio entry.
    if (!TComposedFileManager::IsGameCompiled()) {
        const wxFileName cueFile(m_speechFile.GetFullPath() + L".tsv");
        if (TComposedFileManager::FileExists(cueFile) && TComposedFileManager::GetMemoryFile(file, cueFile) &&
            file.GetSize() > 0)
            ParseLipSyncCues(reinterpret_cast<const char*>(file.GetBuffer()), size_t(file.GetSize()), m_cues);
        return;
    }
    uint32_t flags = 0;
    // The flag is checked before the search for the separator: audio can hold zero bytes of its
    // own, and without the check the tail of a cue-less entry would be read as cues.
    if (!TComposedFileManager::GetEntryFlags(m_speechFile, flags) || !(flags & kEntryHasLipSync))
        return;
    if (!TComposedFileManager::GetMemoryFile(file, m_speechFile) || file.GetSize() <= 0)
        return;
    size_t start = 0, length = 0;
    const unsigned char* data = file.GetBuffer();
    if (FindLipSyncText(data, size_t(file.GetSize()), start, length))
        ParseLipSyncCues(reinterpret_cast<const char*>(data + start), length, m_cues);
}

void TSActiveText::ClearText() {
    if (speechFileExists()) {
        if (m_soundManager) {
            TSignalData in, out;
            in.code = kSoundSignalStop;
            in.file = m_speechFile;
            m_soundManager->Signal(in, out);
        }
        m_speechFile = wxFileName();
    }
    m_speechDropped = false;
    SetValue(TextRemainingText, wxString());
    SetValue(TextCurrentText, wxString());
    SetValue(TextTimeToWait, 0);
    SetValue(TextWaitForAudio, false);
    SetValue(TextActive, false);
}

void TSActiveText::CalculateCurrentText(int ms) {
    // Pausing stops only the clock; the question about the audio below is still asked.
    if (!m_paused)
        m_elapsed += ms;
    const int wait = GetInt(TextTimeToWait);
    if (wait >= 0 && m_elapsed >= wait) {
        CalculateRestText();
        return;
    }
    if (GetBool(TextWaitForAudio) && m_soundManager) {
        int playing = 0;
        // Moves on only at a definite "not playing"; an unanswered question leaves the part
        // standing.
        if (askSound(m_soundManager, kSoundSignalIsPlaying, &m_speechFile, playing) && playing == 0)
            CalculateRestText();
    }
}

// Shows the text up to the next "<p" mark and derives from that mark how long the part stays.
// "Hi<p2s>there" gives the part "Hi", a wait of 2000 ms and the rest "there" for the next call.
void TSActiveText::CalculateRestText() {
    wxString rest = GetStr(TextRemainingText);
    wxString part;
    int wait = GetInt(TextTimeToWait);
    // Cleared first, because the branches below only ever set it.
    SetValue(TextWaitForAudio, false);
    bool speedFactor = false;

    auto lastPart = [&](const wxString& text) {
        part = text;
        rest.clear();
        wait = -1;
        // The last part then has neither a time limit nor a wait for audio and stays until it is
        // skipped or cleared.
        if (!m_timedLastPart)
            return;
        if (soundSaysYes(m_soundManager, kSoundSignalInitialized) && speechFileExists()) {
            // An empty last part does not wait, which lets the check at the end of the method
            // clear the text.
            if (!part.empty())
                SetValue(TextWaitForAudio, true);
            return;
        }
        wait = readingTime(part.size());
        speedFactor = true;
    };

    const wchar_t* mark = wstrstr(rest.c_str(), L"<p");
    const size_t o = mark ? static_cast<size_t>(mark - rest.c_str()) : wxString::npos;
    if (o == wxString::npos) {
        lastPart(rest);
    } else {
        const size_t close = rest.find(L'>', o + 2);
        if (close == wxString::npos) {
            // A mark that never closes would bring the same part back at every
            // advance: the text ends with the part before it.
            logInvalidTag(rest);
            lastPart(rest.substr(0, o));
        } else {
            part = rest.substr(0, o);
            wxString m = rest.substr(o + 2, close - o - 2);
            bool numberMark = true;
            // "<pt>" waits for the reading time of the part before it: 10 characters give 1300 ms
            // before the speed setting. A bare "<p>" sets no time limit at all.
            if (m == L"t") {
                wait = readingTime(o);
                speedFactor = true;
                numberMark = false;
            } else if (m.empty()) {
                wait = -1;
                numberMark = false;
            } else if (m[0] == L'a') {
                wait = -1;
                // With speech present, a number after the "a" is ignored. Without it the number is
                // the fallback, so "<pa500ms>" waits 500 ms, and a bare "<pa>" uses the reading
                // time.
                if (speechFileExists()) {
                    SetValue(TextWaitForAudio, true);
                    numberMark = false;
                } else {
                    if (!m_speechDropped) {
                        const int id = m_textObject.IsEmpty() ? -1 : m_textObject.GetId().nr;
                        if (m_speechFile.GetFullPath().empty())
                            BRN_LOG(1, L"text of '%s' (id: %d) has a <pa> pause tag but no speech file.",
                                    m_textObject.GetParent().GetNameWithParents(3), id);
                        else
                            BRN_LOG(1, L"Speech file '%s' for text of '%s' (id: %d) does not exist.",
                                    m_speechFile.GetFullPath(), m_textObject.GetParent().GetNameWithParents(3), id);
                    }
                    if (m.size() == 1) {
                        wait = readingTime(o);
                        numberMark = false;
                    } else {
                        m = m.substr(1);
                    }
                }
            }
            if (numberMark) {
                // A plain number and one with "s" are seconds, "ms" gives milliseconds: "2" and
                // "2s" are 2000, "1500ms" is 1500. A unit without digits fails in parseMarkNumber.
                long long unit = 1000;
                wxString digits = m;
                if (!m.empty() && m.back() == L's') {
                    if (m.size() >= 2 && m[m.size() - 2] == L'm') {
                        unit = 1;
                        digits = m.substr(0, m.size() - 2);
                    } else {
                        digits = m.substr(0, m.size() - 1);
                    }
                }
                long long value = 0;
                if (!parseMarkNumber(digits, value) || value * unit > INT_MAX) {
                    logInvalidTag(rest);
                    // A bad number keeps the wait already in the row. It is read again because an
                    // "a" mark has set `wait` to -1 by now, and speedFactor stays false because
                    // the stored value was already scaled.
                    wait = GetInt(TextTimeToWait);
                } else {
                    wait = int(value * unit);
                    speedFactor = true;
                }
            }
            rest = rest.substr(close + 1);
        }
    }

    const int speed = gameSetting(TTGame::GameTextSpeed);
    // A speed of 200 turns 1300 ms into 650. The -1 for "no time limit" must not be scaled, and
    // speeds below 1 are ignored, which also avoids dividing by zero. Low speeds lengthen the wait
    // up to a hundredfold, hence the cap at INT_MAX.
    if (speedFactor && wait != -1 && speed != 100 && speed >= 1)
        wait = int(std::min(std::trunc(double(wait) * (100.0 / double(speed))), double(INT_MAX)));
    m_elapsed = 0;
    SetValue(TextRemainingText, rest);
    SetValue(TextCurrentText, part);
    SetValue(TextTimeToWait, wait);
    // An empty part alone does not end the text: a mark at the very start is a pause with nothing
    // shown, and a lone "<pa>" lasts as long as its speech.
    if (part.empty() && rest.empty() && !GetBool(TextWaitForAudio))
        ClearText();
}

void TSActiveText::InvalidTag() const { logInvalidTag(GetStr(TextRemainingText)); }
