#pragma once
// Drives store identify-data text with the two bytes of each 16-bit word
// reversed.

// Swaps the two bytes of each pair in place: length / 2 pairs from the
// start; a last odd byte stays.
void SwapBytePairs(char* buffer, int length);
