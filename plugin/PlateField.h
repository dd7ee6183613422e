#pragma once

#include <QLineEdit>

// The plate field: three letters, a hyphen, three digits, shown in upper
// case with "_" for an empty position. Its text has a blank for each empty
// position ("   -   " when empty), so it only ever holds A-Z, 0-9, the hyphen
// and blanks.
class TPlateField : public QLineEdit
{
    Q_OBJECT

public:
    explicit TPlateField(QWidget *parent = nullptr);

    // Puts an engine reading in: letters and digits upper-cased and kept in
    // order (anything else dropped), the first three into the letter
    // positions and the next three into the digit positions; a character of
    // the wrong kind leaves its position empty, the rest is dropped.
    void setValue(const QString &value);

    // The field's text with a blank for each empty position.
    QString maskText() const;

    // The mask formatting of setValue, without a field.
    static QString Format(const QString &value);

    QColor backgroundColor() const;
    void setBackgroundColor(const QColor &colour);
};
