#pragma once

#include <QImage>
#include <filesystem>

#include "platform/kalmora_install.h"

// Kalmora offers this program as an additional button when two files describe it in the folder
// "ShortButtonManager/additional" of Kalmora's program folder: the button's image and a JSON file with the
// caption, the image's file name and the program to start.

// The name of both files without their extensions, and the button's caption.
inline constexpr const char* kButtonName = "XRechnung";
// The caption of the box that reports an installation that is missing or too old.
inline constexpr const char* kInstallationCaption = "Installation";

// The folder of the additional buttons inside Kalmora's program folder.
[[nodiscard]] std::filesystem::path buttonFolder(const std::filesystem::path& kalmoraFolder);
// The button's image: a 24 x 24 picture on fuchsia, the colour that Kalmora draws as transparent.
[[nodiscard]] QImage buttonGlyph();

// Registers executable as Kalmora's button when install is usable: writes "XRechnung.bmp" and "XRechnung.json"
// (folders created). Otherwise shows the "Installation" box with one line per problem and writes nothing.
// Raises EKMError when a file cannot be written.
void registerKalmoraButton(const KalmoraInstall& install, const std::filesystem::path& executable);
