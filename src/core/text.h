// Small readers of command and FEN text: blanks, words and keywords. Every
// reader stops at the terminating zero, so none reads past the end of a line.
#pragma once

#include <cstddef>
#include <cstring>

namespace tarvesk {

constexpr int WORD_BUFFER_SIZE = 1024;

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline const char* skipBlanks(const char* text) {
    while (isBlank(*text)) ++text;
    return text;
}

// Copies the word at text (after any blanks, up to the next blank, cut to the
// buffer) and returns the text after it.
inline const char* readWord(const char* text, char (&word)[WORD_BUFFER_SIZE]) {
    text = skipBlanks(text);
    int length = 0;
    while (*text && !isBlank(*text)) {
        if (length < WORD_BUFFER_SIZE - 1) word[length++] = *text;
        ++text;
    }
    word[length] = 0;
    return text;
}

// Whether text begins with the whole word (followed by a blank or the end).
inline bool startsWithWord(const char* text, const char* word) {
    const size_t length = std::strlen(word);
    return std::strncmp(text, word, length) == 0 && (text[length] == 0 || isBlank(text[length]));
}

}  // namespace tarvesk
