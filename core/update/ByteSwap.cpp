/*
 * Swaps each adjacent byte pair in place, e.g. "abcde" becomes "badce".
 */
#include "core/update/ByteSwap.h"

#include <utility>

void SwapBytePairs(char* buffer, int length) {
  for (int i = 0; i + 1 < length; i += 2) std::swap(buffer[i], buffer[i + 1]);
}
