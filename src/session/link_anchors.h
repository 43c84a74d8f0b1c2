#pragma once

// The targets of the links in the editor's labels (the href of their <A> tags). A click on one reaches the
// window, which compares the target with these.

// The main link of a label: the invoice folder of the file label, "Über", a Kalmora value of the delivery dialog
// to adopt, the dialog's "Alles löschen".
inline constexpr const char* kAnchorOpen = "x";
// "Hinweise" of the file label: how the invoice reaches the clipboard.
inline constexpr const char* kAnchorClipboardHints = "z";
// "Kopieren" of the invoice page's header: the order's fields to the clipboard.
inline constexpr const char* kAnchorCopy = "c";
// "Einfügen" of the invoice page's header: the fields from the clipboard.
inline constexpr const char* kAnchorPaste = "p";
// "Erweitert" of the invoice page's header: the auto fields filled again from Kalmora.
inline constexpr const char* kAnchorRefill = "f";
// The help bubble of an auto label, and "Hillfe" of the delivery tick.
inline constexpr const char* kAnchorHelp = "hlp";
// "Auto" of an auto label: the menu of its sources.
inline constexpr const char* kAnchorSourceMenu = "tel";
// "Zum Feld" of the preview's refusal: the field with the refused value.
inline constexpr const char* kAnchorToField = "feld";
