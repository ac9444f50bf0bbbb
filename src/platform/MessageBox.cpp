// Message boxes on Qt's QMessageBox: the caption, the text, Yes and No (Yes the default) or OK,
// no icon, modal to the owner. Which text to show, and when, is the program's business.
#include <QMessageBox>
#include <QPushButton>

#include "platform/ShellApi.h"
#include "platform/internal/WindowRegistry.h"

namespace sys {

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    QWidget* parent = WidgetOf(owner);
    QMessageBox box(QMessageBox::NoIcon, QString::fromLocal8Bit(caption ? caption : ""),
                    QString::fromLocal8Bit(text ? text : ""), QMessageBox::NoButton, parent);
    box.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    if ((type & 0xF) == MB_YESNO) {
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        QPushButton* no = box.addButton(QMessageBox::No);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);  // closing the box without an answer is No
        box.exec();
        return box.clickedButton() == yes ? IDYES : IDNO;
    }
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return IDOK;
}

}  // namespace sys
