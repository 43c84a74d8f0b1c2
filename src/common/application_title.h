#pragma once

// The application title: the caption of the editor window until its load (then followed by the database folder)
// and of every message box.
inline constexpr const char* kApplicationTitle = "XRechnung";
