#pragma once

// Whether Qt will find the plugin of the window system it is about to load: on Windows "qwindows.dll" in the folder
// "platforms" beside the program (as the package has it) or in the plugin folder of the Qt installation whose
// Qt6Core.dll the program loaded; another platform chosen through QT_QPA_PLATFORM is left to Qt. When the plugin is
// missing, says so in a German message box (Qt itself would end with an English error and a crash report) and
// returns false; the program then ends. Always true on other systems, where Qt's own message is on the terminal.
[[nodiscard]] bool checkWindowSystemPlugin();
