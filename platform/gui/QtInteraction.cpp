/*
 * Shows an alert as a modal QMessageBox and maps the clicked button back to its index in the
 * alert's list.
 */
#include "platform/gui/QtInteraction.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

void QtInteraction::beep()
{
    QApplication::beep();
}

int QtInteraction::runAlert(QWidget* parent, const AlertSpec& alert)
{
    QMessageBox box(parent);
    switch (alert.style) {
    case AlertSpec::Style::Warning: box.setIcon(QMessageBox::Warning); break;
    case AlertSpec::Style::Informational: box.setIcon(QMessageBox::Information); break;
    case AlertSpec::Style::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    // Without buttons of ours QMessageBox would supply one that the list below does not hold; the
    // fallback also keeps the answer from going below 0.
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // The first button is the default; a "Cancel" button answers Escape.
        const auto role = titles[i] == QStringLiteral("Cancel") ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton* button = box.addButton(titles[i], role);
        if (i == 0)
            box.setDefaultButton(button);
        if (role == QMessageBox::RejectRole)
            box.setEscapeButton(button);
        // Appended in the order of the titles, so a position here is the index to answer.
        buttons.append(button);
    }
    box.exec();
    // No clicked button, or one outside the list, gives -1, which is answered as the last title: 2
    // for three buttons.
    const qsizetype index = buttons.indexOf(box.clickedButton());
    return index < 0 ? static_cast<int>(titles.size() - 1) : static_cast<int>(index);
}
