#pragma once

#include <memory>

class QTranslator;

// Qt's own texts (the file dialog, the message box buttons) in Spanish while
// it lives, for the plug-in's windows: the translators are removed again at
// its end, so the host keeps its language. Qt's translation comes from Qt's
// translations folder or, as deployed beside the program on Windows, a
// "translations" folder there; without it Qt's texts stay as they are. A
// few texts Qt's translation words differently are the operator's own here.
class QtTranslationScope
{
public:
    QtTranslationScope();
    ~QtTranslationScope();
    QtTranslationScope(const QtTranslationScope &) = delete;
    QtTranslationScope &operator=(const QtTranslationScope &) = delete;

private:
    std::unique_ptr<QTranslator> m_qt;
    std::unique_ptr<QTranslator> m_own;
};
