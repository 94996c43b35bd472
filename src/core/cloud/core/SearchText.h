#pragma once

#include <QString>

// The cloud core's one "contains" test: 1-based position of pattern in text between first and
// last (0: the whole text), or 0. Upper-case letters of the text match their lower-case pattern
// letters and "*" matches any one character.
int SearchText(const QString& text, const QString& pattern, int first = 0, int last = 0);
