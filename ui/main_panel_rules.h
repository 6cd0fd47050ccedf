#pragma once

#include "language.h"

#include "hint_texts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qfw::ui {

// The slot that "+1" asks for: the next one, but never past the last slot (maxPosition - 1) and
// never below slot 0, so "+1" at the last slot asks for the last slot again. Throws
// std::overflow_error rather than wrap.
std::int32_t NudgePlusTarget(std::int32_t position, std::int32_t maxPosition);
// The slot that "-1" asks for: the previous one, never below slot 0.
std::int32_t NudgeMinusTarget(std::int32_t position);

// The wheel's move command for a 0-based slot, the slot in at least two digits (3 -> ":WM03#").
std::string MoveCommand(std::int32_t slot);

// The status label for the raw "FilterWheelInMotion" value: only exactly "1" means moving. A
// language index we have no texts for gives no text, and the label is left as it is.
std::optional<std::string> StatusText(std::wstring_view inMotionValue, Language language);

// The position label: the 1-based slot in at least two digits (slot 0 -> "01", slot 9 -> "10").
std::string PositionLabelText(std::int32_t position);

// The texts that follow the language: the window title (a prefix and the version text) and the
// captions of the two value labels.
struct MainPanelTexts {
    std::string title;
    std::string positionCaption;
    std::string statusCaption;
};
std::optional<MainPanelTexts> MainPanelTextsFor(Language language, std::string_view versionText);

// The warning before the window closes while the driver is connected.
std::optional<HintText> QuitWarning(Language language);
// Whether a close warns: never on a restart, never when "ASCOMConnections" is exactly "0"; any
// other value, a missing one included, counts as a connected driver.
bool ShowsQuitWarning(bool restartRequested, std::wstring_view ascomConnectionsValue);

// The logo box is 56 pixels high in the 96-DPI design, so its height over that is its scale.
inline constexpr double kLogoDesignHeight = 56.0;
double LogoScale(std::int32_t boxHeight);
// The logo is loaded again when the box's scale differs from the scale of the last load by
// strictly more than 0.1.
bool LogoNeedsReload(std::int32_t boxHeight, double logoScale);

} // namespace qfw::ui
