/*
 * Finds pattern in text by trying each 1-based start from first to last and comparing character by
 * character, returning the first start that fits or 0.
 */
#include "core/cloud/core/SearchText.h"

int SearchText(const QString& text, const QString& pattern, int first, int last) {
    const QString lowered = pattern.toLower();
    const int length = static_cast<int>(text.size());
    if (first <= 0)
        first = 1;
    if (last <= 0 || last > length)
        last = length;
    // A match must end by last. For text "ABC" and pattern "bc", start 1 fails, then at 2 'B'+32
    // equals 'b', so 2 is returned. An empty pattern matches at first whenever first <= last.
    for (int i = first; i <= last; ++i) {
        bool matched = true;
        for (int p = 0; p < lowered.size(); ++p) {
            const int position = i + p; // 1-based
            if (position > last) {
                matched = false;
                break;
            }
            const char16_t want = lowered.at(p).unicode();
            const char16_t have = text.at(position - 1).unicode();
            if (want != have && want != have + 32 && want != u'*') {
                matched = false;
                break;
            }
        }
        if (matched)
            return i;
    }
    return 0;
}
