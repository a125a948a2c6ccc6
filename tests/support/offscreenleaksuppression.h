#pragma once

// Include once in a test that creates a QApplication under the sanitizers.
//
// Qt 5.15's offscreen platform plugin never frees the screens it creates with the platform
// integration (368 bytes, also with a bare QApplication). Qt's libraries have no frame
// pointers, so the fast unwinder stops two frames deep and the allocation cannot be told
// from our own QObjects; this executable therefore unwinds fully and suppresses only leaks
// made inside the platform integration's creation.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n";
}
#endif
