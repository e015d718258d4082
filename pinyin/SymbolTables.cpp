#include "pinyin/PinyinTables.h"

namespace voyin {

const char kRowA2Numbers[kRowA2Last - kRowA2First + 1][3] = {
    // A1..AA small Roman numerals i..x
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
    // AB..B0 unassigned
    "", "", "", "", "", "",
    // B1..C4 numbers with a full stop 1...20.
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
    "11", "12", "13", "14", "15", "16", "17", "18", "19", "20",
    // C5..D8 bracketed numbers (1)..(20)
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
    "11", "12", "13", "14", "15", "16", "17", "18", "19", "20",
    // D9..E2 circled numbers 1..10
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
    // E3..E4 unassigned
    "", "",
    // E5..EE bracketed ideographic numbers 1..10
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
    // EF..F0 unassigned
    "", "",
    // F1..FC Roman numerals I..XII
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
    // FD..FE unassigned
    "", "",
};

const char* const kGreekLetters[kGreekLetterCount + 1] = {
    "",
    "a", "b", "g", "d", "e", "z", "e", "th", "i", "k", "l", "m",
    "n", "x", "o", "p", "r", "s", "t", "u", "ph", "kh", "ps", "o",
};

}  // namespace voyin
