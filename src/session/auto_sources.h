#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/cp1252_literal.h"
#include "model/settings.h"

// The auto fields without the screen: the 30 sources a field may be filled from, the state of the source menu
// for one field, a click on one of its items, the help texts of the fields and the refill's texts. The window
// only shows these. All text is Windows-1252.

// One source of the auto-source menu: its tag (1-30, the item's number), the key of the order document it
// reads, its caption and the auto field indexes (0-10) it may fill, one bit each.
struct TAutoSourceField
{
    int tag;
    std::string key;
    std::string caption;
    unsigned fills;

    [[nodiscard]] bool mayFill(int autoFieldIndex) const
    {
        return autoFieldIndex >= 0 && autoFieldIndex < kAutoFieldCount && ((fills >> autoFieldIndex) & 1u) != 0;
    }
};

// The 30 sources in tag order: "Info1".."Info10" of the order ("Auftrag Info1".., for the fields 0-6 and 10),
// "R1".."R10" and "L1".."L10" of the address ("Adresse rechts 1".., "Adresse links 1"..; fields 7, 8, 9).
[[nodiscard]] const std::vector<TAutoSourceField>& TAutoSourceFields();

// What one item of the source menu shows for a field.
struct AutoSourceItemState
{
    bool enabled = false; // the source may fill the field
    bool checked = false; // the field's source is this source's key (exact comparison)
};
// The 30 items of the source menu opened for the auto field autoFieldIndex, in tag order; all disabled and
// unticked outside 0-10.
[[nodiscard]] std::vector<AutoSourceItemState> autoSourceMenuState(const TAutoFillSetup& autoFill, int autoFieldIndex);
// A click on the item with tag for the field: the item's tick toggles, so the field's source becomes the item's
// key, or empty when that key was its source. Returns whether the item is ticked now; false (and nothing
// changed) for a tag outside 1-30 or an index outside 0-10.
bool chooseAutoSource(TAutoFillSetup& autoFill, int autoFieldIndex, int tag);

// The help text of an auto field (label markup); empty outside 0-10.
[[nodiscard]] std::string autoFieldHelpText(int autoFieldIndex);
// The caption of the help bubble for the delivery data (the link "Hillfe") and its text.
inline constexpr const char* kDeliveryHelpCaption = "Lieferangaben:";
[[nodiscard]] std::string deliveryHelpText();
// The caption of a help bubble from the plain text of its label: every "Auto" removed, letter case ignored.
[[nodiscard]] std::string helpBubbleCaption(std::string_view labelText);
// The markup a help bubble shows: the caption in bold, a line break, the text.
[[nodiscard]] std::string helpBubbleMarkup(std::string_view caption, std::string_view text);
// The top of a help bubble sliding in, elapsedMs after it started towards finalTop: the quintic ease-out
// finalTop * (1 + (t/300 - 1)^5), rounded; finalTop from 300 ms on, 0 before the start.
[[nodiscard]] int helpBubbleTop(int finalTop, int elapsedMs);
inline constexpr int kHelpBubbleSlideMs = 300;
inline constexpr int kHelpBubbleTimerMs = 10000;

// The refill's question for the number of assigned sources (1: "(Ein Feld)", else "(n Felder)").
[[nodiscard]] std::string refillQuestion(int assignedCount);
// The refill's information when no source is assigned, and its error when Kalmora shows another order.
inline constexpr const char* kNoAutoFieldsMessage = "</b>Es sind <b>keine AutoFelder</b> zugeordnet.";
inline constexpr const char* kOtherOrderMessage = "</b>Anscheinend nicht mehr der gleiche Auftrag in <b>Kalmora</b>.";
// The start of the message of a refill whose order Kalmora handed over but which could not be read; the reason
// follows.
inline constexpr const char* kUnreadableOrderMessage = "</b><b>Kalmora</b> hat den Auftrag übergeben, aber er kann "
                                                       "nicht gelesen werden:<br>"_cp1252;
