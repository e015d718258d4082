#pragma once
// voyin: GBK text to upper-case pinyin initials or syllables.

#if defined(_WIN32) && !defined(_WIN64)
#define VOYIN_CALL __stdcall
#else
#define VOYIN_CALL
#endif

#if defined(_WIN32)
#if defined(VOYIN_BUILDING)
#define VOYIN_API __declspec(dllexport)
#else
#define VOYIN_API __declspec(dllimport)
#endif
#else
#define VOYIN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Converts a zero-terminated GBK text (null counts as empty): kind 1 gives
// whole syllables, any other kind the first letters. The result has at most
// 20 characters, without leading or trailing blanks. It belongs to the library
// and stays valid until the calling thread calls get_pywb again; copy it at once.
VOYIN_API const char* VOYIN_CALL get_pywb(const char* text, int kind);

#ifdef __cplusplus
}
#endif
