#pragma once

// Which items of a text field's context menu ("Ausschneiden", "Kopieren", "Einfügen", "Alles markieren",
// "Symbol einfügen") are enabled for a field. A field without a read-only property counts as read-only.
struct TextMenuState
{
    bool cut = false;
    bool copy = false;
    bool paste = false;
    bool selectAll = true;
    bool insertSymbol = false;
};

// The state for a field: whether it has a read-only property, that property's value and whether text is selected.
[[nodiscard]] constexpr TextMenuState textMenuState(bool hasReadOnlyProperty, bool readOnly, bool hasSelection)
{
    const bool writable = hasReadOnlyProperty && !readOnly;
    return {writable && hasSelection, hasSelection, writable, true, writable};
}
