// The working program on the offscreen platform: the main window from its real description with
// the real window procedure and a fresh state record, real controls, real files in a temporary
// folder, and the person's actions as real Qt input (clicks, list choices, drops, scrolling).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ConverterState.h"
#include "app/DescribeMainWindow.h"
#include "app/SaveConvertedText.h"
#include "platform/WindowApi.h"

class QWidget;
class TextViewer;

class AppFixture : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the main window; the test fails at once when it cannot.
    void CreateMainWindow();
    ConverterState& State() { return *state_; }

    QWidget* Widget(int id) const;
    TextViewer* Viewer(int id) const;
    // The bytes an edit box shows.
    std::string Text(int id) const;
    int FirstVisibleLine(int id) const;
    bool Enabled(int id) const;
    bool Checked(int id) const;

    // The person's actions.
    void ChooseFromList(int comboId, int index);  // opens the list and picks an item
    void Click(int id);                           // a mouse click on a button or check box
    void DropOn(QWidget* target, const std::vector<std::string>& paths);
    // Takes the posted messages out of the queue and dispatches them, as the loop would; returns
    // how many there were (a quit message is left alone).
    int DispatchPosted();

    // Files in the test's own folder.
    std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }
    std::string MakeFile(const std::string& name, const std::string& bytes) const;
    static std::string Contents(const std::string& path);
    int EntryCount() const;
    // Loads a file the way the program does after the open dialog.
    void Load(const std::string& path);
    // A failed load of `name`: nothing held, both boxes empty, the name still passed on.
    void ExpectFailedLoad(const std::string& name);

    // What the engine makes of `text` under the state's current options.
    std::string Converted(const std::string& text) const;
    std::string Converted(const std::string& text, std::uint8_t direction, std::uint8_t width,
                          bool strip, bool truncate) const;

    sys::HWND window_ = nullptr;
    std::string folder_;
    std::unique_ptr<ConverterState> state_;
};
