#pragma once

#include <filesystem>

// The folder that all users of the computer share for documents, below which Kalmora's clients keep the alias
// of their file root: Windows' common documents folder; on POSIX the folder "common-documents" in Kalmora's
// program folder (KALMORA_HOME). Empty when there is none. Never throws.
[[nodiscard]] std::filesystem::path commonDocumentsFolder();

// Plays the short sound of a copy or paste; false when the system has none (the caller rings the desktop's bell).
bool playCopySound();
// Sounds the system's default beep; false when the system has none (the caller rings the desktop's bell).
bool playDefaultBeep();
