#pragma once

#include <QLineEdit>

// The plate field: the reading, or the plate the operator types, in upper
// case and centred. It takes letters, digits and hyphens only, at most
// PlateText::kMaxCharacters letters and digits, so no path separator can
// reach a file name.
class PlateField : public QLineEdit
{
    Q_OBJECT

public:
    explicit PlateField(QWidget *parent = nullptr);

    // Puts a reading in, as PlateText::typed keeps it.
    void setValue(const QString &value);

    // The field's text as typed, upper-cased (PlateText::typed): what
    // Confirm hands to the host.
    QString plateText() const;

    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &colour);
};
