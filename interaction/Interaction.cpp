/*
 * Decides which Interaction callers reach and turns the message and question shorthands into
 * AlertSpecs. The shorthands all end in the virtual runAlert(), so an installed replacement
 * receives them too.
 */
#include "interaction/Interaction.h"

#include "interaction/QtInteraction.h"

namespace {
Interaction* gReplacement = nullptr;
}

FormField FormField::textField(const QString& label, const QString& text, const QString& placeholder)
{
    FormField field;
    field.kind = Kind::Text;
    field.label = label;
    field.text = text;
    field.placeholder = placeholder;
    return field;
}

FormField FormField::choice(const QString& label, const QStringList& choices, int selected)
{
    FormField field;
    field.kind = Kind::Choice;
    field.label = label;
    field.choices = choices;
    field.choiceIndex = selected;
    return field;
}

void Interaction::showMessage(QWidget* parent, const QString& title, const QString& message)
{
    AlertSpec alert;
    alert.messageText = title;
    alert.informativeText = message;
    // Results and notices ("Reloaded: …"): a warning sign would make them look like failures.
    alert.style = AlertSpec::Style::Informational;
    runAlert(parent, alert);
}

void Interaction::showErrorText(QWidget* parent, const QString& title, const QString& description)
{
    // The style stays at AlertSpec's default, Warning, which sets this apart from showMessage().
    AlertSpec alert;
    alert.messageText = title;
    alert.informativeText = description;
    runAlert(parent, alert);
}

QString Interaction::ask(QWidget* parent, const AlertSpec& question)
{
    const int index = runAlert(parent, question);
    // The bounds check matters for an empty button list: the Qt box then shows an OK of its own
    // and answers 0, which has no title here, so the result is an empty string.
    return index >= 0 && index < question.buttons.size() ? question.buttons[index] : QString();
}

Interaction& interaction()
{
    if (gReplacement)
        return *gReplacement;
    // Built on the first call that finds no replacement, then kept for later calls.
    static QtInteraction qtInteraction;
    return qtInteraction;
}

void setInteraction(Interaction* replacement)
{
    gReplacement = replacement;
}
