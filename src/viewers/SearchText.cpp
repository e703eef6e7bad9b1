#include "SearchText.h"

QString SearchText::fold(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    return folded.toCaseFolded();
}

bool SearchText::contains(const QString& text, const QString& folded)
{
    if (folded.isEmpty())
        return true;
    // Most texts are plain: fold only when a cheap look cannot decide.
    if (text.contains(folded, Qt::CaseInsensitive))
        return true;
    return fold(text).contains(folded);
}
