#pragma once

#include <QString>
#include <QVariant>

namespace kadrix {

// Spoilt prints of one save of the defect register, by format, and spoilt sheets of passport
// photo paper.
struct DefectInput
{
    int b9x13 = 0;
    int b10x15 = 0;
    int b13x18 = 0;
    int b15x20 = 0;
    int bpasp = 0;
};

inline const char *const PaperCodeMissing =
    "ВНИМАНИЕ!!! Код фотобумаги не найден\r\nОбратитесь к администратору!";

// Why the counts cannot be stored, or an empty text: no count is negative.
QString DefectInputProblem(const DefectInput &input);

struct DefectResult
{
    bool paperMissing = false; // spoilt paper given, but no card has the paper code
};

// Records the defect in one transaction: the brak.db row dated today and, when paper was
// spoilt, the paper card (the code in genguide.db's first row) lowered by it (Summa = the new
// Kol × Cena_pro) with a Koper 4 movement under orderKo (the photo order current in the
// workspace; empty when there is none) at the card's price. When no card has the paper code the
// row is stored and the warehouse left alone (paperMissing). Raises Error for bad input or a
// failing write; nothing is then stored.
DefectResult RecordDefect(const DefectInput &input, const QVariant &orderKo);

} // namespace kadrix
