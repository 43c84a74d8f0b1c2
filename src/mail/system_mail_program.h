#pragma once

// The part of Kalmora's mail program that differs per system (mail_program_posix.cpp, mail_program_win32.cpp).

// True when the mail program runs: its main window exists (Windows), its pipe takes a connection (POSIX).
[[nodiscard]] bool systemMailProgramRuns();
