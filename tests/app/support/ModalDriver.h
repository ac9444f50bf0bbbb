// Drives the modal dialogs and message boxes that the code under test opens and runs itself:
// steps queued before the call run, one per modal widget, from inside that widget's own event
// loop (a zero-delay timer that finds QApplication::activeModalWidget()). What each step saw is
// kept for the test to check. A driver that goes out of scope stops its pending timer, so no step
// leaks into a later test. Header-only, so that any test folder can use it.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// What a step found on its modal widget.
struct ModalSeen {
    QString className;  // "QFileDialog", "QMessageBox", ...
    QString title;
    QString text;  // a message box's text
    std::vector<QString> buttons;
    QString defaultButton;
    bool hasIcon = false;
    QStringList nameFilters;  // a file dialog's filters and the one chosen
    QString selectedFilter;
    QString directory;  // a file dialog's folder and the name in its name field
    QString name;
    bool confirmsOverwrite = false;
    bool opening = false;  // a file dialog in open mode
    bool windowModal = false;
    QWidget* parent = nullptr;
};

class ModalDriver {
  public:
    using Step = std::function<void(QWidget*)>;

    ModalDriver() : alive_(std::make_shared<bool>(true)) {}
    ~ModalDriver() { *alive_ = false; }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Queues a step for the next modal widget.
    ModalDriver& Then(Step step) {
        steps_.push_back(std::move(step));
        if (steps_.size() == 1)
            Arm();
        return *this;
    }

    // Common steps.
    // Puts `name` (a full path, or a name in the dialog's folder) into the name field, replacing
    // the proposal and any choice in the list, and accepts it.
    ModalDriver& TypeName(const QString& name) {
        return Then([name](QWidget* w) {
            if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                dialog->selectFile(name);
                static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, by its public base
            }
        });
    }
    ModalDriver& AcceptProposed() {
        return Then([](QWidget* w) {
            if (auto* dialog = qobject_cast<QFileDialog*>(w))
                static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, by its public base
        });
    }
    ModalDriver& Cancel() {
        return Then([](QWidget* w) {
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
        });
    }
    ModalDriver& Answer(QMessageBox::StandardButton button) {
        return Then([button](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                if (QAbstractButton* b = box->button(button))
                    b->click();
        });
    }

    const std::vector<ModalSeen>& seen() const { return seen_; }
    int stepsLeft() const { return static_cast<int>(steps_.size()); }

  private:
    void Arm() {
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(0, [this, alive] {
            if (alive.expired() || !*alive.lock())
                return;
            Fire();
        });
    }

    void Fire() {
        if (steps_.empty())
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == last_.data() || !modal->isVisible()) {
            Arm();  // not up yet, or the last one is still closing
            return;
        }
        last_ = modal;
        seen_.push_back(Describe(modal));
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (!steps_.empty())
            Arm();
        step(modal);
    }

    static ModalSeen Describe(QWidget* w) {
        ModalSeen seen;
        seen.className = QString::fromLatin1(w->metaObject()->className());
        seen.title = w->windowTitle();
        seen.windowModal = w->windowModality() == Qt::WindowModal;
        seen.parent = w->parentWidget();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            seen.text = box->text();
            seen.hasIcon = box->icon() != QMessageBox::NoIcon;
            for (QAbstractButton* b : box->buttons())
                seen.buttons.push_back(b->text());
            if (box->defaultButton() != nullptr)
                seen.defaultButton = box->defaultButton()->text();
        }
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            seen.nameFilters = dialog->nameFilters();
            seen.selectedFilter = dialog->selectedNameFilter();
            seen.directory = dialog->directory().absolutePath();
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                seen.name = edit->text();
            seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            seen.opening = dialog->acceptMode() == QFileDialog::AcceptOpen;
        }
        return seen;
    }

    std::shared_ptr<bool> alive_;
    std::deque<Step> steps_;
    std::vector<ModalSeen> seen_;
    QPointer<QWidget> last_;
};
