/*
 * Gives the module's rates as texts in baud-code order.
 */
#include "BaudRates.h"

namespace ModuleBaud {

QStringList RateTexts() {
    QStringList texts;
    for (const int rate : kRates)
        texts << QString::number(rate);
    return texts;
}

} // namespace ModuleBaud
