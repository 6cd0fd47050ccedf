#pragma once

// The control ids of every window, in one place. The end-to-end tests read this file to find the
// controls, so each id stays a plain `inline constexpr int Name = number;` line.

namespace qfw::ui::control_id {

// The connection settings dialog.
inline constexpr int kPortSettingsRadioCom = 100;
inline constexpr int kPortSettingsComboCom = 101;
inline constexpr int kPortSettingsComboLanguage = 102;
inline constexpr int kPortSettingsButtonOk = 103;

// The hint dialog. Its button is the dialog's OK (IDOK).
inline constexpr int kShowHintLabel = 100;
inline constexpr int kShowHintButtonOk = 1;
inline constexpr int kShowHintPictureBox = 101;

// The main window.
inline constexpr int kMainPanelComboLanguage = 100;
inline constexpr int kMainPanelPictureBoxLogo = 101;
inline constexpr int kMainPanelLabelPositionText = 102;
inline constexpr int kMainPanelLabelStatus = 103;
inline constexpr int kMainPanelLabelPositionValue = 104;
inline constexpr int kMainPanelLabelStatusValue = 105;
inline constexpr int kMainPanelButtonNudgePlus = 106;
inline constexpr int kMainPanelButtonNudgeMinus = 107;

} // namespace qfw::ui::control_id
