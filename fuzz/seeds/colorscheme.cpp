// Seeds of the colour scheme reader: a scheme with a global entry and scope
// entries, and one with only a global entry.
#include "seeds.h"

// Joins shared pieces into two property lists that differ only in their scope entries.
void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    // Leaves the array, the outer dict and the plist open, so entries can follow directly and tail
    // has to come last.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>name</key>"
        "<string>Seed</string>\n<key>settings</key>\n<array>\n";
    // Has no scope key, unlike the entries below; caret uses the three-digit colour form.
    const std::string global =
        "<dict><key>settings</key><dict><key>background</key><string>#1e1e1e</string><key>caret</key>"
        "<string>#fff</string><key>foreground</key><string>#d4d4d4</string></dict></dict>\n";
    // The first entry lists two selectors split by a comma, the second repeats the global
    // foreground, and the third has an empty settings dict.
    const std::string scopes =
        "<dict><key>name</key><string>Comment</string><key>scope</key><string>comment, "
        "punctuation.definition.comment</string><key>settings</key><dict><key>foreground</key>"
        "<string>#6a9955</string></dict></dict>\n"
        "<dict><key>name</key><string>Operator</string><key>scope</key><string>keyword.operator</string>"
        "<key>settings</key><dict><key>foreground</key><string>#d4d4d4</string></dict></dict>\n"
        "<dict><key>name</key><string>Number</string><key>scope</key><string>constant.numeric</string>"
        "<key>settings</key><dict/></dict>\n";
    const std::string tail = "</array>\n</dict>\n</plist>\n";
    seeds.Add("scheme.tmTheme", head + global + scopes + tail);
    seeds.Add("global.tmTheme", head + global + tail);
}
