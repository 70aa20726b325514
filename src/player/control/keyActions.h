// The key codes of the game's key actions (GameActions): an action whose
// ActionExecutionType is a key's code runs when the key goes down; 10000
// more runs it when the key comes up, for the keys listed here. Game
// control reads the actions with them, and the reference lists them.
#pragma once

struct TKeyActionCode {
    int code;
    const char* key;
};

// A key's code is its SDL key code: the character for character keys.
inline constexpr TKeyActionCode kKeyActionReleaseKeys[] = {
    {32, "Space"},
    {13, "Return"},
    {27, "Escape"},
    {8, "Backspace"},
    {44, ","},
    {46, "."},
    {43, "+"},
    {45, "-"},
    {0x4000003A, "F1"},
    {0x4000003B, "F2"},
    {0x4000003C, "F3"},
    {0x4000003D, "F4"},
    {0x4000003E, "F5"},
    {0x4000003F, "F6"},
    {0x40000040, "F7"},
    {0x40000041, "F8"},
    {0x40000042, "F9"},
    {0x40000043, "F10"},
    {0x40000044, "F11"},
    {0x40000045, "F12"},
    {0x40000050, "Left"},
    {0x4000004F, "Right"},
    {0x40000052, "Up"},
    {0x40000051, "Down"},
};
// Besides those: the digits 0 to 9 and the letters a to z (their
// characters), and the controller buttons (1000001 and the button's number).
inline constexpr int kKeyActionDigits[2] = {48, 57};
inline constexpr int kKeyActionLetters[2] = {97, 122};
inline constexpr TKeyActionCode kKeyActionControllerButtons[] = {
    {1000001, "A"},
    {1000002, "B"},
    {1000003, "X"},
    {1000004, "Y"},
    {1000005, "Back"},
    {1000006, "Guide"},
    {1000007, "Start"},
    {1000008, "left stick"},
    {1000009, "right stick"},
    {1000010, "left shoulder"},
    {1000011, "right shoulder"},
    {1000012, "pad up"},
    {1000013, "pad down"},
    {1000014, "pad left"},
    {1000015, "pad right"},
};
inline constexpr int kKeyActionRelease = 10000;
