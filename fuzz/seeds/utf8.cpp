// UTF-8 made by the encoder from texts of every length class (one to four
// bytes per character), and the 32-bit units of such texts.

#include <string>

#include "base/wxstring.h"
#include "seeds.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    const std::wstring texts[] = {
        L"plain ascii",
        L"\u00e4\u00f6\u00fc\u00df caf\u00e9",
        L"\u20ac \u4e2d\u6587 \u0928\u092e\u0938\u094d\u0924\u0947",
        L"\U0001F600\U0001F680 \U00010348",
        L"mixed a\u00e4\u20ac\U0001F600z",
    };
    int n = 0;
    for (const std::wstring& t : texts) {
        std::string utf8;
        brnEncodeUTF8(t.data(), t.size(), utf8);
        seeds.Add("text" + std::to_string(n++), utf8);
    }
}
