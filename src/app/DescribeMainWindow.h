// The main window as data: its object record and the records of its eight controls, every place,
// size, text, style, font, colour and tab index of the window. The toolkit turns them into the
// window (CreateObjectWindow); nothing else holds a layout value.
#pragma once

#include <iterator>

#include "app/ConverterState.h"
#include "toolkit/Toolkit.h"

// Tab indexes of the controls; a control's id is kFirstControlId plus its tab index, so the tab
// order is the id order.
enum ControlTab : int {
    kSourceBoxTab = 0,     // Edit1
    kOutputBoxTab = 1,     // Edit2
    kOpenButtonTab = 2,    // Button1
    kDirectionBoxTab = 3,  // Combo1
    kStripBoxTab = 4,      // Check1
    kTruncateBoxTab = 5,   // Check2
    kWidthBoxTab = 6,      // Combo2
    kSaveButtonTab = 7,    // Button2
};

inline constexpr int kSourceBoxId = kFirstControlId + kSourceBoxTab;
inline constexpr int kOutputBoxId = kFirstControlId + kOutputBoxTab;
inline constexpr int kOpenButtonId = kFirstControlId + kOpenButtonTab;
inline constexpr int kDirectionBoxId = kFirstControlId + kDirectionBoxTab;
inline constexpr int kStripBoxId = kFirstControlId + kStripBoxTab;
inline constexpr int kTruncateBoxId = kFirstControlId + kTruncateBoxTab;
inline constexpr int kWidthBoxId = kFirstControlId + kWidthBoxTab;
inline constexpr int kSaveButtonId = kFirstControlId + kSaveButtonTab;

// The items of the two lists, in list order, and the ones chosen at start.
inline constexpr const char* kDirectionItems[] = {"Convert Tabs to Spaces",
                                                  "Convert Spaces to Tabs"};
inline constexpr const char* kWidthItems[] = {
    "2 Spaces per Tab", "3 Spaces per Tab", "4 Spaces per Tab", "5 Spaces per Tab",
    "6 Spaces per Tab", "7 Spaces per Tab", "8 Spaces per Tab"};
inline constexpr int kDirectionItemCount = static_cast<int>(std::size(kDirectionItems));
inline constexpr int kWidthItemCount = static_cast<int>(std::size(kWidthItems));
inline constexpr int kFirstDirectionItem = 0;                 // tabs to spaces
inline constexpr int kWidestWidthItem = kWidthItemCount - 1;  // "8 Spaces per Tab"
inline constexpr int kNarrowestWidth = 2;                     // the width of the first item

// Fills the main window's record and builds its controls' records, linked in creation order.
// `state` goes into the window's user-data slot, where the window procedure finds it.
void DescribeMainWindow(ObjectRecord* window, ConverterState* state);
