#include "capture/PlateField.h"

#include "capture/PlateText.h"
#include "WindowFont.h"

#include <QFont>
#include <QValidator>

namespace
{

// Typed text: letters upper-cased as they are typed; anything that is no
// letter, digit or hyphen, or more letters and digits than a plate holds,
// is refused.
class PlateValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &) const override
    {
        int characters = 0;
        for (QChar &c : input) {
            if (!PlateText::isPlateCharacter(c))
                return Invalid;
            c = PlateText::toUpperAscii(c);
            characters += c == u'-' ? 0 : 1;
        }
        return characters <= PlateText::kMaxCharacters ? Acceptable : Invalid;
    }
};

// Room for a plate's letters and digits and a few hyphens between them.
constexpr int kMaxLength = PlateText::kMaxCharacters + 4;

} // namespace

PlateField::PlateField(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new PlateValidator(this));
    setMaxLength(kMaxLength);
    setAlignment(Qt::AlignCenter);
    setFont(rtl::windowFont(45));
}

void PlateField::setValue(const QString &value)
{
    setText(PlateText::typed(value));
}

QString PlateField::plateText() const
{
    return PlateText::typed(text());
}

QColor PlateField::backgroundColor() const
{
    return palette().color(QPalette::Base);
}

void PlateField::setBackgroundColor(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}
