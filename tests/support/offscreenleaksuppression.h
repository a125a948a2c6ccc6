#pragma once

// Include once in a test that creates a QApplication under the sanitizers.
//
// Qt 5.15's offscreen platform plugin never frees the screen it creates with the platform
// integration (368 bytes in 7 blocks, also with a bare QApplication). Leak checking skips the
// blocks the plugin allocates itself and what only they hold: that screen and its Qt parts.
// Nothing of ours is allocated inside the plugin, so with the fast unwinder, which records
// only the allocating call in Qt's libraries (they have no frame pointers), every leak of
// ours is still reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}
#endif
